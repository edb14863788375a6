// Reads back an ISO 9660 image: its files (Joliet names where present) and the El Torito
// BIOS boot image, so a stick can be made from the image file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brisane::disktools {

struct IsoFile {
  std::string path;  // '/' between names
  bool folder = false;
  std::uint64_t offset = 0, size = 0;  // of the content in the image
};

struct IsoContents {
  std::vector<IsoFile> files;          // folders before what they hold
  std::vector<std::uint8_t> biosBoot;  // the BIOS entry's first 512 bytes, empty when none
};

// True when the file starts like an ISO 9660 image (CD001 at block 16).
bool IsIsoImage(const std::filesystem::path& image);
bool ReadIsoContents(const std::filesystem::path& image, IsoContents& contents, std::string& error);

}  // namespace brisane::disktools
