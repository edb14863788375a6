// The machine's real storage: SetupAPI disk interfaces, DeviceIoControl queries, volume
// functions and DefineDosDeviceW. Every device handle is closed with its StorageDevice.
#pragma once

#include "inventory/storage_system.h"

namespace brisane::inventory {

class WinStorageSystem : public StorageSystem {
 public:
  std::vector<std::wstring> DiskInterfacePaths(std::size_t limit) override;
  std::vector<std::wstring> LogicalDriveRoots() override;
  unsigned DriveType(const std::wstring& root) override;
  std::unique_ptr<StorageDevice> OpenDevice(const std::wstring& path, DeviceAccess access) override;
  bool VolumeNames(const std::wstring& root, std::wstring& label, std::wstring& fileSystem) override;
  bool FreeBytesAvailable(const std::wstring& root, std::uint64_t& bytes) override;
  bool FileExists(const std::wstring& path) override;
  std::optional<std::wstring> ProductVersion(const std::wstring& path) override;
  bool PathExists(const std::wstring& path) override;
  bool CreateFolder(const std::wstring& path) override;
  EncryptionAnswer EncryptionStatus(const std::wstring& letter) override;
  bool DefineDosName(unsigned flags, const std::wstring& name, const std::wstring& target) override;
  bool ReadFirstSector(std::uint32_t diskNumber, std::uint8_t (&sector)[kSectorSize]) override;
};

// The machine's storage for the whole run (the adapter keeps no state).
StorageSystem& MachineStorage();

}  // namespace brisane::inventory
