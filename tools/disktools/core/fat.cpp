#include "fat.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"

namespace brisane::disktools {
namespace {

constexpr std::uint32_t kMinFat16Clusters = 4085;
constexpr std::uint32_t kMinFat32Clusters = 65525;
constexpr std::uint8_t kAttrReadOnly = 0x01, kAttrVolume = 0x08, kAttrFolder = 0x10, kAttrArchive = 0x20;
constexpr std::uint8_t kAttrLongName = 0x0F;
// A boot sector that is not meant to start anything: ask the firmware for the next device.
constexpr std::uint8_t kNoBootCode[] = {0xCD, 0x18, 0xF4, 0xEB, 0xFD};

struct Geometry {
  FatType type;
  std::uint32_t spc, reserved, rootEntries, fatSectors, clusters;
};

std::uint32_t FatBytes(FatType type, std::uint32_t clusters) {
  const std::uint64_t entries = std::uint64_t{clusters} + 2;
  switch (type) {
    case FatType::Fat12:
      return static_cast<std::uint32_t>((entries * 3 + 1) / 2);
    case FatType::Fat16:
      return static_cast<std::uint32_t>(entries * 2);
    default:
      return static_cast<std::uint32_t>(entries * 4);
  }
}

Geometry Compute(FatType type, std::uint32_t total, std::uint32_t spc) {
  Geometry g{type, spc, type == FatType::Fat32 ? 32u : 1u, 0, 1, 0};
  if (type != FatType::Fat32) g.rootEntries = total <= 8192 ? 224 : 512;
  const std::uint32_t rootSectors = g.rootEntries * 32 / kSectorSize;
  for (;;) {
    const std::int64_t data = std::int64_t{total} - g.reserved - 2 * std::int64_t{g.fatSectors} - rootSectors;
    g.clusters = data > 0 ? static_cast<std::uint32_t>(data / spc) : 0;
    const std::uint32_t need = (FatBytes(type, g.clusters) + kSectorSize - 1) / kSectorSize;
    if (need <= g.fatSectors) break;
    g.fatSectors = need;
  }
  return g;
}

bool ChooseGeometry(std::uint32_t total, Geometry& g) {
  std::uint32_t spc = total <= 532480     ? 1
                      : total <= 16777216 ? 8
                      : total <= 33554432 ? 16
                      : total <= 67108864 ? 32
                                          : 64;
  g = Compute(FatType::Fat32, total, spc);
  if (g.clusters >= kMinFat32Clusters) return true;
  for (spc = 1; spc <= 64; spc *= 2) {
    g = Compute(FatType::Fat16, total, spc);
    if (g.clusters >= kMinFat16Clusters && g.clusters < kMinFat32Clusters) return true;
    if (g.clusters < kMinFat16Clusters) break;
  }
  for (spc = 1; spc <= 64; spc *= 2) {
    g = Compute(FatType::Fat12, total, spc);
    if (g.clusters >= 16 && g.clusters < kMinFat16Clusters) return true;
  }
  return false;
}

bool ValidShortChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// "NAME    EXT" from "name.ext" when the name is a plain upper-case 8.3 name, else empty.
std::string ExactShortName(const std::string& name) {
  if (name == "." || name == "..") return "";
  const auto dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != std::string::npos && ext.empty())) return "";
  for (char c : base + ext)
    if (!ValidShortChar(static_cast<unsigned char>(c))) return "";
  std::string out = base + std::string(8 - base.size(), ' ') + ext + std::string(3 - ext.size(), ' ');
  return out;
}

std::string ShortDisplay(const std::uint8_t* e) {
  std::string base(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e + 8), 3);
  base.erase(base.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  if (!base.empty() && base[0] == 0x05) base[0] = static_cast<char>(0xE5);
  return ext.empty() ? base : base + "." + ext;
}

std::uint8_t ShortChecksum(const std::uint8_t* name11) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    AppendUtf8(out, cp);
  }
  return out;
}

