// A machine's storage made of data: disks with their query answers, drive letters with their
// volumes, files and folders. Records every device opened and closed and every change asked for.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "inventory/device_buffers.h"
#include "inventory/storage_system.h"

namespace brisane::inventory::testing {

using Bytes = std::vector<std::uint8_t>;

// Writes the low `width` bytes of `value` least significant first, growing `b` with zeros when it
// is too short. For example, value 0x1234 with width 2 gives 34 12.
inline void PutLe(Bytes& b, std::size_t at, std::uint64_t value, std::size_t width) {
  if (b.size() < at + width) b.resize(at + width);
  for (std::size_t i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Writes the first three fields little-endian and data4 as 8 raw bytes, 16 bytes in all. Only the
// PutLe writes grow `b`, so it must already reach at+16 bytes before the memcpy.
inline void PutGuid(Bytes& b, std::size_t at, const Guid& g) {
  PutLe(b, at, g.data1, 4);
  PutLe(b, at + 4, g.data2, 2);
  PutLe(b, at + 6, g.data3, 2);
  std::memcpy(&b[at + 8], g.data4, 8);
}

// STORAGE_DEVICE_DESCRIPTOR with vendor and product texts after the fixed part (null: offset 0).
inline Bytes DescriptorBytes(std::int32_t busType, bool removable, const char* vendor, const char* product) {
  // The fixed part is 40 zero bytes, and offset 4 holds its size of 40.
  Bytes b(40, 0);
  PutLe(b, 4, 40, 4);
  b[layout::kDescRemovableMedia] = removable ? 1 : 0;
  PutLe(b, layout::kDescBusType, static_cast<std::uint32_t>(busType), 4);
  // Each text is appended at the buffer's current end, and that offset goes into `field`, followed
  // by a terminating zero. For example, vendor "AB" is recorded at offset 40 and takes bytes 40 to
  // 42, so a following product text starts at 43. A null text leaves its offset field at 0.
  auto append = [&b](const char* text, std::size_t field) {
    if (!text) return;
    PutLe(b, field, b.size(), 4);
    for (const char* p = text; *p; ++p) b.push_back(static_cast<std::uint8_t>(*p));
    b.push_back(0);
  };
  append(vendor, layout::kDescVendorIdOffset);
  append(product, layout::kDescProductIdOffset);
  return b;
}

inline Bytes MediaBytes(std::uint64_t cylinders, std::uint32_t tracks, std::uint32_t sectors,
                        std::uint32_t bytesPerSector) {
  Bytes b(40, 0);
  // The media-types buffer holds exactly one geometry entry.
  PutLe(b, layout::kMediaInfoCount, 1, 4);
  PutLe(b, layout::kMediaCylinders, cylinders, 8);
  PutLe(b, layout::kMediaTracksPerCylinder, tracks, 4);
  PutLe(b, layout::kMediaSectorsPerTrack, sectors, 4);
  PutLe(b, layout::kMediaBytesPerSector, bytesPerSector, 4);
  return b;
}
// A disk of `bytes` bytes (a multiple of 512).
inline Bytes MediaOfSize(std::uint64_t bytes) {
  // One track of one 512-byte sector per cylinder makes the cylinder count equal the sector count.
  // For example, 1 GiB gives 2097152 cylinders, and the product is again 1 GiB. Any remainder
  // below 512 bytes is dropped.
  return MediaBytes(bytes / 512, 1, 1, 512);
}

constexpr std::uint64_t kMiB = 1024ull * 1024;
constexpr std::uint64_t kGiB = 1024ull * kMiB;

// Start and size are given in MiB and stored as byte offsets. For example, startMiB 1 becomes
// 1048576.
inline LayoutEntry Mbr(std::uint32_t number, std::uint8_t type, std::uint64_t startMiB, std::uint64_t sizeMiB,
                       bool boot = false) {
  LayoutEntry e;
  e.number = number;
  e.mbrType = type;
  e.mbrBoot = boot;
  e.startingOffset = static_cast<std::int64_t>(startMiB * kMiB);
  e.length = static_cast<std::int64_t>(sizeMiB * kMiB);
  return e;
}
inline LayoutEntry Gpt(std::uint32_t number, const Guid& type, const Guid& id, std::uint64_t startMiB,
                       std::uint64_t sizeMiB) {
  LayoutEntry e;
  e.number = number;
  e.gptType = type;
  e.gptId = id;
  e.startingOffset = static_cast<std::int64_t>(startMiB * kMiB);
  e.length = static_cast<std::int64_t>(sizeMiB * kMiB);
  return e;
}

// DRIVE_LAYOUT_INFORMATION_EX; `countOverride` writes another entry count than the entries held.
inline Bytes LayoutBytes(std::int32_t style, const std::vector<LayoutEntry>& entries,
                         std::optional<std::uint32_t> countOverride = std::nullopt) {
  // The buffer is sized for the header plus every entry, so the later writes, PutGuid included,
  // land inside it.
  Bytes b(layout::kLayoutEntries + entries.size() * layout::kEntrySize, 0);
  PutLe(b, layout::kLayoutStyle, static_cast<std::uint32_t>(style), 4);
  // With an override, the header can claim, say, 5 entries while only 2 are written, so a reader's
  // bounds checks can be tested.
  PutLe(b, layout::kLayoutCount, countOverride.value_or(static_cast<std::uint32_t>(entries.size())), 4);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = layout::kLayoutEntries + i * layout::kEntrySize;
    const LayoutEntry& e = entries[i];
    // Each entry repeats the layout's style in its own first field.
    PutLe(b, at, static_cast<std::uint32_t>(style), 4);
    PutLe(b, at + layout::kEntryStartingOffset, static_cast<std::uint64_t>(e.startingOffset), 8);
    PutLe(b, at + layout::kEntryLength, static_cast<std::uint64_t>(e.length), 8);
    PutLe(b, at + layout::kEntryNumber, e.number, 4);
    // Style 1 writes the two GUIDs. Any other style writes the MBR type and boot flag instead.
    if (style == 1) {
      PutGuid(b, at + layout::kEntryGptType, e.gptType);
      PutGuid(b, at + layout::kEntryGptId, e.gptId);
    } else {
      b[at + layout::kEntryMbrType] = e.mbrType;
      b[at + layout::kEntryMbrBoot] = e.mbrBoot ? 1 : 0;
    }
  }
  return b;
}

// Answers of one device; a missing answer means the query fails.
struct FakeDevice {
  // When false, OpenDevice returns null for this path, though the attempt is still recorded in
  // `opens`.
  bool opens = true;
  std::optional<Bytes> descriptor;
  std::optional<Bytes> media;
  std::optional<StorageDeviceNumber> number;
  std::optional<Bytes> layout;
};

// A volume is fixed and NTFS unless set otherwise. Without `freeBytes`, FreeBytesAvailable fails.
// When `namesReadable` is false, VolumeNames fails.
struct FakeVolume {
  unsigned driveType = kDriveFixed;
  std::wstring label;
  std::wstring fileSystem = L"NTFS";
  std::optional<std::uint64_t> freeBytes;
  bool namesReadable = true;
};

// Implements the StorageSystem calls from the public maps and sets below. Tests fill these in
// before the code under test runs, then read the records afterwards.
class FakeStorage : public StorageSystem {
 public:
  // What the inventories asked for.
  int opened = 0;
  // Incremented when an opened device is destroyed. `opened` minus `closed` is the number of
  // device handles still alive.
  int closed = 0;
  // Holds every OpenDevice call with the access it asked for, including calls that failed.
  std::vector<std::pair<std::wstring, DeviceAccess>> opens;
  std::vector<std::tuple<unsigned, std::wstring, std::wstring>> dosDeviceCalls;
  std::vector<std::wstring> createdFolders;

  // The machine.
  std::vector<std::wstring> interfaces;
  bool ignoreLimit = false;  // hand out every interface, as a careless adapter might
  std::vector<std::wstring> roots;
  std::map<std::wstring, FakeDevice> devices;                 // by interface path or volume device path
  std::map<std::wstring, FakeVolume> volumes;                 // by root "C:\"
  std::map<std::wstring, std::optional<std::wstring>> files;  // path -> product version
  std::set<std::wstring> folders;
  std::set<std::wstring> uncreatable;
  // Keyed by disk number. A stored sector must be exactly kSectorSize bytes, or ReadFirstSector
  // fails.
  std::map<std::uint32_t, Bytes> sectors;
  std::map<std::wstring, EncryptionAnswer> encryption;  // by letter "C:"; none answers by default

  // The path is listed as an interface and also keys the device. Adding the same path twice
  // replaces the device but lists the interface twice.
  void AddDisk(const std::wstring& path, FakeDevice device) {
    interfaces.push_back(path);
    devices[path] = std::move(device);
  }
  // The root is stored as "C:\" and the volume device as "\\.\C:". That device answers only the
  // device-number query, naming `disk` and `partition`, so the descriptor, media and layout
  // queries on it fail.
  void AddLetter(const std::wstring& letter, std::uint32_t disk, std::uint32_t partition, FakeVolume volume = {}) {
    roots.push_back(letter + L"\\");
    FakeDevice d;
    d.number = StorageDeviceNumber{7, disk, partition};
    devices[L"\\\\.\\" + letter] = d;
    volumes[letter + L"\\"] = std::move(volume);
  }

  // Keeps the first `limit` interfaces. For example, 5 interfaces with limit 3 return the first 3.
  // With `ignoreLimit`, all are returned.
  std::vector<std::wstring> DiskInterfacePaths(std::size_t limit) override {
    if (ignoreLimit || interfaces.size() <= limit) return interfaces;
    return {interfaces.begin(), interfaces.begin() + static_cast<std::ptrdiff_t>(limit)};
  }
  std::vector<std::wstring> LogicalDriveRoots() override { return roots; }
  // A root not in `volumes` reports kDriveNoRootDir.
  unsigned DriveType(const std::wstring& root) override {
    auto it = volumes.find(root);
    return it == volumes.end() ? kDriveNoRootDir : it->second.driveType;
  }
  std::unique_ptr<StorageDevice> OpenDevice(const std::wstring& path, DeviceAccess access) override;

  bool VolumeNames(const std::wstring& root, std::wstring& label, std::wstring& fileSystem) override {
    auto it = volumes.find(root);
    if (it == volumes.end() || !it->second.namesReadable) return false;
    label = it->second.label;
    fileSystem = it->second.fileSystem;
    return true;
  }
  bool FreeBytesAvailable(const std::wstring& root, std::uint64_t& bytes) override {
    auto it = volumes.find(root);
    if (it == volumes.end() || !it->second.freeBytes) return false;
    bytes = *it->second.freeBytes;
    return true;
  }
  bool FileExists(const std::wstring& path) override { return files.count(path) != 0; }
  std::optional<std::wstring> ProductVersion(const std::wstring& path) override {
    auto it = files.find(path);
    return it == files.end() ? std::nullopt : it->second;
  }
  // A path counts as present when it is a folder or a file.
  bool PathExists(const std::wstring& path) override { return folders.count(path) != 0 || files.count(path) != 0; }
  // A letter with no entry gets a default-constructed answer.
  EncryptionAnswer EncryptionStatus(const std::wstring& letter) override {
    auto it = encryption.find(letter);
    return it == encryption.end() ? EncryptionAnswer{} : it->second;
  }
  // A path in `uncreatable` fails without being recorded. Success records the path and makes
  // PathExists true for it.
  bool CreateFolder(const std::wstring& path) override {
    if (uncreatable.count(path)) return false;
    createdFolders.push_back(path);
    folders.insert(path);
    return true;
  }
  // Every call is recorded and reported as successful. No device names actually change.
  bool DefineDosName(unsigned flags, const std::wstring& name, const std::wstring& target) override {
    dosDeviceCalls.emplace_back(flags, name, target);
    return true;
  }
  // Fails for an unknown disk or a wrongly sized sector, leaving `sector` untouched.
  bool ReadFirstSector(std::uint32_t disk, std::uint8_t (&sector)[kSectorSize]) override {
    auto it = sectors.find(disk);
    if (it == sectors.end() || it->second.size() != kSectorSize) return false;
    std::memcpy(sector, it->second.data(), kSectorSize);
    return true;
  }
};

// Holds a copy of the FakeDevice taken at open, so later edits to `devices` do not reach a device
// that is already open. It counts itself in the owner's `opened` and `closed`, so the FakeStorage
// must outlive it.
class FakeOpenedDevice : public StorageDevice {
 public:
  FakeOpenedDevice(FakeStorage& owner, const FakeDevice& device) : owner_(owner), device_(device) { ++owner_.opened; }
  ~FakeOpenedDevice() override { ++owner_.closed; }
  bool QueryDescriptor(Bytes& out) override { return Answer(device_.descriptor, out); }
  bool QueryMediaTypes(Bytes& out) override { return Answer(device_.media, out); }
  bool QueryDeviceNumber(StorageDeviceNumber& out) override {
    if (!device_.number) return false;
    out = *device_.number;
    return true;
  }
  bool ReadDriveLayout(Bytes& out) override { return Answer(device_.layout, out); }

 private:
  // An absent answer makes the query fail and leaves `out` as it was.
  static bool Answer(const std::optional<Bytes>& answer, Bytes& out) {
    if (!answer) return false;
    out = *answer;
    return true;
  }
  FakeStorage& owner_;
  FakeDevice device_;
};

inline std::unique_ptr<StorageDevice> FakeStorage::OpenDevice(const std::wstring& path, DeviceAccess access) {
  // The call is recorded before the lookup, so failed opens appear in `opens` but never in
  // `opened`.
  opens.emplace_back(path, access);
  auto it = devices.find(path);
  if (it == devices.end() || !it->second.opens) return nullptr;
  return std::make_unique<FakeOpenedDevice>(*this, it->second);
}

}  // namespace brisane::inventory::testing
