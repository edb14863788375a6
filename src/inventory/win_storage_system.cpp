#include "inventory/win_storage_system.h"

#include <windows.h>
// clang-format off
#include <setupapi.h>
#include <shlwapi.h>
#include <winioctl.h>
// clang-format on

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "framework/handles.h"
#include "inventory/device_buffers.h"
#include "inventory/wmi_session.h"
#include "text/stored_text.h"
#include "util/file_helpers.h"
#include "util/restart.h"

namespace brisane::inventory {
namespace {

// The decoders read these structures by offset; keep them in step with the headers.
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia) == layout::kDescRemovableMedia);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset) == layout::kDescVendorIdOffset);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset) == layout::kDescProductIdOffset);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == layout::kDescBusType);
static_assert(offsetof(GET_MEDIA_TYPES, MediaInfoCount) == layout::kMediaInfoCount);
static_assert(offsetof(GET_MEDIA_TYPES, MediaInfo) + offsetof(DEVICE_MEDIA_INFO, DeviceSpecific.DiskInfo.Cylinders) ==
              layout::kMediaCylinders);
static_assert(offsetof(GET_MEDIA_TYPES, MediaInfo) +
                  offsetof(DEVICE_MEDIA_INFO, DeviceSpecific.DiskInfo.TracksPerCylinder) ==
              layout::kMediaTracksPerCylinder);
static_assert(offsetof(GET_MEDIA_TYPES, MediaInfo) +
                  offsetof(DEVICE_MEDIA_INFO, DeviceSpecific.DiskInfo.SectorsPerTrack) ==
              layout::kMediaSectorsPerTrack);
static_assert(offsetof(GET_MEDIA_TYPES, MediaInfo) +
                  offsetof(DEVICE_MEDIA_INFO, DeviceSpecific.DiskInfo.BytesPerSector) ==
              layout::kMediaBytesPerSector);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) == layout::kLayoutEntries);
static_assert(sizeof(PARTITION_INFORMATION_EX) == layout::kEntrySize);
static_assert(offsetof(PARTITION_INFORMATION_EX, StartingOffset) == layout::kEntryStartingOffset);
static_assert(offsetof(PARTITION_INFORMATION_EX, PartitionLength) == layout::kEntryLength);
static_assert(offsetof(PARTITION_INFORMATION_EX, PartitionNumber) == layout::kEntryNumber);
static_assert(offsetof(PARTITION_INFORMATION_EX, Mbr.PartitionType) == layout::kEntryMbrType);
static_assert(offsetof(PARTITION_INFORMATION_EX, Mbr.BootIndicator) == layout::kEntryMbrBoot);
static_assert(offsetof(PARTITION_INFORMATION_EX, Gpt.PartitionType) == layout::kEntryGptType);
static_assert(offsetof(PARTITION_INFORMATION_EX, Gpt.PartitionId) == layout::kEntryGptId);
static_assert(layout::kLayoutEntries + 101 * layout::kEntrySize == kLayoutBufferSize);

// GUID_DEVINTERFACE_DISK
constexpr GUID kDiskInterfaceClass = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

struct DeviceInfoListTraits {
  static HDEVINFO Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HDEVINFO h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(HDEVINFO h) { ::SetupDiDestroyDeviceInfoList(h); }
};
using UniqueDeviceInfoList = fw::UniqueResource<HDEVINFO, DeviceInfoListTraits>;

class WinStorageDevice : public StorageDevice {
 public:
  explicit WinStorageDevice(HANDLE handle) : handle_(handle) {}

  bool QueryDescriptor(std::vector<std::uint8_t>& out) override {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    out.assign(kDescriptorBufferSize, 0);
    reinterpret_cast<STORAGE_DESCRIPTOR_HEADER*>(out.data())->Size = static_cast<DWORD>(kDescriptorBufferSize);
    return Control(IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), out);
  }
  bool QueryMediaTypes(std::vector<std::uint8_t>& out) override {
    out.assign(kMediaTypesBufferSize, 0);
    return Control(IOCTL_STORAGE_GET_MEDIA_TYPES_EX, nullptr, 0, out);
  }
  bool QueryDeviceNumber(StorageDeviceNumber& out) override {
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    if (!::DeviceIoControl(handle_.Get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number),
                           &returned, nullptr))
      return false;
    out = {number.DeviceType, number.DeviceNumber, number.PartitionNumber};
    return true;
  }
  bool ReadDriveLayout(std::vector<std::uint8_t>& out) override {
    out.assign(kLayoutBufferSize, 0);
    return Control(IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, out);
  }

 private:
  // Issues the query into `out` and keeps only the bytes the driver returned.
  bool Control(DWORD code, void* in, DWORD inSize, std::vector<std::uint8_t>& out) {
    DWORD returned = 0;
    if (!::DeviceIoControl(handle_.Get(), code, in, inSize, out.data(), static_cast<DWORD>(out.size()), &returned,
                           nullptr)) {
      out.clear();
      return false;
    }
    out.resize(returned < out.size() ? returned : out.size());
    return true;
  }

  fw::UniqueFile handle_;
};

}  // namespace

