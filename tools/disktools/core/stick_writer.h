// Makes a stick from an image file. An ISO 9660 image becomes one active FAT32 partition over
// the whole disk holding the image's files, with MBR boot code and, when the image's BIOS boot
// image is a partition boot sector, that sector (keeping the BPB): the stick then starts on
// UEFI and BIOS machines. Any other file is written to the disk as it is (a raw disk image).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "block_device.h"

namespace brisane::disktools {

using ByteProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct StickWriteOptions {
  std::string label = "BRISANE";
  std::vector<std::uint8_t> mbrCode;  // at most 440 bytes
};

bool WriteImageToStick(BlockDevice& disk, const std::filesystem::path& image, const StickWriteOptions& options,
                       std::string& error, const ByteProgress& progress = {});
bool WriteRawImage(BlockDevice& disk, const std::filesystem::path& image, std::string& error,
                   const ByteProgress& progress = {});

}  // namespace brisane::disktools
