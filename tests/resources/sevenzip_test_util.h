// Shared by the 7z tests: makes archives with Debian's 7-Zip (7zz) from a folder tree.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace sztest {

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& data) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Runs `7zz a <switches> archive .` inside `folder`; returns the archive bytes (empty on failure).
inline std::vector<std::uint8_t> Make7z(const std::filesystem::path& folder, const std::string& switches) {
  static std::map<std::string, std::vector<std::uint8_t>> made;  // 7zz is slow: once per tree and switches
  const std::string key = folder.string() + "|" + switches;
  if (made.count(key)) return made[key];
  const auto archive = folder.parent_path() /
                       (folder.filename().string() + "-" + std::to_string(std::hash<std::string>{}(switches)) + ".7z");
  std::filesystem::remove(archive);
  const std::string cmd =
      "cd '" + folder.string() + "' && 7zz a -bd -bso0 -bsp0 " + switches + " '" + archive.string() + "' . >/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return made[key] = ReadFile(archive);
}

}  // namespace sztest
