// An ISO 9660 image with Joliet names and El Torito boot entries for BIOS (no emulation) and
// UEFI (a FAT image holding the folder EFI of the tree), from a folder of the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace brisane::disktools {

struct IsoOptions {
  std::string volumeLabel;   // Joliet keeps it as given; the ISO name is its upper-case form
  std::string biosBootFile;  // path inside the folder ('/'), empty: no BIOS entry
  bool efiBoot = true;       // a UEFI entry when the folder holds EFI/BOOT/BOOTX64.EFI
};

bool WriteIsoImage(const std::filesystem::path& folder, const IsoOptions& options, const std::filesystem::path& output,
                   std::string& error, const std::function<void(std::uint64_t, std::uint64_t)>& progress = {});

}  // namespace brisane::disktools
