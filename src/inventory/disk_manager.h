// The inventory of the machine's disks, partitions and drive letters.
//
// Refresh() rebuilds three arrays from the storage queries: the disks (sorted by number),
// the drive letters that sit on disk partitions, and one summary per partition with what is
// known of its disk and volume. The rules that join them live here; the queries themselves go
// through a StorageSystem (WinStorageSystem on Windows, recording doubles in tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inventory/disk_records.h"
#include "inventory/storage_system.h"

namespace brisane::inventory {

inline constexpr std::size_t kMaxDiskInterfaces = 64;

// Where ChooseStorageFolder placed the folder.
enum StorageOutcome : int {
  kStorageNone = 0,         // not even the system drive folder could be made
  kStorageSystemDisk = 1,   // a partition of the system disk other than the system partition
  kStorageOtherDisk = 2,    // a partition of another (not USB) disk
  kStorageSystemDrive = 3,  // the system drive itself
};

class CDiskManager {
 public:
  explicit CDiskManager(StorageSystem& storage);
  // Takes back temporary drive letters that are still defined.
  ~CDiskManager();
  CDiskManager(const CDiskManager&) = delete;
  CDiskManager& operator=(const CDiskManager&) = delete;

  // Empties everything, then EnumDiskInterfaces, EnumDriveLetters, EnumDisks, EnumPartitions.
  void Refresh();
  void EnumDiskInterfaces();
  void EnumDriveLetters();
  void EnumDisks();
  void EnumPartitions();

  // The letter of the first letter record with exactly this partition path, else NoLetterText().
  std::wstring FindDriveLetter(const std::wstring& partitionPath) const;

  // Volume facts of a drive letter ("D:"). Outputs stay untouched on failure.
  bool ReadVolumeNames(const std::wstring& letter, std::wstring& label, std::wstring& fileSystem);
  bool ReadFreeSpaceMB(const std::wstring& letter, double& freeMB);
  // Short name of the Windows release on that volume ("Win7", "Win10", ...), NoSystemLabel()
  // when it holds none, UnknownVersionLabel() when its system file carries no version.
  std::wstring DetectInstalledOs(const std::wstring& letter);

  // Places the folder for large files (see StorageOutcome); `sysDrive` is "C:".
  // Returns the folder, or a failure text with outcome kStorageNone.
  std::wstring ChooseStorageFolder(const std::wstring& subfolder, int sysPartIndex, double requiredMB,
                                   const std::wstring& sysDrive, int& outcome);

  // Removes the drive letters given to partitions for a while (their temporary letter),
  // when the temporary-letter flag is set; the partitions are letterless again afterwards.
  void RemoveTemporaryLetters();

  StorageSystem& Storage() { return m_storage; }

  std::vector<disk_info> m_arrDisks;
  std::vector<driver_letter_info> m_arrLetters;
  std::vector<total_partition_info> m_arrPartitions;
  int m_nInterfaceCount = 0;
  std::vector<std::wstring> m_arrInterfaces;  // at most kMaxDiskInterfaces
  bool m_bTempLetters = false;                // set while temporary letters are defined

 private:
  StorageSystem& m_storage;
};

// Rules both inventories share.
std::vector<driver_letter_info> ListDriveLetters(StorageSystem& storage, DeviceAccess access);
// Interface paths of the present disks, at most kMaxDiskInterfaces.
std::vector<std::wstring> ListDiskInterfaces(StorageSystem& storage);
// Bus type, removable flag and model of an opened disk into `disk`; false when the query fails.
bool QueryDiskDescriptor(StorageDevice& device, disk_info& disk);
// Size and number of an opened disk into `disk`; each stays as it is when its query fails.
void QueryDiskSizeAndNumber(StorageDevice& device, disk_info& disk);
// Sorts disks by number, ascending as unsigned, keeping enumeration order among equal numbers.
void SortDisksByNumber(std::vector<disk_info>& disks);
// The device path that opens the volume of a drive letter: "\\.\C:".
std::wstring VolumeDevicePath(const std::wstring& letter);

// Reads sector 0 of the disk with that number through the storage.
bool ReadFirstSector(StorageSystem& storage, std::uint32_t diskNumber, std::uint8_t (&sector)[kSectorSize]);
// True when the first entry of the sector's MBR partition table is the one that starts first.
bool FirstEntryStartsFirst(const std::uint8_t (&sector)[kSectorSize]);
// Start of the first partition of the sector's MBR partition table, in MB.
double FirstPartitionOffsetMB(const std::uint8_t (&sector)[kSectorSize]);

}  // namespace brisane::inventory