constexpr int kLfnOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

bool ValidLongName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (unsigned char c : name)
    if (c < 0x20 || std::strchr("\"*/:<>?\\|", c) != nullptr) return false;
  return name.back() != '.' && name.back() != ' ';
}

}  // namespace

bool NormaliseLabel(const std::string& label, std::string& stored) {
  if (label.size() > 11) return false;
  stored.clear();
  for (char c : label) {
    const char u = Upper(c);
    if (u != ' ' && !ValidShortChar(static_cast<unsigned char>(u))) return false;
    stored += u;
  }
  stored.resize(11, ' ');
  return true;
}

bool FormatFat(BlockDevice& volume, const FatFormatOptions& options, std::string& error) {
  std::string label;
  if (!NormaliseLabel(options.label, label)) {
    error = "the volume label \"" + options.label + "\" is not a valid FAT label";
    return false;
  }
  const std::uint32_t total = static_cast<std::uint32_t>(std::min<std::uint64_t>(volume.SectorCount(), 0xFFFFFFFFull));
  Geometry g{};
  if (!ChooseGeometry(total, g)) {
    error = "the partition is too small for a FAT file system";
    return false;
  }
  const bool fat32 = g.type == FatType::Fat32;
  std::uint8_t boot[kSectorSize]{};
  boot[0] = 0xEB;
  boot[1] = fat32 ? 0x58 : 0x3C;
  boot[2] = 0x90;
  std::memcpy(boot + 3, "BRISANE ", 8);
  Put16(boot + 11, kSectorSize);
  boot[13] = static_cast<std::uint8_t>(g.spc);
  Put16(boot + 14, g.reserved);
  boot[16] = 2;
  Put16(boot + 17, g.rootEntries);
  if (!fat32 && total < 65536)
    Put16(boot + 19, total);
  else
    Put32(boot + 32, total);
  boot[21] = 0xF8;
  Put16(boot + 24, 63);
  Put16(boot + 26, 255);
  Put32(boot + 28, options.hiddenSectors);
  const std::string stored = options.label.empty() ? "NO NAME    " : label;
  std::uint8_t* ext = boot + (fat32 ? 64 : 36);
  if (fat32) {
    Put32(boot + 36, g.fatSectors);
    Put32(boot + 44, 2);  // root folder cluster
    Put16(boot + 48, 1);  // FSInfo sector
    Put16(boot + 50, 6);  // backup boot sector
  } else {
    Put16(boot + 22, g.fatSectors);
  }
  ext[0] = 0x80;
  ext[2] = 0x29;
  Put32(ext + 3, options.volumeId);
  std::memcpy(ext + 7, stored.data(), 11);
  std::memcpy(ext + 18, fat32 ? "FAT32   " : g.type == FatType::Fat16 ? "FAT16   " : "FAT12   ", 8);
  std::memcpy(boot + (fat32 ? 90 : 62), kNoBootCode, sizeof kNoBootCode);
  boot[510] = 0x55;
  boot[511] = 0xAA;

  // Zero the reserved sectors, both FATs and the root folder, in chunks.
  const std::uint32_t rootSectors = fat32 ? g.spc : g.rootEntries * 32 / kSectorSize;
  const std::uint64_t clearCount = std::uint64_t{g.reserved} + 2ull * g.fatSectors + rootSectors;
  std::vector<std::uint8_t> zeros(kSectorSize * 256, 0);
  for (std::uint64_t lba = 0; lba < clearCount;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(256, clearCount - lba));
    if (!volume.Write(lba, n, zeros.data())) {
      error = volume.LastError();
      return false;
    }
    lba += n;
  }
  bool ok = volume.Write(0, 1, boot);
  if (fat32) {
    std::uint8_t info[kSectorSize]{};
    Put32(info, 0x41615252);
    Put32(info + 484, 0x61417272);
    Put32(info + 488, g.clusters - 1);
    Put32(info + 492, 3);
    Put32(info + 508, 0xAA550000);
    ok = ok && volume.Write(1, 1, info) && volume.Write(6, 1, boot) && volume.Write(7, 1, info);
  }
  // First FAT sector of each copy: media and end marks, and the root folder's cluster on FAT32.
  std::uint8_t first[kSectorSize]{};
  if (fat32) {
    Put32(first, 0x0FFFFFF8);
    Put32(first + 4, 0x0FFFFFFF);
    Put32(first + 8, 0x0FFFFFFF);
  } else if (g.type == FatType::Fat16) {
    Put32(first, 0xFFFFFFF8);
  } else {
    first[0] = 0xF8;
    first[1] = 0xFF;
    first[2] = 0xFF;
  }
  ok = ok && volume.Write(g.reserved, 1, first) && volume.Write(g.reserved + g.fatSectors, 1, first);
  if (ok && !options.label.empty()) {
    std::uint8_t root[kSectorSize]{};
    std::memcpy(root, label.data(), 11);
    root[11] = kAttrVolume;
    Put16(root + 22, 0);
    Put16(root + 24, (44 << 9) | (1 << 5) | 1);
    ok = volume.Write(std::uint64_t{g.reserved} + 2ull * g.fatSectors, 1, root);
  }
  ok = ok && volume.Flush();
  if (!ok) error = volume.LastError();
  return ok;
}

