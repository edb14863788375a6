// Reader of 7z archives whose folders use the Copy or Deflate coder (headers plain or
// encoded with one of those). Portable: the extraction library wraps it in the 7-Zip
// archive interfaces. Anything else (LZMA, filters, encryption, multi-volume, damaged
// headers) is refused with a result code, never by reading outside the archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brisane::sevenzip {

// Random access to the archive's bytes.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads exactly `size` bytes at `offset`; false on any failure.
  virtual bool ReadAt(std::uint64_t offset, void* dst, std::size_t size) = 0;
  // True when ReadAt may be called from two threads at once (folders then decode in parallel).
  virtual bool ConcurrentReads() const { return false; }
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, void* dst, std::size_t size) override;
  bool ConcurrentReads() const override { return true; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

enum class OpenResult { kOk, kNotArchive, kUnsupported, kCorrupt };

struct Item {
  std::wstring path;  // as stored ('/' or '\\' separators)
  bool hasPath = false;
  bool isDir = false;
  bool hasStream = false;
  bool hasAttributes = false;
  std::uint32_t attributes = 0;
  bool hasModificationTime = false;
  std::uint64_t modificationTime = 0;  // Windows file time
  std::uint64_t size = 0;
  bool hasCrc = false;
  std::uint32_t crc = 0;
  int folder = -1;  // folder holding the item's data
};

// Results per item, as the 7-Zip extraction callbacks know them.
enum ItemResult : int { kItemOk = 0, kItemUnsupported = 1, kItemDataError = 2, kItemCrcError = 3 };

// Receives the items during Extract. A nonzero return aborts the extraction with that code.
class ExtractHandler {
 public:
  virtual ~ExtractHandler() = default;
  // `wanted` is false for items decoded only to reach a later one. Set *writeData when the
  // item's bytes should arrive through Write.
  virtual long StartItem(std::uint32_t index, bool wanted, bool* writeData) = 0;
  virtual long Write(const std::uint8_t* data, std::size_t size) = 0;
  virtual long EndItem(std::uint32_t index, bool wanted, ItemResult result) = 0;
  virtual void Progress(std::uint64_t unpackedDone) { (void)unpackedDone; }
};

class Archive {
 public:
  OpenResult Open(ByteSource& source);
  void Close();
  const std::vector<Item>& Items() const { return items_; }
  std::uint64_t TotalUnpackedSize() const;

  // Extracts the items flagged in `wanted` (null: all), in archive order. Returns 0, or the
  // first nonzero code a handler call returned.
  long Extract(const std::vector<bool>* wanted, ExtractHandler& handler);

  enum class Method { kCopy, kDeflate };
  struct Folder {
    Method method = Method::kCopy;
    std::uint64_t packOffset = 0;  // absolute offset of its packed stream
    std::uint64_t packSize = 0;
    std::uint64_t unpackSize = 0;
    bool hasCrc = false;
    std::uint32_t crc = 0;
    std::uint64_t numStreams = 1;
  };
  const std::vector<Folder>& Folders() const { return folders_; }
  struct StreamsInfo;  // parsing detail

 private:
  OpenResult ParseHeader(const std::vector<std::uint8_t>& header, int depth);

  ByteSource* source_ = nullptr;
  std::vector<Folder> folders_;
  std::vector<Item> items_;
};

}  // namespace brisane::sevenzip
