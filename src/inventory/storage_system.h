// The machine's storage as the inventories see it. The Windows adapter (WinStorageSystem)
// answers with SetupAPI, DeviceIoControl and the volume functions; tests answer with disks,
// layouts, letters and volumes of their own and record what would change the machine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inventory/volume_encryption.h"

namespace brisane::inventory {

// GetDriveTypeW results the inventories look at.
inline constexpr unsigned kDriveNoRootDir = 1;
inline constexpr unsigned kDriveRemovable = 2;
inline constexpr unsigned kDriveFixed = 3;

// DefineDosDeviceW flags.
inline constexpr unsigned kDddRawTargetPath = 0x1;
inline constexpr unsigned kDddRemoveDefinition = 0x2;
inline constexpr unsigned kDddExactMatchOnRemove = 0x4;

// Buffer sizes of the device queries; answers longer than these are cut to them.
inline constexpr std::size_t kDescriptorBufferSize = 551;
inline constexpr std::size_t kMediaTypesBufferSize = 520;
inline constexpr std::size_t kLayoutBufferSize = 0x3900;  // header and 101 partition entries
inline constexpr std::size_t kSectorSize = 512;

enum class DeviceAccess {
  ReadWrite,  // GENERIC_READ | GENERIC_WRITE, shared for reading and writing (the disk inventory)
  ReadOnly,   // GENERIC_READ, shared for reading, writing and deleting (the removable-disk inventory)
};

struct StorageDeviceNumber {
  std::uint32_t deviceType = 0;
  std::uint32_t deviceNumber = 0;
  std::uint32_t partitionNumber = 0;
};

// An opened disk or volume; closed when destroyed. Each query fills `out` with the bytes the
// device returned (at most the buffer size named above) and returns false when it failed.
class StorageDevice {
 public:
  virtual ~StorageDevice() = default;
  virtual bool QueryDescriptor(std::vector<std::uint8_t>& out) = 0;  // STORAGE_DEVICE_DESCRIPTOR
  virtual bool QueryMediaTypes(std::vector<std::uint8_t>& out) = 0;  // GET_MEDIA_TYPES
  virtual bool QueryDeviceNumber(StorageDeviceNumber& out) = 0;
  virtual bool ReadDriveLayout(std::vector<std::uint8_t>& out) = 0;  // DRIVE_LAYOUT_INFORMATION_EX
};

class StorageSystem {
 public:
  virtual ~StorageSystem() = default;

  // Device-interface paths of the present disks, in enumeration order, at most `limit`.
  virtual std::vector<std::wstring> DiskInterfacePaths(std::size_t limit) = 0;
  // Roots of the logical drives ("C:\"), in the system's order.
  virtual std::vector<std::wstring> LogicalDriveRoots() = 0;
  virtual unsigned DriveType(const std::wstring& root) = 0;
  // Opens a disk interface path or a volume device path ("\\.\C:"); null when it cannot be opened.
  virtual std::unique_ptr<StorageDevice> OpenDevice(const std::wstring& path, DeviceAccess access) = 0;

  virtual bool VolumeNames(const std::wstring& root, std::wstring& label, std::wstring& fileSystem) = 0;
  virtual bool FreeBytesAvailable(const std::wstring& root, std::uint64_t& bytes) = 0;
  virtual bool FileExists(const std::wstring& path) = 0;  // a file (not a folder) at `path`
  // Product version of a file as "major.minor.build.revision"; nothing when it has none.
  virtual std::optional<std::wstring> ProductVersion(const std::wstring& path) = 0;
  virtual bool PathExists(const std::wstring& path) = 0;
  virtual bool CreateFolder(const std::wstring& path) = 0;  // one level
  // BitLocker's answer for the volume of a drive letter ("D:"); nothing on a system that
  // has no answer (no encryption provider, access denied).
  virtual EncryptionAnswer EncryptionStatus(const std::wstring& /*letter*/) { return {}; }

  // Changes the machine: drive letters of the DOS device namespace.
  virtual bool DefineDosName(unsigned flags, const std::wstring& name, const std::wstring& target) = 0;
  // Reads the first sector of the whole disk with that number.
  virtual bool ReadFirstSector(std::uint32_t diskNumber, std::uint8_t (&sector)[kSectorSize]) = 0;
};

}  // namespace brisane::inventory
