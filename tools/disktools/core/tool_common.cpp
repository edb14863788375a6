#include "tool_common.h"

#include <cctype>
#include <cstdlib>

#include "mbr.h"

namespace brisane::disktools {

ToolArgs ParseToolArgs(const std::vector<std::string>& args) {
  ToolArgs out;
  for (const std::string& a : args) {
    std::size_t end = 1;
    while (end < a.size() && std::isalpha(static_cast<unsigned char>(a[end]))) ++end;
    const bool option = a.size() > 1 && a[0] == '/' && end > 1 && (end == a.size() || a[end] == ':' || a[end] == '=');
    if (!option) {
      out.positional.push_back(a);
      continue;
    }
    std::string name = a.substr(1, end - 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.options[name] = end < a.size() ? a.substr(end + 1) : std::string();
  }
  return out;
}

bool ParseNumber(const std::string& text, std::uint32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  value = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

void DotProgress::Update(std::uint64_t done, std::uint64_t total) {
  const int want = total == 0 ? 20 : static_cast<int>(done * 20 / total);
  if (want > shown_) {
    WriteOut(std::string(static_cast<std::size_t>(want - shown_), '.'));
    shown_ = want;
  }
}

void DotProgress::Finish() {
  Update(1, 1);
  WriteOut("\n");
}

std::unique_ptr<BlockDevice> OpenPartition(BlockDevice& disk, std::uint32_t number, std::string& error) {
  Mbr mbr;
  if (!ReadMbr(disk, mbr)) {
    error = disk.LastError();
    return nullptr;
  }
  if (number < 1 || number > 4 || !mbr.entries[number - 1].Used()) {
    error = "the disk has no partition " + std::to_string(number);
    return nullptr;
  }
  const MbrEntry& e = mbr.entries[number - 1];
  if (std::uint64_t{e.first} + e.sectors > disk.SectorCount()) {
    error = "partition " + std::to_string(number) + " reaches past the end of the disk";
    return nullptr;
  }
  return std::make_unique<RegionDevice>(disk, e.first, e.sectors);
}

}  // namespace brisane::disktools
