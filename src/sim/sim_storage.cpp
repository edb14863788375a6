#include "sim/sim_storage.h"

#include <windows.h>

#include <shlwapi.h>

#include <algorithm>
#include <cstring>

#include "framework/handles.h"
#include "sim/device_answers.h"
#include "util/ascii_case.h"
#include "util/restart.h"

namespace brisane::sim {
namespace {

constexpr std::uint64_t kMiB = 1024ull * 1024;
constexpr std::uint32_t kFileDeviceDisk = 7;
constexpr wchar_t kInterfacePrefix[] = L"\\\\?\\simdisk#";
constexpr wchar_t kInterfaceSuffix[] = L"#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
constexpr wchar_t kKernelTail[] = L"\\windows\\system32\\ntoskrnl.exe";

class SimDevice : public inventory::StorageDevice {
 public:
  SimDevice(const SimStorageSystem& storage, const SimDisk* disk, inventory::StorageDeviceNumber number)
      : m_storage(storage), m_disk(disk), m_number(number) {}

  bool QueryDescriptor(std::vector<std::uint8_t>& out) override {
    if (!m_disk) return false;
    out = DescriptorAnswer(*m_disk);
    return true;
  }
  bool QueryMediaTypes(std::vector<std::uint8_t>& out) override {
    if (!m_disk) return false;
    out = MediaAnswer(m_disk->sizeMB * kMiB);
    return true;
  }
  bool QueryDeviceNumber(inventory::StorageDeviceNumber& out) override {
    out = m_number;
    return true;
  }
  bool ReadDriveLayout(std::vector<std::uint8_t>& out) override {
    if (!m_disk) return false;
    if (!m_storage.ImagePath(*m_disk).empty()) {
      std::vector<std::uint8_t> sectors;
      if (!m_storage.ReadImageStart(*m_disk, sectors)) return false;
      out = LayoutAnswer(LayoutOfImage(sectors));
    } else {
      out = LayoutAnswer(DescribedLayout(*m_disk));
    }
    return true;
  }

