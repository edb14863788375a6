// Records of the disk inventories: one physical disk, one drive letter on a partition,
// one partition with what is known of its disk and volume.
#pragma once

#include <cstdint>
#include <string>

namespace brisane::inventory {

inline constexpr std::int32_t kBusTypeUsb = 7;  // STORAGE_BUS_TYPE BusTypeUsb
inline constexpr std::int32_t kStyleMbr = 0;    // PARTITION_STYLE_MBR
inline constexpr std::int32_t kStyleGpt = 1;    // PARTITION_STYLE_GPT
inline constexpr std::int32_t kStyleRaw = 2;    // PARTITION_STYLE_RAW

// BitLocker state of a volume, as far as the boot manager after a restart is concerned: a
// volume with protection on can be read only once unlocked (the system volume the boot
// manager unlocks itself); a suspended one has its key in the clear.
enum class VolumeEncryption : std::int32_t {
  kNone = 0,       // not encrypted, or nothing answered (older editions have no BitLocker)
  kSuspended = 1,  // encrypted, protection off
  kProtected = 2,  // encrypted, protection on (or its state cannot be read: a locked volume)
};

struct disk_info {
  std::uint32_t m_nNumber = 0;  // DeviceNumber; compared unsigned
  std::wstring m_strInterfacePath;
  std::wstring m_strModel;  // vendor + product, trimmed
  std::int32_t m_nBusType = 0;
  std::int32_t m_nRemovable = 0;
  std::wstring m_strStyleLabel;  // MBR / GPT / RAW label once the partition pass has read the layout
  std::uint64_t m_nSize = 0;     // bytes
};

struct driver_letter_info {
  std::wstring m_strLetter;  // "C:"
  std::uint32_t m_nDiskNumber = 0;
  std::uint32_t m_nPartitionNumber = 0;
  std::wstring m_strPartitionPath;  // see PartitionPath()
};

struct total_partition_info {
  std::uint32_t m_nDiskNumber = 0;
  std::wstring m_strDiskInterfacePath;
  std::wstring m_strDiskModel;
  std::int32_t m_nBusType = 0;
  std::int32_t m_nPartitionStyle = kStyleMbr;  // kStyleMbr or kStyleGpt
  std::uint32_t m_nPartitionNumber = 0;
  std::wstring m_strPartitionPath;
  std::int64_t m_nStartingOffset = 0;  // bytes
  std::wstring m_strTypeLabel;         // GptTypeLabel / MbrTypeLabel
  std::wstring m_strBootOrId;          // MBR: active / not-active label; GPT: partition GUID text
  std::wstring m_strDriveLetter;       // letter or NoLetterText()
  std::wstring m_strTempLetter;        // NoTempLetterText() unless a temporary letter was given
  std::wstring m_strFileSystem;
  std::wstring m_strVolumeLabel;
  std::wstring m_strInstalledOs;
  double m_dFreeMB = 0.0;
  double m_dSizeMB = 0.0;
  VolumeEncryption m_encryption = VolumeEncryption::kNone;  // read only for partitions with a letter
};

// The removable-disk inventory keeps the same records.
using usb_disk_info = disk_info;
using usb_driver_letter_info = driver_letter_info;

}  // namespace brisane::inventory
