#include "disk_access.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bytes.h"

namespace brisane::disktools {

std::string RefusalFor(const DiskFacts& facts, const DiskRequest& request) {
  if (!request.writable) return "";
  if (facts.holdsSystem)
    return "disk " + std::to_string(request.number) + " holds the running system; it is never written to";
  if (!facts.removable && !request.allowFixed)
    return "disk " + std::to_string(request.number) +
           " is not a removable disk; add /force to write to it all the same";
  return "";
}

bool ParseDiskMap(const std::string& text, const std::string& baseFolder, DiskMap& map, std::string& error) {
  map = DiskMap{};
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    const std::string where = "disk map line " + std::to_string(number) + ": ";
    if (first == "letter") {
      std::string letter;
      MappedLetter m;
      if (!(words >> letter >> m.disk >> m.partition) || letter.size() != 2 || letter[1] != ':' ||
          !std::isalpha(static_cast<unsigned char>(letter[0])) || m.partition < 1 || m.partition > 4) {
        error = where + "expected \"letter X: <disk> <partition>\"";
        return false;
      }
      m.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
      map.letters.push_back(m);
      continue;
    }
    MappedDisk disk;
    char* end = nullptr;
    const unsigned long n = std::strtoul(first.c_str(), &end, 10);
    if (*end != '\0' || n > 1000) {
      error = where + "expected a disk number";
      return false;
    }
    disk.number = static_cast<std::uint32_t>(n);
    std::string kind;
    words >> kind;
    if (kind != "removable" && kind != "fixed") {
      error = where + "expected removable or fixed after the disk number";
      return false;
    }
    disk.facts.removable = kind == "removable";
    std::string rest;
    std::getline(words, rest);
    rest.erase(0, rest.find_first_not_of(" \t"));
    if (rest.rfind("system", 0) == 0 && (rest.size() == 6 || rest[6] == ' ' || rest[6] == '\t')) {
      disk.facts.holdsSystem = true;
      rest.erase(0, 6);
      rest.erase(0, rest.find_first_not_of(" \t"));
    }
    rest.erase(rest.find_last_not_of(" \t") + 1);
    if (rest.empty()) {
      error = where + "no image file";
      return false;
    }
    const std::filesystem::path image = PathFromText(rest);
    // Windows forms (drive letter, leading backslash) count as absolute on every platform.
    const bool absolute =
        image.is_absolute() || rest[0] == '/' || rest[0] == '\\' || (rest.size() > 1 && rest[1] == ':');
    disk.image = absolute || baseFolder.empty() ? rest : PathText(PathFromText(baseFolder) / image);
    map.disks.push_back(disk);
  }
  return true;
}

std::optional<DiskMap> LoadDiskMapFromEnvironment(std::string& error, bool& failed) {
  failed = false;
  const char* name = std::getenv(kDiskMapVariable);
  if (name == nullptr || *name == '\0') return std::nullopt;
  std::ifstream in(PathFromText(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  DiskMap map;
  if (!in) {
    error = std::string("cannot read the disk map ") + name;
  } else if (ParseDiskMap(text.str(), PathText(PathFromText(name).parent_path()), map, error)) {
    return map;
  }
  failed = true;
  return std::nullopt;
}

std::unique_ptr<BlockDevice> OpenToolDisk(const DiskRequest& request, std::string& error, bool& refused) {
  refused = false;
  bool failed = false;
  const auto map = LoadDiskMapFromEnvironment(error, failed);
  if (failed) return nullptr;
  if (!map) return OpenPhysicalDisk(request, error, refused);
  for (const MappedDisk& disk : map->disks) {
    if (disk.number != request.number) continue;
    error = RefusalFor(disk.facts, request);
    refused = !error.empty();
    if (refused) return nullptr;
    return OpenImageFile(PathFromText(disk.image), request.writable, error);
  }
  error = "there is no disk " + std::to_string(request.number);
  return nullptr;
}

bool MappedVolumeOfRoot(const std::string& root, std::uint32_t& disk, std::uint32_t& partition) {
  if (root.size() < 2 || root[1] != ':' || root.size() > 3 || (root.size() == 3 && root[2] != '\\' && root[2] != '/'))
    return false;
  std::string error;
  bool failed = false;
  const auto map = LoadDiskMapFromEnvironment(error, failed);
  if (!map) return false;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
  for (const MappedLetter& m : map->letters) {
    if (m.letter != letter) continue;
    disk = m.disk;
    partition = m.partition;
    return true;
  }
  return false;
}

}  // namespace brisane::disktools
