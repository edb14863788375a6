#include "block_device.h"

#include "bytes.h"

#include <cstring>
#include <fstream>

namespace brisane::disktools {

bool RegionDevice::InRange(std::uint64_t lba, std::uint32_t count) {
  if (lba + count > count_ || lba + count < lba) {
    error_ = "access beyond the end of the partition";
    return false;
  }
  return true;
}

bool RegionDevice::Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) {
  return InRange(lba, count) && base_.Read(first_ + lba, count, out);
}

bool RegionDevice::Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* data) {
  return InRange(lba, count) && base_.Write(first_ + lba, count, data);
}

bool MemoryDevice::Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) {
  if ((lba + count) * kSectorSize > bytes_.size()) {
    error_ = "read beyond the end of the device";
    return false;
  }
  std::memcpy(out, bytes_.data() + lba * kSectorSize, std::size_t{count} * kSectorSize);
  return true;
}

bool MemoryDevice::Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* data) {
  if ((lba + count) * kSectorSize > bytes_.size()) {
    error_ = "write beyond the end of the device";
    return false;
  }
  std::memcpy(bytes_.data() + lba * kSectorSize, data, std::size_t{count} * kSectorSize);
  return true;
}

#ifndef _WIN32
namespace {

class ImageFileDevice : public BlockDevice {
 public:
  ImageFileDevice(std::fstream file, std::uint64_t sectors) : file_(std::move(file)), sectors_(sectors) {}
  std::uint64_t SectorCount() const override { return sectors_; }

  bool Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) override {
    if (lba + count > sectors_) return Fail("read beyond the end of the disk");
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(lba * kSectorSize));
    file_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(std::uint64_t{count} * kSectorSize));
    return file_ ? true : Fail("cannot read the disk image");
  }

  bool Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* data) override {
    if (lba + count > sectors_) return Fail("write beyond the end of the disk");
    file_.clear();
    file_.seekp(static_cast<std::streamoff>(lba * kSectorSize));
    file_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(std::uint64_t{count} * kSectorSize));
    return file_ ? true : Fail("cannot write the disk image");
  }

  bool Flush() override {
    file_.flush();
    return file_ ? true : Fail("cannot write the disk image");
  }

 private:
  bool Fail(const char* text) {
    error_ = text;
    return false;
  }
  std::fstream file_;
  std::uint64_t sectors_;
};

}  // namespace

std::unique_ptr<BlockDevice> OpenImageFile(const std::filesystem::path& path, bool writable, std::string& error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "cannot open the disk image " + PathText(path) + ": " + ec.message();
    return nullptr;
  }
  if (size % kSectorSize != 0 || size == 0) {
    error = "the disk image " + PathText(path) + " is not a whole number of sectors";
    return nullptr;
  }
  auto mode = std::ios::binary | std::ios::in;
  if (writable) mode |= std::ios::out;
  std::fstream file(path, mode);
  if (!file) {
    error = "cannot open the disk image " + PathText(path);
    return nullptr;
  }
  return std::make_unique<ImageFileDevice>(std::move(file), size / kSectorSize);
}

#endif

}  // namespace brisane::disktools
