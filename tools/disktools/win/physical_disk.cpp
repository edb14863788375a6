// Disks and volumes through Win32 handles: \\.\PhysicalDriveN (its volumes locked and
// dismounted while it is open, the layout set with IOCTL_DISK_SET_DRIVE_LAYOUT_EX and re-read
// with IOCTL_DISK_UPDATE_PROPERTIES), \\.\X: volumes, and image files of the disk map.
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/disk_access.h"
#include "win/win_text.h"

namespace brisane::disktools {
namespace {

class HandleDevice : public BlockDevice {
 public:
  HandleDevice(HANDLE handle, std::uint64_t sectors, std::string name, bool physical)
      : handle_(handle), sectors_(sectors), name_(std::move(name)), physical_(physical) {}
  ~HandleDevice() override {
    for (HANDLE v : volumes_) {
      DWORD got = 0;
      DeviceIoControl(v, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &got, nullptr);
      CloseHandle(v);
    }
    CloseHandle(handle_);
  }
  void KeepVolume(HANDLE volume) { volumes_.push_back(volume); }

  std::uint64_t SectorCount() const override { return sectors_; }

  bool Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) override {
    if (lba + count > sectors_) return Fail("read beyond the end of " + name_, ERROR_SECTOR_NOT_FOUND);
    if (!Seek(lba)) return false;
    DWORD got = 0;
    const DWORD bytes = count * kSectorSize;
    if (!ReadFile(handle_, out, bytes, &got, nullptr)) return Fail("cannot read " + name_, GetLastError());
    if (got != bytes) return Fail("cannot read " + name_, ERROR_HANDLE_EOF);
    return true;
  }

  bool Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* data) override {
    if (lba + count > sectors_) return Fail("write beyond the end of " + name_, ERROR_SECTOR_NOT_FOUND);
    if (!Seek(lba)) return false;
    DWORD put = 0;
    const DWORD bytes = count * kSectorSize;
    if (!WriteFile(handle_, data, bytes, &put, nullptr)) return Fail("cannot write " + name_, GetLastError());
    if (put != bytes) return Fail("cannot write " + name_, ERROR_WRITE_FAULT);
    return true;
  }

  bool WriteTable(const std::uint8_t* sector) override {
    if (!physical_) return Write(0, 1, sector);
    // The layout through the control code, so the system takes the partitions at once...
    std::vector<std::uint8_t> buffer(sizeof(DRIVE_LAYOUT_INFORMATION_EX) + 3 * sizeof(PARTITION_INFORMATION_EX), 0);
    auto* layout = reinterpret_cast<DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
    layout->PartitionStyle = PARTITION_STYLE_MBR;
    layout->PartitionCount = 4;
    layout->Mbr.Signature = Le32(sector + 440);
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t* e = sector + 446 + 16 * i;
      PARTITION_INFORMATION_EX& p = layout->PartitionEntry[i];
      p.PartitionStyle = PARTITION_STYLE_MBR;
      p.RewritePartition = TRUE;
      if (Le32(e + 12) == 0 || e[4] == 0) continue;
      p.StartingOffset.QuadPart = static_cast<LONGLONG>(Le32(e + 8)) * kSectorSize;
      p.PartitionLength.QuadPart = static_cast<LONGLONG>(Le32(e + 12)) * kSectorSize;
      p.PartitionNumber = static_cast<DWORD>(i + 1);
      p.Mbr.PartitionType = e[4];
      p.Mbr.BootIndicator = e[0] == 0x80;
      p.Mbr.RecognizedPartition = TRUE;
      p.Mbr.HiddenSectors = Le32(e + 8);
    }
    DWORD got = 0;
    if (!DeviceIoControl(handle_, IOCTL_DISK_SET_DRIVE_LAYOUT_EX, layout, static_cast<DWORD>(buffer.size()), nullptr, 0,
                         &got, nullptr))
      return Fail("cannot set the partition table of " + name_, GetLastError());
    // ...and the sector itself, so the boot code is exactly ours.
    std::uint8_t now[kSectorSize];
    if (!Read(0, 1, now)) return false;
    if (std::memcmp(now, sector, kSectorSize) != 0 && !Write(0, 1, sector)) return false;
    return true;
  }

  bool Flush() override {
    if (!FlushFileBuffers(handle_)) return Fail("cannot flush " + name_, GetLastError());
    if (physical_) {
      DWORD got = 0;
      if (!DeviceIoControl(handle_, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &got, nullptr))
        return Fail("cannot make the system re-read " + name_, GetLastError());
    }
    return true;
  }

 private:
  bool Seek(std::uint64_t lba) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(lba * kSectorSize);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) return Fail("cannot seek on " + name_, GetLastError());
    return true;
  }
  bool Fail(const std::string& what, DWORD code) {
    error_ = SystemErrorText(what, code);
    return false;
  }
  HANDLE handle_;
  std::uint64_t sectors_;
  std::string name_;
  bool physical_;
  std::vector<HANDLE> volumes_;
};

