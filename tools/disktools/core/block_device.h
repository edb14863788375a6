// Sector-addressed storage the disk tools write to: a whole disk (an image file or, on
// Windows, a physical drive) or one partition of it. Offsets and counts are in 512-byte
// sectors, so every write to a physical drive is sector-aligned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brisane::disktools {

inline constexpr std::uint32_t kSectorSize = 512;

class BlockDevice {
 public:
  virtual ~BlockDevice() = default;
  virtual std::uint64_t SectorCount() const = 0;
  virtual bool Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) = 0;
  virtual bool Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* data) = 0;
  // Writes a new sector 0 (boot code and partition table). Physical disks take the table
  // through the system's layout control code so that the system knows it at once.
  virtual bool WriteTable(const std::uint8_t* sector) { return Write(0, 1, sector); }
  // Makes written sectors durable and tells the system the layout may have changed.
  virtual bool Flush() { return true; }
  // Words for the last failure (the system's error text where there is one).
  virtual std::string LastError() const { return error_; }

 protected:
  std::string error_;
};

// A window of `count` sectors from `first` of another device, addressed from 0.
class RegionDevice : public BlockDevice {
 public:
  RegionDevice(BlockDevice& base, std::uint64_t first, std::uint64_t count)
      : base_(base), first_(first), count_(count) {}
  std::uint64_t SectorCount() const override { return count_; }
  bool Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) override;
  bool Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* data) override;
  bool Flush() override { return base_.Flush(); }
  std::string LastError() const override { return error_.empty() ? base_.LastError() : error_; }

 private:
  bool InRange(std::uint64_t lba, std::uint32_t count);
  BlockDevice& base_;
  std::uint64_t first_;
  std::uint64_t count_;
};

// Sectors held in memory (tests, and the small FAT image inside an ISO).
class MemoryDevice : public BlockDevice {
 public:
  explicit MemoryDevice(std::uint64_t sectors) : bytes_(sectors * kSectorSize) {}
  std::uint64_t SectorCount() const override { return bytes_.size() / kSectorSize; }
  bool Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) override;
  bool Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* data) override;
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A raw image file as a disk. Its size must be a whole number of sectors. (Windows builds open
// it through the same handle code as physical drives, for the system's error texts.)
std::unique_ptr<BlockDevice> OpenImageFile(const std::filesystem::path& path, bool writable, std::string& error);

}  // namespace brisane::disktools