bool FatVolume::Open(BlockDevice& volume, std::string& error) {
  dev_ = &volume;
  std::uint8_t b[kSectorSize];
  if (!volume.Read(0, 1, b)) {
    error = volume.LastError();
    return false;
  }
  if (Le16(b + 11) != kSectorSize || b[13] == 0 || Le16(b + 14) == 0 || b[16] == 0 || b[510] != 0x55 ||
      b[511] != 0xAA) {
    error = "the partition holds no FAT file system";
    return false;
  }
  spc_ = b[13];
  reserved_ = Le16(b + 14);
  fats_ = b[16];
  rootEntries_ = Le16(b + 17);
  const std::uint32_t total = Le16(b + 19) ? Le16(b + 19) : Le32(b + 32);
  fatSectors_ = Le16(b + 22) ? Le16(b + 22) : Le32(b + 36);
  const std::uint32_t rootSectors = (rootEntries_ * 32 + kSectorSize - 1) / kSectorSize;
  rootStart_ = reserved_ + std::uint64_t{fats_} * fatSectors_;
  dataStart_ = rootStart_ + rootSectors;
  if (dataStart_ >= total || total > volume.SectorCount()) {
    error = "the FAT boot sector describes more than the partition holds";
    return false;
  }
  clusters_ = static_cast<std::uint32_t>((total - dataStart_) / spc_);
  type_ = clusters_ < kMinFat16Clusters   ? FatType::Fat12
          : clusters_ < kMinFat32Clusters ? FatType::Fat16
                                          : FatType::Fat32;
  std::memcpy(bootLabel_, b + (type_ == FatType::Fat32 ? 71 : 43), 11);
  if (type_ == FatType::Fat32) {
    rootCluster_ = Le32(b + 44);
    fsInfoSector_ = Le16(b + 48);
  }
  if (FatBytes(type_, clusters_) > std::uint64_t{fatSectors_} * kSectorSize) {
    error = "the FAT is too small for the partition";
    return false;
  }
  std::vector<std::uint8_t> raw(std::size_t{fatSectors_} * kSectorSize);
  for (std::uint32_t done = 0; done < fatSectors_;) {
    const std::uint32_t n = std::min<std::uint32_t>(256, fatSectors_ - done);
    if (!volume.Read(reserved_ + done, n, raw.data() + std::size_t{done} * kSectorSize)) {
      error = volume.LastError();
      return false;
    }
    done += n;
  }
  fat_.assign(std::size_t{clusters_} + 2, 0);
  for (std::uint32_t i = 0; i < clusters_ + 2; ++i) {
    if (type_ == FatType::Fat32) {
      fat_[i] = Le32(raw.data() + 4 * std::size_t{i}) & 0x0FFFFFFF;
    } else if (type_ == FatType::Fat16) {
      fat_[i] = Le16(raw.data() + 2 * std::size_t{i});
    } else {
      const std::uint16_t v = Le16(raw.data() + i * 3 / 2);
      fat_[i] = (i & 1) ? v >> 4 : v & 0xFFF;
    }
  }
  return true;
}

