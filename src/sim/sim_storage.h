// The storage of a simulated machine: disks, layouts, letters and volumes answered from the
// machine description; a disk with an image file answers with the image's own partition
// table and first sector, so that what the disk tools wrote there is what the inventory sees.
// Files and folders are the real ones: the harness links each letter to its partition's folder.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "inventory/storage_system.h"
#include "sim/machine_description.h"

namespace brisane::sim {

class SimStorageSystem : public inventory::StorageSystem {
 public:
  // `folder`: the folder of the description, against which image paths are resolved.
  SimStorageSystem(MachineDescription machine, std::wstring folder);

  std::vector<std::wstring> DiskInterfacePaths(std::size_t limit) override;
  std::vector<std::wstring> LogicalDriveRoots() override;
  unsigned DriveType(const std::wstring& root) override;
  std::unique_ptr<inventory::StorageDevice> OpenDevice(const std::wstring& path,
                                                       inventory::DeviceAccess access) override;
  bool VolumeNames(const std::wstring& root, std::wstring& label, std::wstring& fileSystem) override;
  bool FreeBytesAvailable(const std::wstring& root, std::uint64_t& bytes) override;
  bool FileExists(const std::wstring& path) override;
  std::optional<std::wstring> ProductVersion(const std::wstring& path) override;
  bool PathExists(const std::wstring& path) override;
  bool CreateFolder(const std::wstring& path) override;
  inventory::EncryptionAnswer EncryptionStatus(const std::wstring& letter) override;
  bool DefineDosName(unsigned flags, const std::wstring& name, const std::wstring& target) override;
  bool ReadFirstSector(std::uint32_t diskNumber, std::uint8_t (&sector)[inventory::kSectorSize]) override;

  const MachineDescription& Machine() const { return m_machine; }
  // The image file of a disk, or empty.
  std::wstring ImagePath(const SimDisk& disk) const;
  // The first 34 sectors of the disk's image (fewer when the file is shorter).
  bool ReadImageStart(const SimDisk& disk, std::vector<std::uint8_t>& sectors) const;
  static std::wstring InterfacePath(std::uint32_t diskNumber);

 private:
  // The described partition a kernel path ("C:\Windows\System32\ntoskrnl.exe") lies on, or null.
  const SimPartition* KernelPartition(const std::wstring& path) const;

  MachineDescription m_machine;
  std::wstring m_folder;
  std::mutex m_lock;
  std::map<std::wstring, std::wstring> m_dosNames;  // temporary letters the program defined
};

}  // namespace brisane::sim