std::wstring DrivePath(std::uint32_t number) {
  return L"\\\\.\\PhysicalDrive" + std::to_wstring(number);
}

// Disk numbers a volume lies on; empty when it cannot be asked.
std::vector<DWORD> DisksOfVolume(HANDLE volume) {
  std::vector<std::uint8_t> buffer(sizeof(VOLUME_DISK_EXTENTS) + 15 * sizeof(DISK_EXTENT));
  DWORD got = 0;
  std::vector<DWORD> disks;
  if (DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                      static_cast<DWORD>(buffer.size()), &got, nullptr)) {
    const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
    for (DWORD i = 0; i < extents->NumberOfDiskExtents && i < 16; ++i) disks.push_back(extents->Extents[i].DiskNumber);
  }
  return disks;
}

// The disks of the system volume (the Windows folder's drive).
std::vector<DWORD> SystemDisks() {
  wchar_t windows[MAX_PATH] = {};
  if (GetSystemWindowsDirectoryW(windows, MAX_PATH) < 2 || windows[1] != L':') return {};
  const std::wstring path = std::wstring(L"\\\\.\\") + windows[0] + L":";
  HANDLE volume = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return {};
  auto disks = DisksOfVolume(volume);
  CloseHandle(volume);
  return disks;
}

bool Facts(std::uint32_t number, DiskFacts& facts, std::string& error) {
  HANDLE query =
      CreateFileW(DrivePath(number).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (query == INVALID_HANDLE_VALUE) {
    error = SystemErrorText("cannot open disk " + std::to_string(number), GetLastError());
    return false;
  }
  STORAGE_PROPERTY_QUERY ask{};
  ask.PropertyId = StorageDeviceProperty;
  ask.QueryType = PropertyStandardQuery;
  std::uint8_t buffer[1024] = {};
  DWORD got = 0;
  const BOOL ok =
      DeviceIoControl(query, IOCTL_STORAGE_QUERY_PROPERTY, &ask, sizeof ask, buffer, sizeof buffer, &got, nullptr);
  const DWORD code = GetLastError();
  CloseHandle(query);
  if (!ok) {
    error = SystemErrorText("cannot ask what disk " + std::to_string(number) + " is", code);
    return false;
  }
  const auto* d = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer);
  facts.removable =
      d->RemovableMedia || d->BusType == BusTypeUsb || d->BusType == BusTypeSd || d->BusType == BusTypeMmc;
  facts.holdsSystem = false;
  for (DWORD disk : SystemDisks()) facts.holdsSystem = facts.holdsSystem || disk == number;
  return true;
}

// Locks and dismounts every mounted volume on the disk; the device keeps them locked.
bool LockVolumesOf(std::uint32_t number, HandleDevice& device, std::string& error) {
  wchar_t name[MAX_PATH];
  HANDLE search = FindFirstVolumeW(name, MAX_PATH);
  if (search == INVALID_HANDLE_VALUE) return true;
  bool ok = true;
  do {
    std::wstring path = name;
    if (!path.empty() && path.back() == L'\\') path.pop_back();  // the volume itself, not its root folder
    HANDLE volume = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE) continue;
    bool ours = false;
    for (DWORD disk : DisksOfVolume(volume)) ours = ours || disk == number;
    if (!ours) {
      CloseHandle(volume);
      continue;
    }
    DWORD got = 0;
    BOOL locked = FALSE;
    for (int attempt = 0; attempt < 10 && !locked; ++attempt) {
      locked = DeviceIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &got, nullptr);
      if (!locked) Sleep(300);
    }
    if (!locked || !DeviceIoControl(volume, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &got, nullptr)) {
      error = SystemErrorText(
          "cannot lock a volume of disk " + std::to_string(number) + " (close the programs using it)", GetLastError());
      CloseHandle(volume);
      ok = false;
      break;
    }
    device.KeepVolume(volume);
  } while (FindNextVolumeW(search, name, MAX_PATH));
  FindVolumeClose(search);
  return ok;
}

}  // namespace