bool FatVolume::IsEnd(std::uint32_t value) const {
  switch (type_) {
    case FatType::Fat12:
      return value >= 0xFF8;
    case FatType::Fat16:
      return value >= 0xFFF8;
    default:
      return value >= 0x0FFFFFF8;
  }
}

std::uint32_t FatVolume::EndMark() const {
  return type_ == FatType::Fat12 ? 0xFFF : type_ == FatType::Fat16 ? 0xFFFF : 0x0FFFFFFF;
}

std::uint64_t FatVolume::FreeBytes() const {
  std::uint64_t free = 0;
  for (std::uint32_t c = 2; c < clusters_ + 2; ++c)
    if (fat_[c] == 0) ++free;
  return free * spc_ * kSectorSize;
}

std::uint32_t FatVolume::Allocate(std::uint32_t previous) {
  for (std::uint32_t n = 0; n < clusters_; ++n) {
    const std::uint32_t c = 2 + (nextFree_ - 2 + n) % clusters_;
    if (fat_[c] != 0) continue;
    fat_[c] = EndMark();
    if (previous >= 2) fat_[previous] = c;
    nextFree_ = c + 1 < clusters_ + 2 ? c + 1 : 2;
    return c;
  }
  return 0;
}

void FatVolume::FreeChain(std::uint32_t cluster) {
  for (std::uint32_t guard = 0; cluster >= 2 && cluster < clusters_ + 2 && guard <= clusters_; ++guard) {
    const std::uint32_t next = fat_[cluster];
    fat_[cluster] = 0;
    if (IsEnd(next)) break;
    cluster = next;
  }
}

bool FatVolume::ZeroCluster(std::uint32_t cluster) {
  std::vector<std::uint8_t> zeros(std::size_t{spc_} * kSectorSize, 0);
  return dev_->Write(ClusterSector(cluster), spc_, zeros.data());
}

bool FatVolume::LoadDir(std::uint32_t cluster, DirData& dir) {
  dir = DirData{};
  dir.cluster = cluster;
  if (cluster == 0) {
    for (std::uint64_t s = rootStart_; s < dataStart_; ++s) dir.sectors.push_back(s);
  } else {
    for (std::uint32_t c = cluster, guard = 0; !IsEnd(c); c = fat_[c]) {
      if (c < 2 || c >= clusters_ + 2 || ++guard > clusters_) return false;
      for (std::uint32_t s = 0; s < spc_; ++s) dir.sectors.push_back(ClusterSector(c) + s);
    }
  }
  dir.bytes.resize(dir.sectors.size() * kSectorSize);
  for (std::size_t i = 0; i < dir.sectors.size(); ++i)
    if (!dev_->Read(dir.sectors[i], 1, dir.bytes.data() + i * kSectorSize)) return false;
  return true;
}

bool FatVolume::StoreDir(const DirData& dir) {
  for (std::size_t i = 0; i < dir.sectors.size(); ++i)
    if (!dev_->Write(dir.sectors[i], 1, dir.bytes.data() + i * kSectorSize)) return false;
  return true;
}

