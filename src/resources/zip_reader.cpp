#include "resources/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "resources/wide_text.h"

namespace brisane::resources {
namespace {

constexpr std::uint32_t kEndOfDirectorySig = 0x06054B50;
constexpr std::uint32_t kDirectoryEntrySig = 0x02014B50;
constexpr std::uint32_t kLocalHeaderSig = 0x04034B50;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
// Deflate cannot expand data by more than about 1032:1; larger claims are malformed.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// MS-DOS date and time (taken as UTC) to a Windows file time.
std::uint64_t DosTimeToFileTime(std::uint16_t date, std::uint16_t time) {
  const int year = 1980 + (date >> 9), month = (date >> 5) & 15, day = date & 31;
  const int hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
  if (month < 1 || month > 12 || day < 1) return 0;
  // Days from 1601-01-01 to the date (proleptic Gregorian).
  auto daysFromCivil = [](int y, int m, int d) {
    y -= m <= 2;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe;
  };
  const std::int64_t days = daysFromCivil(year, month, day) - daysFromCivil(1601, 1, 1);
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  return static_cast<std::uint64_t>(seconds) * 10000000ull;
}

// UTF-8 when the bytes are valid UTF-8 (flagged or plain ASCII); legacy code-page names
// otherwise keep one character per byte.
std::wstring DecodeName(const std::uint8_t* p, std::size_t n) {
  std::string_view raw(reinterpret_cast<const char*>(p), n);
  std::wstring name;
  if (Utf8ToWide(raw, name)) return name;
  name.clear();
  for (unsigned char c : raw) name.push_back(static_cast<wchar_t>(c));
  return name;
}

std::uint32_t AttributesOf(std::uint16_t madeBy, std::uint32_t external, const std::wstring& name) {
  const unsigned host = madeBy >> 8;
  std::uint32_t attrs = 0;
  if (host == 3) {  // Unix: the mode is in the high half
    const std::uint32_t mode = external >> 16;
    if ((mode & 0170000) == 0040000) attrs |= kFileAttributeDirectory;
    if (mode != 0 && (mode & 0200) == 0) attrs |= 0x01;  // read-only
    attrs |= external & 0x3F;                            // some writers keep DOS bits as well
  } else {
    attrs = external & 0xFFFF;
  }
  if (!name.empty() && (name.back() == L'/' || name.back() == L'\\')) attrs |= kFileAttributeDirectory;
  if (attrs == 0) attrs = 0x80;  // normal
  return attrs;
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::Open(const std::uint8_t* data, std::size_t length) {
  if (!data || length < kEndOfDirectorySize) return nullptr;
  std::unique_ptr<ZipArchive> zip(new ZipArchive(data, length));
  if (!zip->Parse()) return nullptr;
  return zip;
}

bool ZipArchive::Parse() {
  // The end record sits in the last 22 + 65535 bytes (its comment may follow it).
  std::size_t end = length_ - kEndOfDirectorySize + 1;
  const std::size_t lowest = length_ > kEndOfDirectorySize + 0xFFFF ? length_ - kEndOfDirectorySize - 0xFFFF : 0;
  const std::uint8_t* eocd = nullptr;
  while (end-- > lowest) {
    if (Le32(data_ + end) == kEndOfDirectorySig) {
      eocd = data_ + end;
      break;
    }
  }
  if (!eocd) return false;
  const std::size_t eocdPos = static_cast<std::size_t>(eocd - data_);
  const std::uint16_t disk = Le16(eocd + 4), cdDisk = Le16(eocd + 6);
  const std::uint16_t onDisk = Le16(eocd + 8), total = Le16(eocd + 10);
  const std::uint32_t cdSize = Le32(eocd + 12), cdOffset = Le32(eocd + 16);
  if (disk != 0 || cdDisk != 0 || onDisk != total) return false;                        // multi-disk archives
  if (total == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) return false;  // ZIP64
  if (cdOffset > eocdPos || cdSize > eocdPos - cdOffset) return false;
  if (static_cast<std::uint64_t>(total) * kDirectoryEntrySize > cdSize) return false;

  entries_.reserve(total);
  std::size_t pos = cdOffset;
  const std::size_t cdEnd = std::size_t(cdOffset) + cdSize;
  for (unsigned i = 0; i < total; ++i) {
    if (cdEnd - pos < kDirectoryEntrySize) return false;
    const std::uint8_t* h = data_ + pos;
    if (Le32(h) != kDirectoryEntrySig) return false;
    const std::uint16_t nameLen = Le16(h + 28), extraLen = Le16(h + 30), commentLen = Le16(h + 32);
    const std::size_t recordSize = kDirectoryEntrySize + nameLen + extraLen + commentLen;
    if (cdEnd - pos < recordSize) return false;
    Entry e;
    e.flags = Le16(h + 8);
    e.method = Le16(h + 10);
    e.crc = Le32(h + 16);
    e.compressedSize = Le32(h + 20);
    e.uncompressedSize = Le32(h + 24);
    const std::uint32_t localOffset = Le32(h + 42);
    if (e.compressedSize == 0xFFFFFFFF || e.uncompressedSize == 0xFFFFFFFF || localOffset == 0xFFFFFFFF) return false;
    e.name = DecodeName(h + kDirectoryEntrySize, nameLen);
    e.attributes = AttributesOf(Le16(h + 4), Le32(h + 38), e.name);
    e.modificationTime = DosTimeToFileTime(Le16(h + 14), Le16(h + 12));

    // The local header and the data behind it must lie before the central directory.
    if (localOffset > cdOffset || cdOffset - localOffset < kLocalHeaderSize) return false;
    const std::uint8_t* local = data_ + localOffset;
    if (Le32(local) != kLocalHeaderSig) return false;
    const std::size_t dataOffset = std::size_t(localOffset) + kLocalHeaderSize + Le16(local + 26) + Le16(local + 28);
    if (dataOffset > cdOffset || cdOffset - dataOffset < e.compressedSize) return false;
    e.dataOffset = dataOffset;
    if (e.method == kMethodStored && !(e.flags & kFlagEncrypted) && e.compressedSize != e.uncompressedSize) {
      return false;
    }
    if (e.method == kMethodDeflated && e.uncompressedSize > std::uint64_t(e.compressedSize) * kMaxDeflateRatio + 64) {
      return false;
    }
    entries_.push_back(std::move(e));
    pos += recordSize;
  }
  return true;
}

bool ZipArchive::GetEntry(int index, ZipEntryRecord* out) const {
  if (!out) return false;
  if (index == -1) {
    *out = ZipEntryRecord{};
    out->index = Count();
    return true;
  }
  if (index < 0 || index >= Count()) return false;
  const Entry& e = entries_[static_cast<std::size_t>(index)];
  *out = ZipEntryRecord{};
  out->index = index;
  const std::size_t n = std::min<std::size_t>(e.name.size(), 259);
  std::copy_n(e.name.data(), n, out->name);
  out->name[n] = L'\0';
  out->attributes = e.attributes;
  out->accessTime = out->creationTime = out->modificationTime = e.modificationTime;
  out->compressedSize = e.compressedSize;
  out->uncompressedSize = e.uncompressedSize;
  return true;
}

bool ZipArchive::CanUnzip(int index) const {
  if (index < 0 || index >= Count()) return false;
  const Entry& e = entries_[static_cast<std::size_t>(index)];
  return !(e.flags & kFlagEncrypted) && (e.method == kMethodStored || e.method == kMethodDeflated);
}

unsigned ZipArchive::Unzip(int index, void* dst, std::uint32_t capacity) const {
  if (index < 0 || index >= Count() || (!dst && capacity)) return kZipArgs;
  const Entry& e = entries_[static_cast<std::size_t>(index)];
  if (e.flags & kFlagEncrypted) return kZipUnsupported;
  const std::uint8_t* src = data_ + e.dataOffset;
  if (e.method == kMethodStored) {
    const std::uint32_t n = std::min(capacity, e.uncompressedSize);
    if (n) std::memcpy(dst, src, n);
    if (n < e.uncompressedSize) return kZipMore;
    return crc32(0, src, e.uncompressedSize) == e.crc ? kZipOk : kZipCorrupt;
  }
  if (e.method != kMethodDeflated) return kZipUnsupported;

  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return kZipCorrupt;
  zs.next_in = const_cast<Bytef*>(src);
  zs.avail_in = e.compressedSize;
  zs.next_out = static_cast<Bytef*>(dst);
  zs.avail_out = capacity;
  int rc = Z_OK;
  while (rc == Z_OK && zs.avail_out > 0) rc = inflate(&zs, Z_NO_FLUSH);
  const std::uint32_t produced = capacity - zs.avail_out;
  if (rc == Z_OK && zs.avail_out == 0) {
    // The buffer is full: does the stream hold more output?
    unsigned char probe;
    zs.next_out = &probe;
    zs.avail_out = 1;
    rc = inflate(&zs, Z_NO_FLUSH);
    inflateEnd(&zs);
    if (zs.avail_out == 0) return capacity < e.uncompressedSize ? kZipMore : kZipCorrupt;  // longer than declared
    if (rc != Z_STREAM_END) return kZipCorrupt;
  } else {
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return kZipCorrupt;
  }
  if (produced != e.uncompressedSize) return kZipCorrupt;
  return crc32(0, static_cast<const Bytef*>(dst), produced) == e.crc ? kZipOk : kZipCorrupt;
}

}  // namespace brisane::resources