std::unique_ptr<BlockDevice> OpenImageFile(const std::filesystem::path& path, bool writable, std::string& error) {
  HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0), FILE_SHARE_READ,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = SystemErrorText("cannot open the disk image " + PathText(path), GetLastError());
    return nullptr;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size) || size.QuadPart <= 0 || size.QuadPart % kSectorSize != 0) {
    error = "the disk image " + PathText(path) + " is not a whole number of sectors";
    CloseHandle(h);
    return nullptr;
  }
  return std::make_unique<HandleDevice>(h, static_cast<std::uint64_t>(size.QuadPart) / kSectorSize, PathText(path),
                                        false);
}

std::unique_ptr<BlockDevice> OpenPhysicalDisk(const DiskRequest& request, std::string& error, bool& refused) {
  refused = false;
  DiskFacts facts;
  if (!Facts(request.number, facts, error)) return nullptr;
  error = RefusalFor(facts, request);
  refused = !error.empty();
  if (refused) return nullptr;
  const std::string name = "disk " + std::to_string(request.number);
  HANDLE h = CreateFileW(DrivePath(request.number).c_str(), GENERIC_READ | (request.writable ? GENERIC_WRITE : 0),
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = SystemErrorText("cannot open " + name, GetLastError());
    return nullptr;
  }
  DISK_GEOMETRY_EX geometry{};
  DWORD got = 0;
  if (!DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry, &got, nullptr)) {
    error = SystemErrorText("cannot read the size of " + name, GetLastError());
    CloseHandle(h);
    return nullptr;
  }
  if (geometry.Geometry.BytesPerSector != kSectorSize) {
    error = name + " has " + std::to_string(geometry.Geometry.BytesPerSector) +
            "-byte sectors; only 512-byte sectors are supported";
    CloseHandle(h);
    return nullptr;
  }
  auto device = std::make_unique<HandleDevice>(h, static_cast<std::uint64_t>(geometry.DiskSize.QuadPart) / kSectorSize,
                                               name, true);
  if (request.writable && !LockVolumesOf(request.number, *device, error)) return nullptr;
  return device;
}

std::unique_ptr<BlockDevice> OpenPlatformVolume(const std::string& root, bool writable, bool allowFixed,
                                                std::string& error, bool& refused) {
  refused = false;
  if (root.size() < 2 || root[1] != ':') {
    error = root + " is not a drive root";
    return nullptr;
  }
  const std::wstring path = L"\\\\.\\" + Widen(root.substr(0, 2));
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0),
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = SystemErrorText("cannot open the volume " + root, GetLastError());
    return nullptr;
  }
  // The volume's disk decides whether it may be written.
  for (DWORD disk : DisksOfVolume(h)) {
    DiskFacts facts;
    if (!Facts(disk, facts, error)) {
      CloseHandle(h);
      return nullptr;
    }
    error = RefusalFor(facts, DiskRequest{disk, writable, allowFixed});
    if (!error.empty()) {
      refused = true;
      CloseHandle(h);
      return nullptr;
    }
  }
  PARTITION_INFORMATION_EX info{};
  DWORD got = 0;
  if (!DeviceIoControl(h, IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &info, sizeof info, &got, nullptr)) {
    error = SystemErrorText("cannot read the size of " + root, GetLastError());
    CloseHandle(h);
    return nullptr;
  }
  auto device = std::make_unique<HandleDevice>(
      h, static_cast<std::uint64_t>(info.PartitionLength.QuadPart) / kSectorSize, root, false);
  if (writable) {
    if (!DeviceIoControl(h, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &got, nullptr)) {
      error = SystemErrorText("cannot lock " + root + " (close the programs using it)", GetLastError());
      return nullptr;
    }
    DeviceIoControl(h, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &got, nullptr);
  }
  return device;
}

}  // namespace brisane::disktools