std::vector<FatVolume::Entry> FatVolume::Entries(const DirData& dir) const {
  std::vector<Entry> out;
  std::u16string lfn;
  std::size_t lfnStart = 0;
  int lfnSum = -1;
  for (std::size_t slot = 0; slot * 32 < dir.bytes.size(); ++slot) {
    const std::uint8_t* e = dir.bytes.data() + slot * 32;
    if (e[0] == 0x00) break;
    if (e[0] == 0xE5) {
      lfn.clear();
      lfnSum = -1;
      continue;
    }
    if ((e[11] & 0x3F) == kAttrLongName) {
      if (e[0] & 0x40) {
        lfn.clear();
        lfnStart = slot;
        lfnSum = e[13];
      }
      std::u16string part;
      for (int off : kLfnOffsets) {
        const char16_t ch = static_cast<char16_t>(Le16(e + off));
        if (ch == 0 || ch == 0xFFFF) break;
        part += ch;
      }
      lfn = part + lfn;
      continue;
    }
    Entry entry;
    entry.shortName = ShortDisplay(e);
    if (lfnSum >= 0 && ShortChecksum(e) == lfnSum) {
      entry.longName = Utf16ToUtf8(lfn);
      entry.firstSlot = lfnStart;
    } else {
      entry.firstSlot = slot;
    }
    entry.slot = slot;
    entry.attr = e[11];
    entry.cluster = type_ == FatType::Fat32 ? (std::uint32_t{Le16(e + 20)} << 16 | Le16(e + 26)) : Le16(e + 26);
    entry.size = Le32(e + 28);
    lfn.clear();
    lfnSum = -1;
    out.push_back(entry);
  }
  return out;
}

bool FatVolume::Find(const DirData& dir, const std::string& name, Entry& found) const {
  for (const Entry& e : Entries(dir)) {
    if (e.attr & kAttrVolume) continue;
    if (SameName(e.longName, name) || SameName(e.shortName, name)) {
      found = e;
      return true;
    }
  }
  return false;
}

std::string FatVolume::Label() {
  DirData root;
  if (LoadDir(type_ == FatType::Fat32 ? rootCluster_ : 0, root)) {
    for (std::size_t slot = 0; slot * 32 < root.bytes.size(); ++slot) {
      const std::uint8_t* e = root.bytes.data() + slot * 32;
      if (e[0] == 0) break;
      if (e[0] != 0xE5 && (e[11] & 0x3F) == kAttrVolume) {
        std::string label(reinterpret_cast<const char*>(e), 11);
        return label.erase(label.find_last_not_of(' ') + 1);
      }
    }
  }
  std::string label(reinterpret_cast<const char*>(bootLabel_), 11);
  label.erase(label.find_last_not_of(' ') + 1);
  return label == "NO NAME" ? "" : label;
}

bool FatVolume::Resolve(const std::string& folder, bool create, std::uint32_t& cluster, std::string& error) {
  cluster = type_ == FatType::Fat32 ? rootCluster_ : 0;
  for (const std::string& part : SplitPath(folder)) {
    DirData dir;
    if (!LoadDir(cluster, dir)) {
      error = "cannot read a folder of the file system";
      return false;
    }
    Entry e;
    if (Find(dir, part, e)) {
      if (!(e.attr & kAttrFolder)) {
        error = part + " is a file, not a folder";
        return false;
      }
      cluster = e.cluster;
      if (cluster == 0) cluster = type_ == FatType::Fat32 ? rootCluster_ : 0;
      continue;
    }
    if (!create) {
      error = "no folder " + folder;
      return false;
    }
    const std::uint32_t fresh = Allocate(0);
    if (fresh == 0) {
      error = "the partition is full";
      return false;
    }
    std::vector<std::uint8_t> first(std::size_t{spc_} * kSectorSize, 0);
    const std::uint32_t parentRef = (cluster == rootCluster_ && type_ == FatType::Fat32) ? 0 : cluster;
    for (int i = 0; i < 2; ++i) {
      std::uint8_t* d = first.data() + 32 * i;
      std::memset(d, ' ', 11);
      d[0] = '.';
      if (i == 1) d[1] = '.';
      d[11] = kAttrFolder;
      const std::uint32_t ref = i == 0 ? fresh : parentRef;
      Put16(d + 20, ref >> 16);
      Put16(d + 26, ref & 0xFFFF);
      Put16(d + 22, time_);
      Put16(d + 24, date_);
      Put16(d + 16, date_);
      Put16(d + 18, date_);
      Put16(d + 14, time_);
    }
    if (!dev_->Write(ClusterSector(fresh), spc_, first.data()) || !AddEntry(dir, part, kAttrFolder, fresh, 0, error)) {
      if (error.empty()) error = dev_->LastError();
      return false;
    }
    cluster = fresh;
  }
  return true;
}