StorageSystem& MachineStorage() {
  static WinStorageSystem storage;
  return storage;
}

std::vector<std::wstring> WinStorageSystem::DiskInterfacePaths(std::size_t limit) {
  std::vector<std::wstring> paths;
  UniqueDeviceInfoList list(
      ::SetupDiGetClassDevsW(&kDiskInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (!list) return paths;
  alignas(SP_DEVICE_INTERFACE_DETAIL_DATA_W) std::uint8_t buffer[1024];
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
  for (DWORD index = 0; paths.size() < limit; ++index) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    if (!::SetupDiEnumDeviceInterfaces(list.Get(), nullptr, &kDiskInterfaceClass, index, &data)) break;
    std::memset(buffer, 0, sizeof(buffer));
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!::SetupDiGetDeviceInterfaceDetailW(list.Get(), &data, detail, sizeof(buffer), nullptr, nullptr)) break;
    buffer[sizeof(buffer) - 1] = buffer[sizeof(buffer) - 2] = 0;  // the path always ends inside the buffer
    paths.emplace_back(detail->DevicePath);
  }
  return paths;
}

std::vector<std::wstring> WinStorageSystem::LogicalDriveRoots() {
  std::vector<std::wstring> roots;
  const DWORD needed = ::GetLogicalDriveStringsW(0, nullptr);
  if (needed == 0) return roots;
  std::vector<wchar_t> list(needed + 1, L'\0');
  const DWORD got = ::GetLogicalDriveStringsW(static_cast<DWORD>(list.size()), list.data());
  if (got == 0 || got >= list.size()) return roots;
  for (const wchar_t* root = list.data(); *root; root += std::wcslen(root) + 1) roots.emplace_back(root);
  return roots;
}

unsigned WinStorageSystem::DriveType(const std::wstring& root) {
  return ::GetDriveTypeW(root.c_str());
}

std::unique_ptr<StorageDevice> WinStorageSystem::OpenDevice(const std::wstring& path, DeviceAccess access) {
  const DWORD desired = access == DeviceAccess::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD share = access == DeviceAccess::ReadWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                        : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = ::CreateFileW(path.c_str(), desired, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WinStorageDevice>(h);
}

bool WinStorageSystem::VolumeNames(const std::wstring& root, std::wstring& label, std::wstring& fileSystem) {
  wchar_t labelBuffer[MAX_PATH + 1] = {};
  wchar_t fsBuffer[MAX_PATH + 1] = {};
  if (!::GetVolumeInformationW(root.c_str(), labelBuffer, MAX_PATH + 1, nullptr, nullptr, nullptr, fsBuffer,
                               MAX_PATH + 1))
    return false;
  label = labelBuffer;
  fileSystem = fsBuffer;
  return true;
}

bool WinStorageSystem::FreeBytesAvailable(const std::wstring& root, std::uint64_t& bytes) {
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr)) return false;
  bytes = available.QuadPart;
  return true;
}

bool WinStorageSystem::FileExists(const std::wstring& path) {
  return ::FileExists(path);
}

std::optional<std::wstring> WinStorageSystem::ProductVersion(const std::wstring& path) {
  std::wstring version = GetProductVersionText(path);
  if (version == VersionMissingFileText() || version == VersionUnknownText()) return std::nullopt;
  return version;
}

bool WinStorageSystem::PathExists(const std::wstring& path) {
  return ::PathFileExistsW(path.c_str()) != FALSE;
}

bool WinStorageSystem::CreateFolder(const std::wstring& path) {
  return ::CreateDirectoryW(path.c_str(), nullptr);
}

EncryptionAnswer WinStorageSystem::EncryptionStatus(const std::wstring& letter) {
  return QueryVolumeEncryption(letter);
}

bool WinStorageSystem::DefineDosName(unsigned flags, const std::wstring& name, const std::wstring& target) {
  return ::DefineDosDeviceW(flags, name.c_str(), target.c_str()) != FALSE;
}

bool WinStorageSystem::ReadFirstSector(std::uint32_t diskNumber, std::uint8_t (&sector)[kSectorSize]) {
  wchar_t path[48];
  std::swprintf(path, 48, LW("\\\\.\\PhysicalDrive%u"), static_cast<unsigned>(diskNumber));
  fw::UniqueFile disk(
      ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!disk) return false;
  DWORD read = 0;
  return ::ReadFile(disk.Get(), sector, kSectorSize, &read, nullptr) && read == kSectorSize;
}

}  // namespace brisane::inventory
