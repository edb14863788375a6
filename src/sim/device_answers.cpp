#include "sim/device_answers.h"

#include <cstring>
#include <string>

#include "inventory/disk_records.h"
#include "util/ascii_case.h"

namespace brisane::sim {
namespace {

using inventory::Guid;
namespace layout = inventory::layout;

constexpr std::uint64_t kMiB = 1024ull * 1024;
constexpr std::size_t kSector = 512;

void PutLe(Bytes& b, std::size_t at, std::uint64_t value, std::size_t width) {
  if (b.size() < at + width) b.resize(at + width);
  for (std::size_t i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLe(const Bytes& b, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width && at + i < b.size(); ++i)
    value |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
  return value;
}

void PutGuid(Bytes& b, std::size_t at, const Guid& g) {
  PutLe(b, at, g.data1, 4);
  PutLe(b, at + 4, g.data2, 2);
  PutLe(b, at + 6, g.data3, 2);
  if (b.size() < at + 16) b.resize(at + 16);
  std::memcpy(&b[at + 8], g.data4, 8);
}

Guid GetGuid(const Bytes& b, std::size_t at) {
  Guid g;
  g.data1 = static_cast<std::uint32_t>(GetLe(b, at, 4));
  g.data2 = static_cast<std::uint16_t>(GetLe(b, at + 4, 2));
  g.data3 = static_cast<std::uint16_t>(GetLe(b, at + 6, 2));
  for (int i = 0; i < 8; ++i) g.data4[i] = b[at + 8 + static_cast<std::size_t>(i)];
  return g;
}

bool IsZero(const Guid& g) {
  if (g.data1 || g.data2 || g.data3) return false;
  for (std::uint8_t x : g.data4)
    if (x) return false;
  return true;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// "C12A7328-F81F-11D2-BA4B-00A0C93EC93B", with or without braces.
std::optional<Guid> GuidOfText(std::wstring_view text) {
  if (text.size() == 38 && text.front() == L'{' && text.back() == L'}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  std::uint8_t bytes[16];
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != L'-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  Guid g;
  g.data1 =
      (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
  g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(g.data4, bytes + 8, 8);
  return g;
}

// A stable partition GUID of the simulated machine.
Guid PartitionId(std::uint32_t disk, std::uint32_t partition) {
  Guid g;
  g.data1 = 0x5157A000u + disk;
  g.data2 = static_cast<std::uint16_t>(partition);
  g.data3 = 0x4000;
  const std::uint8_t tail[8] = {0x80, 0x00, 0x53, 0x49, 0x4D, 0x00, 0x00, 0x01};
  std::memcpy(g.data4, tail, 8);
  return g;
}

void PutMbrEntry(Bytes& sector, int slot, std::uint8_t type, bool boot, std::uint64_t firstLba, std::uint64_t sectors) {
  const std::size_t at = 446 + static_cast<std::size_t>(slot) * 16;
  sector[at] = boot ? 0x80 : 0x00;
  // CHS fields as tools write them for disks beyond CHS reach.
  sector[at + 1] = 0xFE;
  sector[at + 2] = 0xFF;
  sector[at + 3] = 0xFF;
  sector[at + 4] = type;
  sector[at + 5] = 0xFE;
  sector[at + 6] = 0xFF;
  sector[at + 7] = 0xFF;
  PutLe(sector, at + 8, firstLba > 0xFFFFFFFFu ? 0xFFFFFFFFu : firstLba, 4);
  PutLe(sector, at + 12, sectors > 0xFFFFFFFFu ? 0xFFFFFFFFu : sectors, 4);
}

}  // namespace

std::optional<inventory::Guid> GptTypeOfName(std::wstring_view name) {
  if (EqualsNoCase(name, L"EFI") || EqualsNoCase(name, L"ESP"))
    return GuidOfText(L"C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
  if (EqualsNoCase(name, L"MSR")) return GuidOfText(L"E3C9E316-0B5C-4DB8-817D-F92DF00215AE");
  if (EqualsNoCase(name, L"Basic")) return GuidOfText(L"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
  if (EqualsNoCase(name, L"Recovery")) return GuidOfText(L"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC");
  return GuidOfText(name);
}

std::optional<std::uint8_t> MbrTypeOfName(std::wstring_view name) {
  if (name.size() > 2 && name[0] == L'0' && (name[1] == L'x' || name[1] == L'X')) name.remove_prefix(2);
  if (name.empty() || name.size() > 2) return std::nullopt;
  int value = 0;
  for (wchar_t c : name) {
    const int v = HexValue(c);
    if (v < 0) return std::nullopt;
    value = value * 16 + v;
  }
  return static_cast<std::uint8_t>(value);
}

Bytes DescriptorAnswer(const SimDisk& disk) {
  Bytes b(40, 0);
  PutLe(b, 0, 1, 4);  // Version
  b[layout::kDescRemovableMedia] = disk.removable ? 1 : 0;
  PutLe(b, layout::kDescBusType, static_cast<std::uint32_t>(disk.busType), 4);
  auto append = [&b](const std::wstring& text, std::size_t field) {
    PutLe(b, field, b.size(), 4);
    for (wchar_t c : text) b.push_back(c < 0x80 ? static_cast<std::uint8_t>(c) : static_cast<std::uint8_t>('?'));
    b.push_back(0);
  };
  // Vendor texts come padded to eight characters, as disks report them.
  std::wstring vendor = disk.vendor;
  if (!vendor.empty() && vendor.size() < 8) vendor.resize(8, L' ');
  append(vendor, layout::kDescVendorIdOffset);
  append(disk.model, layout::kDescProductIdOffset);
  PutLe(b, 4, b.size(), 4);  // Size
  return b;
}

Bytes MediaAnswer(std::uint64_t sizeBytes) {
  Bytes b(40, 0);
  PutLe(b, 0, 0x07, 4);  // DeviceType FILE_DEVICE_DISK
  PutLe(b, layout::kMediaInfoCount, 1, 4);
  PutLe(b, layout::kMediaCylinders, sizeBytes / kSector, 8);
  PutLe(b, layout::kMediaTracksPerCylinder, 1, 4);
  PutLe(b, layout::kMediaSectorsPerTrack, 1, 4);
  PutLe(b, layout::kMediaBytesPerSector, kSector, 4);
  return b;
}

Bytes LayoutAnswer(const inventory::DriveLayout& drive) {
  Bytes b(layout::kLayoutEntries + drive.entries.size() * layout::kEntrySize, 0);
  PutLe(b, layout::kLayoutStyle, static_cast<std::uint32_t>(drive.style), 4);
  PutLe(b, layout::kLayoutCount, drive.entries.size(), 4);
  for (std::size_t i = 0; i < drive.entries.size(); ++i) {
    const std::size_t at = layout::kLayoutEntries + i * layout::kEntrySize;
    const inventory::LayoutEntry& e = drive.entries[i];
    PutLe(b, at, static_cast<std::uint32_t>(drive.style), 4);
    PutLe(b, at + layout::kEntryStartingOffset, static_cast<std::uint64_t>(e.startingOffset), 8);
    PutLe(b, at + layout::kEntryLength, static_cast<std::uint64_t>(e.length), 8);
    PutLe(b, at + layout::kEntryNumber, e.number, 4);
    if (drive.style == inventory::kStyleGpt) {
      PutGuid(b, at + layout::kEntryGptType, e.gptType);
      PutGuid(b, at + layout::kEntryGptId, e.gptId);
    } else if (drive.style == inventory::kStyleMbr) {
      b[at + layout::kEntryMbrType] = e.mbrType;
      b[at + layout::kEntryMbrBoot] = e.mbrBoot ? 1 : 0;
    }
  }
  return b;
}

inventory::DriveLayout DescribedLayout(const SimDisk& disk) {
  inventory::DriveLayout drive;
  drive.style = disk.style == L"GPT"   ? inventory::kStyleGpt
                : disk.style == L"RAW" ? inventory::kStyleRaw
                                       : inventory::kStyleMbr;
  if (drive.style == inventory::kStyleRaw) return drive;
  for (const SimPartition& p : disk.partitions) {
    inventory::LayoutEntry e;
    e.number = p.number;
    e.startingOffset = static_cast<std::int64_t>(p.startMB * kMiB);
    e.length = static_cast<std::int64_t>(p.sizeMB * kMiB);
    if (drive.style == inventory::kStyleGpt) {
      e.gptType = GptTypeOfName(p.type).value_or(Guid{});
      e.gptId = PartitionId(disk.number, p.number);
    } else {
      e.mbrType = MbrTypeOfName(p.type).value_or(0x07);
      e.mbrBoot = p.active;
    }
    drive.entries.push_back(e);
  }
  return drive;
}

Bytes DescribedFirstSector(const SimDisk& disk) {
  Bytes sector(kSector, 0);
  sector[510] = 0x55;
  sector[511] = 0xAA;
  const std::uint64_t diskSectors = disk.sizeMB * kMiB / kSector;
  if (disk.style == L"GPT") {
    PutMbrEntry(sector, 0, 0xEE, false, 1, diskSectors - 1);
  } else if (disk.style == L"MBR") {
    int slot = 0;
    for (const SimPartition& p : disk.partitions) {
      if (slot == 4) break;
      PutMbrEntry(sector, slot++, MbrTypeOfName(p.type).value_or(0x07), p.active, p.startMB * kMiB / kSector,
                  p.sizeMB * kMiB / kSector);
    }
  } else {
    sector[510] = sector[511] = 0;
  }
  return sector;
}

inventory::DriveLayout LayoutOfImage(const Bytes& sectors) {
  inventory::DriveLayout drive;
  drive.style = inventory::kStyleRaw;
  if (sectors.size() < kSector || sectors[510] != 0x55 || sectors[511] != 0xAA) return drive;
  const bool protective = sectors[446 + 4] == 0xEE;
  if (protective && sectors.size() >= 34 * kSector && std::memcmp(&sectors[kSector], "EFI PART", 8) == 0) {
    drive.style = inventory::kStyleGpt;
    const std::uint64_t entriesLba = GetLe(sectors, kSector + 72, 8);
    const std::uint64_t count = GetLe(sectors, kSector + 80, 4);
    const std::uint64_t size = GetLe(sectors, kSector + 84, 4);
    if (size < 128 || entriesLba == 0) return drive;
    for (std::uint64_t i = 0; i < count && i < 128; ++i) {
      const std::uint64_t at = entriesLba * kSector + i * size;
      if (at + 128 > sectors.size()) break;
      const Guid type = GetGuid(sectors, at);
      if (IsZero(type)) continue;
      inventory::LayoutEntry e;
      e.number = static_cast<std::uint32_t>(i + 1);
      e.gptType = type;
      e.gptId = GetGuid(sectors, at + 16);
      const std::uint64_t first = GetLe(sectors, at + 32, 8), last = GetLe(sectors, at + 40, 8);
      e.startingOffset = static_cast<std::int64_t>(first * kSector);
      e.length = last >= first ? static_cast<std::int64_t>((last - first + 1) * kSector) : 0;
      drive.entries.push_back(e);
    }
    return drive;
  }
  drive.style = inventory::kStyleMbr;
  for (int slot = 0; slot < 4; ++slot) {
    const std::size_t at = 446 + static_cast<std::size_t>(slot) * 16;
    const std::uint8_t type = sectors[at + 4];
    if (type == 0) continue;
    inventory::LayoutEntry e;
    e.number = static_cast<std::uint32_t>(slot + 1);
    e.mbrType = type;
    e.mbrBoot = sectors[at] == 0x80;
    e.startingOffset = static_cast<std::int64_t>(GetLe(sectors, at + 8, 4) * kSector);
    e.length = static_cast<std::int64_t>(GetLe(sectors, at + 12, 4) * kSector);
    drive.entries.push_back(e);
  }
  return drive;
}

}  // namespace brisane::sim