bool FatVolume::ExtendDir(DirData& dir, std::string& error) {
  if (dir.cluster == 0) {
    error = "the root folder is full";
    return false;
  }
  std::uint32_t last = dir.cluster;
  while (!IsEnd(fat_[last])) last = fat_[last];
  const std::uint32_t fresh = Allocate(last);
  if (fresh == 0 || !ZeroCluster(fresh)) {
    error = fresh == 0 ? "the partition is full" : dev_->LastError();
    return false;
  }
  for (std::uint32_t s = 0; s < spc_; ++s) dir.sectors.push_back(ClusterSector(fresh) + s);
  dir.bytes.resize(dir.sectors.size() * kSectorSize, 0);
  return true;
}

bool FatVolume::AddEntry(DirData& dir, const std::string& name, std::uint8_t attr, std::uint32_t cluster,
                         std::uint32_t size, std::string& error) {
  if (!ValidLongName(name)) {
    error = "\"" + name + "\" is not a valid file name";
    return false;
  }
  std::uint8_t shortName[11];
  std::string exact = ExactShortName(name);
  std::u16string wide;
  std::size_t lfnCount = 0;
  if (!exact.empty()) {
    std::memcpy(shortName, exact.data(), 11);
  } else {
    if (!Utf8ToUtf16(name, wide)) {
      error = "\"" + name + "\" is not valid UTF-8";
      return false;
    }
    lfnCount = (wide.size() + 12) / 13;
    // Basis name: the valid upper-case characters, then "~N" until it is unique.
    const auto dot = name.rfind('.');
    std::string base, ext;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char u = Upper(name[i]);
      if (!ValidShortChar(static_cast<unsigned char>(u))) continue;
      if (dot != std::string::npos && i > dot) {
        if (ext.size() < 3) ext += u;
      } else if (dot == std::string::npos || i < dot) {
        base += u;
      }
    }
    if (base.empty()) base = "FILE";
    const auto existing = Entries(dir);
    for (int n = 1;; ++n) {
      const std::string tail = "~" + std::to_string(n);
      std::string candidate = base.substr(0, 8 - tail.size()) + tail;
      candidate.resize(8, ' ');
      std::string extPadded = ext;
      extPadded.resize(3, ' ');
      const std::string display = ShortDisplay(reinterpret_cast<const std::uint8_t*>((candidate + extPadded).data()));
      bool taken = false;
      for (const Entry& e : existing) taken = taken || SameName(e.shortName, display);
      if (!taken) {
        std::memcpy(shortName, (candidate + extPadded).data(), 11);
        break;
      }
      if (n > 999999) {
        error = "too many similar names in one folder";
        return false;
      }
    }
  }
  const std::size_t need = lfnCount + 1;
  std::size_t start = 0, run = 0;
  for (std::size_t slot = 0;; ++slot) {
    if ((slot + 1) * 32 > dir.bytes.size() && !ExtendDir(dir, error)) return false;
    const std::uint8_t first = dir.bytes[slot * 32];
    if (first == 0x00 || first == 0xE5) {
      if (run++ == 0) start = slot;
      if (run == need) break;
    } else {
      run = 0;
    }
  }
  const std::uint8_t sum = ShortChecksum(shortName);
  for (std::size_t k = 0; k < lfnCount; ++k) {
    const std::size_t order = lfnCount - k;  // entries are stored last piece first
    std::uint8_t* e = dir.bytes.data() + (start + k) * 32;
    std::memset(e, 0, 32);
    e[0] = static_cast<std::uint8_t>(order | (k == 0 ? 0x40 : 0));
    e[11] = kAttrLongName;
    e[13] = sum;
    for (int i = 0; i < 13; ++i) {
      const std::size_t at = (order - 1) * 13 + i;
      const std::uint16_t ch = at < wide.size() ? wide[at] : at == wide.size() ? 0x0000 : 0xFFFF;
      Put16(e + kLfnOffsets[i], ch);
    }
  }
  std::uint8_t* e = dir.bytes.data() + (start + lfnCount) * 32;
  std::memset(e, 0, 32);
  std::memcpy(e, shortName, 11);
  e[11] = attr;
  Put16(e + 14, time_);
  Put16(e + 16, date_);
  Put16(e + 18, date_);
  Put16(e + 20, type_ == FatType::Fat32 ? cluster >> 16 : 0);
  Put16(e + 22, time_);
  Put16(e + 24, date_);
  Put16(e + 26, cluster & 0xFFFF);
  Put32(e + 28, size);
  if (!StoreDir(dir)) {
    error = dev_->LastError();
    return false;
  }
  return true;
}

