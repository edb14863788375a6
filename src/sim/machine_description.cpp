#include "sim/machine_description.h"

#include <algorithm>
#include <cwctype>

#include "util/ascii_case.h"
#include "util/ini_document.h"

namespace brisane::sim {
namespace {

using util::IniDocument;

std::optional<std::uint64_t> ParseNumber(std::wstring_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return value;
}

bool ParseFlag(const std::optional<std::wstring>& text) {
  return text && (*text == L"1" || EqualsNoCase(*text, L"yes") || EqualsNoCase(*text, L"true"));
}

// "Disk 1" -> 1; "Partition 1.2" -> (1, 2).
bool SectionNumbers(std::wstring_view name, std::wstring_view word, std::uint32_t& first, std::uint32_t* second) {
  if (name.size() <= word.size() + 1 || !EqualsNoCase(name.substr(0, word.size()), word) || name[word.size()] != L' ')
    return false;
  std::wstring_view rest = name.substr(word.size() + 1);
  std::wstring_view head = rest;
  std::wstring_view tail;
  if (second) {
    const std::size_t dot = rest.find(L'.');
    if (dot == std::wstring_view::npos) return false;
    head = rest.substr(0, dot);
    tail = rest.substr(dot + 1);
  }
  const auto a = ParseNumber(head);
  if (!a || *a > 0xFFFFFFFFu) return false;
  first = static_cast<std::uint32_t>(*a);
  if (second) {
    const auto b = ParseNumber(tail);
    if (!b || *b == 0 || *b > 128) return false;
    *second = static_cast<std::uint32_t>(*b);
  }
  return true;
}

std::wstring NormalLetter(std::wstring_view text) {
  if (text.empty()) return {};
  wchar_t c = text[0];
  if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return std::wstring(1, c) + L":";
}

bool ValidLetter(std::wstring_view text) {
  if (text.empty()) return true;
  if (text.size() != 2 || text[1] != L':') return false;
  const wchar_t c = text[0];
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

}  // namespace

bool MachineDescription::IsUefi() const {
  return EqualsNoCase(firmware, L"UEFI");
}

const SimPartition* MachineDescription::PartitionOfLetter(std::wstring_view letter, const SimDisk** disk) const {
  if (letter.size() < 2) return nullptr;
  const std::wstring wanted = NormalLetter(letter.substr(0, 2));
  for (const SimDisk& d : disks) {
    for (const SimPartition& p : d.partitions) {
      if (!p.letter.empty() && p.letter == wanted) {
        if (disk) *disk = &d;
        return &p;
      }
    }
  }
  return nullptr;
}

const SimDisk* MachineDescription::DiskOfNumber(std::uint32_t number) const {
  for (const SimDisk& d : disks) {
    if (d.number == number) return &d;
  }
  return nullptr;
}

std::int32_t BusTypeOfName(std::wstring_view name) {
  struct Bus {
    const wchar_t* name;
    std::int32_t type;
  };
  static const Bus buses[] = {{L"SCSI", 1}, {L"ATAPI", 2}, {L"ATA", 3}, {L"USB", 7},      {L"RAID", 8},
                              {L"SAS", 10}, {L"SATA", 11}, {L"SD", 12}, {L"Virtual", 14}, {L"NVMe", 17}};
  for (const Bus& b : buses) {
    if (EqualsNoCase(name, b.name)) return b.type;
  }
  if (const auto n = ParseNumber(name); n && *n < 64) return static_cast<std::int32_t>(*n);
  return -1;
}

std::wstring KernelVersionOfRelease(std::wstring_view release) {
  struct Release {
    const wchar_t* name;
    const wchar_t* version;
  };
  static const Release releases[] = {
      {L"WinXP", L"5.1.2600.5512"},   {L"Win2003", L"5.2.3790.3959"}, {L"Vista", L"6.0.6002.18005"},
      {L"Win7", L"6.1.7601.17514"},   {L"Win8", L"6.2.9200.16384"},   {L"Win8.1", L"6.3.9600.17031"},
      {L"Win10", L"10.0.19041.3803"}, {L"Win11", L"10.0.22621.2861"},
  };
  for (const Release& r : releases) {
    if (EqualsNoCase(release, r.name)) return r.version;
  }
  return {};
}

std::optional<MachineDescription> ParseMachineDescription(std::wstring_view text, std::wstring& error) {
  const IniDocument ini = IniDocument::Parse(text);
  MachineDescription m;
  auto get = [&ini](std::wstring_view section, std::wstring_view key) { return ini.Get(section, key); };

  m.name = get(L"Machine", L"Name").value_or(L"");
  m.firmware = get(L"Machine", L"Firmware").value_or(L"");
  if (!EqualsNoCase(m.firmware, L"UEFI") && !EqualsNoCase(m.firmware, L"BIOS")) {
    error = L"[Machine] Firmware must be UEFI or BIOS";
    return std::nullopt;
  }
  m.osCaption = get(L"Machine", L"OsCaption");
  m.osVersion = get(L"Machine", L"OsVersion");
  m.board = get(L"Machine", L"Board");
  m.processor = get(L"Machine", L"Processor");
  m.graphics = get(L"Machine", L"Graphics");
  if (const auto memory = get(L"Machine", L"MemoryMB")) {
    m.memoryMB = ParseNumber(*memory);
    if (!m.memoryMB) {
      error = L"[Machine] MemoryMB is not a number";
      return std::nullopt;
    }
  }

  for (const std::wstring& section : ini.SectionNames()) {
    std::uint32_t number = 0;
    if (!SectionNumbers(section, L"Disk", number, nullptr)) continue;
    if (m.DiskOfNumber(number)) {
      error = L"disk " + std::to_wstring(number) + L" is described twice";
      return std::nullopt;
    }
    SimDisk d;
    d.number = number;
    d.busType = BusTypeOfName(get(section, L"Bus").value_or(L"SATA"));
    if (d.busType < 0) {
      error = L"[" + section + L"] unknown Bus";
      return std::nullopt;
    }
    d.style = get(section, L"Style").value_or(L"MBR");
    for (wchar_t& c : d.style) c = static_cast<wchar_t>(std::towupper(c));
    if (d.style != L"GPT" && d.style != L"MBR" && d.style != L"RAW") {
      error = L"[" + section + L"] Style must be GPT, MBR or RAW";
      return std::nullopt;
    }
    d.vendor = get(section, L"Vendor").value_or(L"");
    d.model = get(section, L"Model").value_or(L"");
    const auto size = ParseNumber(get(section, L"SizeMB").value_or(L""));
    if (!size || *size == 0) {
      error = L"[" + section + L"] needs SizeMB";
      return std::nullopt;
    }
    d.sizeMB = *size;
    d.removable = ParseFlag(get(section, L"Removable"));
    d.image = get(section, L"Image").value_or(L"");
    m.disks.push_back(std::move(d));
  }
  if (m.disks.empty()) {
    error = L"no [Disk N] section";
    return std::nullopt;
  }

  for (const std::wstring& section : ini.SectionNames()) {
    std::uint32_t diskNumber = 0, partNumber = 0;
    if (!SectionNumbers(section, L"Partition", diskNumber, &partNumber)) continue;
    auto disk = std::find_if(m.disks.begin(), m.disks.end(), [&](const SimDisk& d) { return d.number == diskNumber; });
    if (disk == m.disks.end()) {
      error = L"[" + section + L"] names a disk that is not described";
      return std::nullopt;
    }
    SimPartition p;
    p.number = partNumber;
    p.type = get(section, L"Type").value_or(disk->style == L"GPT" ? L"Basic" : L"0x07");
    p.active = ParseFlag(get(section, L"Active"));
    const auto size = ParseNumber(get(section, L"SizeMB").value_or(L""));
    if (!size || *size == 0) {
      error = L"[" + section + L"] needs SizeMB";
      return std::nullopt;
    }
    p.sizeMB = *size;
    p.freeMB = ParseNumber(get(section, L"FreeMB").value_or(L"0")).value_or(0);
    const std::wstring letter = get(section, L"Letter").value_or(L"");
    if (!ValidLetter(letter)) {
      error = L"[" + section + L"] Letter must look like D:";
      return std::nullopt;
    }
    p.letter = NormalLetter(letter);
    if (!p.letter.empty() && m.PartitionOfLetter(p.letter)) {
      error = L"letter " + p.letter + L" is given twice";
      return std::nullopt;
    }
    p.fileSystem = get(section, L"FileSystem").value_or(L"NTFS");
    p.label = get(section, L"Label").value_or(L"");
    p.installedOs = get(section, L"InstalledOs").value_or(L"");
    p.folder = get(section, L"Folder").value_or(L"");
    p.encryption = get(section, L"Encryption").value_or(L"");
    if (p.encryption != L"" && p.encryption != L"On" && p.encryption != L"Suspended") {
      error = L"[" + section + L"] Encryption must be On, Suspended or left out";
      return std::nullopt;
    }
    if (const auto start = get(section, L"StartMB")) p.startMB = ParseNumber(*start).value_or(0);
    disk->partitions.push_back(std::move(p));
  }

  for (SimDisk& d : m.disks) {
    std::sort(d.partitions.begin(), d.partitions.end(),
              [](const SimPartition& a, const SimPartition& b) { return a.number < b.number; });
    std::uint64_t next = 1;
    for (SimPartition& p : d.partitions) {
      if (p.startMB == 0) p.startMB = next;
      next = p.startMB + p.sizeMB;
      if (next > d.sizeMB) {
        error = L"partition " + std::to_wstring(d.number) + L"." + std::to_wstring(p.number) + L" ends beyond its disk";
        return std::nullopt;
      }
    }
  }
  return m;
}

}  // namespace brisane::sim