 private:
  const SimStorageSystem& m_storage;
  const SimDisk* m_disk;
  inventory::StorageDeviceNumber m_number;
};

}  // namespace

SimStorageSystem::SimStorageSystem(MachineDescription machine, std::wstring folder)
    : m_machine(std::move(machine)), m_folder(std::move(folder)) {}

std::wstring SimStorageSystem::InterfacePath(std::uint32_t diskNumber) {
  return kInterfacePrefix + std::to_wstring(diskNumber) + kInterfaceSuffix;
}

std::wstring SimStorageSystem::ImagePath(const SimDisk& disk) const {
  if (disk.image.empty()) return {};
  if (disk.image.size() > 1 && disk.image[1] == L':') return disk.image;
  return m_folder + L"\\" + disk.image;
}

bool SimStorageSystem::ReadImageStart(const SimDisk& disk, std::vector<std::uint8_t>& sectors) const {
  const std::wstring path = ImagePath(disk);
  fw::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  sectors.assign(34 * inventory::kSectorSize, 0);
  DWORD read = 0;
  if (!::ReadFile(file.Get(), sectors.data(), static_cast<DWORD>(sectors.size()), &read, nullptr)) return false;
  if (read < inventory::kSectorSize) return false;
  sectors.resize(read);
  return true;
}

std::vector<std::wstring> SimStorageSystem::DiskInterfacePaths(std::size_t limit) {
  std::vector<std::wstring> paths;
  for (const SimDisk& disk : m_machine.disks) {
    if (paths.size() >= limit) break;
    paths.push_back(InterfacePath(disk.number));
  }
  return paths;
}

std::vector<std::wstring> SimStorageSystem::LogicalDriveRoots() {
  std::vector<std::wstring> roots;
  for (const SimDisk& disk : m_machine.disks) {
    for (const SimPartition& p : disk.partitions) {
      if (!p.letter.empty()) roots.push_back(p.letter + L"\\");
    }
  }
  std::sort(roots.begin(), roots.end());
  return roots;
}

unsigned SimStorageSystem::DriveType(const std::wstring& root) {
  const SimDisk* disk = nullptr;
  if (!m_machine.PartitionOfLetter(root, &disk)) {
    // A letter the program defined for a while (the harness links it to the partition's folder).
    std::lock_guard<std::mutex> hold(m_lock);
    return m_dosNames.count(root.substr(0, 2)) ? inventory::kDriveFixed : inventory::kDriveNoRootDir;
  }
  return disk->removable ? inventory::kDriveRemovable : inventory::kDriveFixed;
}

std::unique_ptr<inventory::StorageDevice> SimStorageSystem::OpenDevice(const std::wstring& path,
                                                                       inventory::DeviceAccess) {
  for (const SimDisk& disk : m_machine.disks) {
    if (EqualsNoCase(path, InterfacePath(disk.number)))
      return std::make_unique<SimDevice>(*this, &disk, inventory::StorageDeviceNumber{kFileDeviceDisk, disk.number, 0});
  }
  // A volume: "\\.\D:".
  if (path.size() == 6 && path.compare(0, 4, L"\\\\.\\") == 0) {
    const SimDisk* disk = nullptr;
    if (const SimPartition* p = m_machine.PartitionOfLetter(path.substr(4), &disk)) {
      return std::make_unique<SimDevice>(*this, nullptr,
                                         inventory::StorageDeviceNumber{kFileDeviceDisk, disk->number, p->number});
    }
  }
  return nullptr;
}

bool SimStorageSystem::VolumeNames(const std::wstring& root, std::wstring& label, std::wstring& fileSystem) {
  const SimPartition* p = m_machine.PartitionOfLetter(root);
  if (!p) return false;
  label = p->label;
  fileSystem = p->fileSystem;
  return true;
}

// As the encryption provider answers: a fully encrypted volume with protection on or off; a
// volume without encryption has no answer, as on an edition without BitLocker.
inventory::EncryptionAnswer SimStorageSystem::EncryptionStatus(const std::wstring& letter) {
  const SimPartition* p = m_machine.PartitionOfLetter(letter);
  if (!p || p->encryption.empty()) return {};
  return {1u, p->encryption == L"On" ? 1u : 0u};
}

bool SimStorageSystem::FreeBytesAvailable(const std::wstring& root, std::uint64_t& bytes) {
  const SimPartition* p = m_machine.PartitionOfLetter(root);
  if (!p) return false;
  bytes = p->freeMB * kMiB;
  return true;
}

const SimPartition* SimStorageSystem::KernelPartition(const std::wstring& path) const {
  if (path.size() != 2 + std::wcslen(kKernelTail) || LowerAscii(path.substr(2)) != kKernelTail) return nullptr;
  return m_machine.PartitionOfLetter(path.substr(0, 2));
}

bool SimStorageSystem::FileExists(const std::wstring& path) {
  // Which Windows a volume holds is a fact of the description, not of the prefix's files.
  if (const SimPartition* p = KernelPartition(path)) return !KernelVersionOfRelease(p->installedOs).empty();
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::wstring> SimStorageSystem::ProductVersion(const std::wstring& path) {
  if (const SimPartition* p = KernelPartition(path)) {
    std::wstring version = KernelVersionOfRelease(p->installedOs);
    if (version.empty()) return std::nullopt;
    return version;
  }
  std::wstring version = GetProductVersionText(path);
  if (version == VersionMissingFileText() || version == VersionUnknownText()) return std::nullopt;
  return version;
}

bool SimStorageSystem::PathExists(const std::wstring& path) {
  return ::PathFileExistsW(path.c_str()) != FALSE;
}

bool SimStorageSystem::CreateFolder(const std::wstring& path) {
  return ::CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

bool SimStorageSystem::DefineDosName(unsigned flags, const std::wstring& name, const std::wstring& target) {
  // The machine's own DOS names are never changed; the definition is only remembered.
  std::lock_guard<std::mutex> hold(m_lock);
  if (flags & inventory::kDddRemoveDefinition) return m_dosNames.erase(name) != 0;
  m_dosNames[name] = target;
  return true;
}

bool SimStorageSystem::ReadFirstSector(std::uint32_t diskNumber, std::uint8_t (&sector)[inventory::kSectorSize]) {
  const SimDisk* disk = m_machine.DiskOfNumber(diskNumber);
  if (!disk) return false;
  std::vector<std::uint8_t> bytes;
  if (!ImagePath(*disk).empty()) {
    if (!ReadImageStart(*disk, bytes)) return false;
  } else {
    bytes = DescribedFirstSector(*disk);
  }
  if (bytes.size() < inventory::kSectorSize) return false;
  std::memcpy(sector, bytes.data(), inventory::kSectorSize);
  return true;
}

}  // namespace brisane::sim