bool FatVolume::List(const std::string& folder, std::vector<FatItem>& items, std::string& error) {
  std::uint32_t cluster = 0;
  DirData dir;
  if (!Resolve(folder, false, cluster, error)) return false;
  if (!LoadDir(cluster, dir)) {
    error = "cannot read the folder " + folder;
    return false;
  }
  items.clear();
  for (const Entry& e : Entries(dir)) {
    if ((e.attr & kAttrVolume) || e.shortName == "." || e.shortName == "..") continue;
    items.push_back({e.longName.empty() ? e.shortName : e.longName, (e.attr & kAttrFolder) != 0, e.size});
  }
  return true;
}

bool FatVolume::ReadFile(const std::string& path, std::vector<std::uint8_t>& data, std::string& error) {
  auto parts = SplitPath(path);
  if (parts.empty()) {
    error = "no file name";
    return false;
  }
  const std::string name = parts.back();
  parts.pop_back();
  std::string folder;
  for (const auto& p : parts) folder += p + "/";
  std::uint32_t cluster = 0;
  DirData dir;
  Entry e;
  if (!Resolve(folder, false, cluster, error)) return false;
  if (!LoadDir(cluster, dir) || !Find(dir, name, e) || (e.attr & kAttrFolder)) {
    error = "no file " + path;
    return false;
  }
  data.assign(e.size, 0);
  std::vector<std::uint8_t> buffer(std::size_t{spc_} * kSectorSize);
  std::uint64_t done = 0;
  for (std::uint32_t c = e.cluster; done < e.size; c = fat_[c]) {
    if (c < 2 || c >= clusters_ + 2 || !dev_->Read(ClusterSector(c), spc_, buffer.data())) {
      error = "the file " + path + " is damaged";
      return false;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), e.size - done));
    std::memcpy(data.data() + done, buffer.data(), n);
    done += n;
  }
  return true;
}

bool FatVolume::MakeFolders(const std::string& folder, std::string& error) {
  std::uint32_t cluster = 0;
  return Resolve(folder, true, cluster, error);
}

