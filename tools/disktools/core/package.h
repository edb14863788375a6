// The package format of the environment packages and deployed package folders: one file
// holding a tree of files, each with its MD5, so that unpacking can prove what it wrote.
//
//   "BRPKG\r\n\x1a"        8 bytes
//   u32 entry count        little-endian, like every number here
//   entries:  u16 path length, path (UTF-8, '/' between names), u8 kind (0 file, 1 folder),
//             u64 size, 16-byte MD5 of the content (zero for folders)
//   the contents of the files, in entry order, back to back
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "util/md5.h"

namespace brisane::disktools {

struct PackageEntry {
  std::string path;
  bool folder = false;
  std::uint64_t size = 0;
  std::array<std::uint8_t, 16> md5{};
  std::uint64_t offset = 0;  // of the content in the package file
};

// A path is safe when it is relative, names no drive or device and never climbs out ("..").
bool IsSafePackagePath(const std::string& path);

// Packs every file and folder below `folder` under the prefix `root` ("" or "a/b").
bool PackFolder(const std::filesystem::path& folder, const std::string& root, const std::filesystem::path& output,
                std::string& error);

// Reads a package's files one after another; every file's MD5 is checked at its end.
class PackageReader {
 public:
  bool Open(const std::filesystem::path& package, std::string& error);
  const std::vector<PackageEntry>& Entries() const { return entries_; }
  std::uint64_t TotalBytes() const;
  bool Begin(const PackageEntry& entry);
  bool Read(std::uint8_t* out, std::size_t count);
  // False (with `error`) when the content read differs from the recorded digest.
  bool End(std::string& error);

 private:
  std::ifstream file_;
  std::vector<PackageEntry> entries_;
  const PackageEntry* current_ = nullptr;
  std::uint64_t read_ = 0;
  util::Md5 md5_;
};

// Unpacks into a folder of the local file system.
bool UnpackToFolder(const std::filesystem::path& package, const std::filesystem::path& folder, std::string& error,
                    const std::function<void(std::uint64_t, std::uint64_t)>& progress = {});

}  // namespace brisane::disktools
