// A small reader of a ZIP archive held in memory: stored and deflated entries (zlib).
// Opening checks the whole central directory and every local header against the buffer,
// so a malformed archive is refused up front and later reads stay inside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brisane::resources {

// One entry as the reader reports it. Times are Windows file times (100 ns since 1601).
struct ZipEntryRecord {
  int index = 0;
  wchar_t name[260] = {};        // up to 259 characters, '/' separators as stored
  std::uint32_t attributes = 0;  // Windows file attributes; 0x10 = directory
  std::uint64_t accessTime = 0;
  std::uint64_t creationTime = 0;
  std::uint64_t modificationTime = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
};

// Results of Unzip.
enum ZipResult : unsigned {
  kZipOk = 0,
  kZipMore = 0x600,         // the buffer was filled and more data followed
  kZipCorrupt = 0x700,      // the entry's data is damaged (bad deflate stream, CRC mismatch)
  kZipUnsupported = 0x800,  // a compression method or encryption the reader does not handle
  kZipArgs = 0x10000,       // bad index or buffer
};

inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;

class ZipArchive {
 public:
  // Parses the archive in `data` (not copied: it must outlive the reader). Null when the
  // buffer is not a well-formed single-disk ZIP archive.
  static std::unique_ptr<ZipArchive> Open(const std::uint8_t* data, std::size_t length);

  int Count() const { return static_cast<int>(entries_.size()); }
  // Index -1 reports the number of entries in out->index.
  bool GetEntry(int index, ZipEntryRecord* out) const;
  // True when Unzip can unpack the entry (stored or deflated, not encrypted). Its declared
  // size is then one the archive can hold, so a buffer of that size may be allocated.
  bool CanUnzip(int index) const;
  // Unpacks an entry into `dst` (capacity bytes); see ZipResult. kZipOk only when the whole
  // entry came out with its declared size and CRC; kZipMore when `capacity` is below the
  // declared size (those bytes are unchecked); data running past the declared size is
  // kZipCorrupt.
  unsigned Unzip(int index, void* dst, std::uint32_t capacity) const;

 private:
  struct Entry {
    std::wstring name;
    std::uint32_t attributes;
    std::uint64_t modificationTime;
    std::uint16_t method;
    std::uint16_t flags;
    std::uint32_t crc;
    std::uint32_t compressedSize;
    std::uint32_t uncompressedSize;
    std::size_t dataOffset;
  };
  ZipArchive(const std::uint8_t* data, std::size_t length) : data_(data), length_(length) {}
  bool Parse();

  const std::uint8_t* data_;
  std::size_t length_;
  std::vector<Entry> entries_;
};

}  // namespace brisane::resources