bool FatVolume::WriteFile(const std::string& path, std::uint64_t size,
                          const std::function<bool(std::uint8_t*, std::size_t)>& source, std::string& error,
                          const std::function<void(std::uint64_t)>& progress) {
  if (size > 0xFFFFFFFFull) {
    error = path + " is larger than a FAT file can be (4 GB)";
    return false;
  }
  auto parts = SplitPath(path);
  if (parts.empty()) {
    error = "no file name";
    return false;
  }
  const std::string name = parts.back();
  parts.pop_back();
  std::string folder;
  for (const auto& p : parts) folder += p + "/";
  std::uint32_t dirCluster = 0;
  if (!Resolve(folder, true, dirCluster, error)) return false;
  DirData dir;
  if (!LoadDir(dirCluster, dir)) {
    error = "cannot read the folder of " + path;
    return false;
  }
  Entry old;
  if (Find(dir, name, old)) {
    if (old.attr & kAttrFolder) {
      error = path + " is a folder";
      return false;
    }
    FreeChain(old.cluster);
    for (std::size_t s = old.firstSlot; s <= old.slot; ++s) dir.bytes[s * 32] = 0xE5;
  }
  const std::uint64_t clusterBytes = std::uint64_t{spc_} * kSectorSize;
  if ((size + clusterBytes - 1) / clusterBytes * clusterBytes > FreeBytes()) {
    error = "not enough free space on the partition for " + path;
    return false;
  }
  std::vector<std::uint8_t> buffer(clusterBytes);
  std::uint32_t first = 0, previous = 0;
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(clusterBytes, size - done));
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(n), buffer.end(), 0);
    if (!source(buffer.data(), n)) {
      error = "cannot read the source of " + path;
      return false;
    }
    const std::uint32_t c = Allocate(previous);
    if (c == 0) {
      error = "the partition is full";
      return false;
    }
    if (first == 0) first = c;
    if (!dev_->Write(ClusterSector(c), spc_, buffer.data())) {
      error = dev_->LastError();
      return false;
    }
    previous = c;
    done += n;
    if (progress) progress(done);
  }
  return AddEntry(dir, name, kAttrArchive, first, static_cast<std::uint32_t>(size), error);
}

bool FatVolume::WriteFile(const std::string& path, const std::vector<std::uint8_t>& data, std::string& error) {
  std::size_t at = 0;
  return WriteFile(
      path, data.size(),
      [&](std::uint8_t* out, std::size_t n) {
        std::memcpy(out, data.data() + at, n);
        at += n;
        return true;
      },
      error);
}

bool FatVolume::Flush(std::string& error) {
  std::vector<std::uint8_t> raw(std::size_t{fatSectors_} * kSectorSize, 0);
  for (std::uint32_t i = 0; i < clusters_ + 2; ++i) {
    const std::uint32_t v = fat_[i];
    if (type_ == FatType::Fat32) {
      Put32(raw.data() + 4 * std::size_t{i}, v);
    } else if (type_ == FatType::Fat16) {
      Put16(raw.data() + 2 * std::size_t{i}, v);
    } else {
      std::uint8_t* p = raw.data() + i * 3 / 2;
      if (i & 1) {
        p[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | (v << 4 & 0xF0));
        p[1] = static_cast<std::uint8_t>(v >> 4);
      } else {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | (v >> 8 & 0x0F));
      }
    }
  }
  if (type_ == FatType::Fat32) Put32(raw.data(), fat_[0] | 0x0F000000);  // keep the reserved high bits of FAT[0]
  for (std::uint32_t copy = 0; copy < fats_; ++copy) {
    const std::uint64_t base = reserved_ + std::uint64_t{copy} * fatSectors_;
    for (std::uint32_t done = 0; done < fatSectors_;) {
      const std::uint32_t n = std::min<std::uint32_t>(256, fatSectors_ - done);
      if (!dev_->Write(base + done, n, raw.data() + std::size_t{done} * kSectorSize)) {
        error = dev_->LastError();
        return false;
      }
      done += n;
    }
  }
  if (type_ == FatType::Fat32 && fsInfoSector_ != 0) {
    std::uint8_t info[kSectorSize];
    if (dev_->Read(fsInfoSector_, 1, info) && Le32(info) == 0x41615252) {
      Put32(info + 488, static_cast<std::uint32_t>(FreeBytes() / (std::uint64_t{spc_} * kSectorSize)));
      Put32(info + 492, nextFree_);
      if (!dev_->Write(fsInfoSector_, 1, info)) {
        error = dev_->LastError();
        return false;
      }
    }
  }
  if (!dev_->Flush()) {
    error = dev_->LastError();
    return false;
  }
  return true;
}

}  // namespace brisane::disktools
