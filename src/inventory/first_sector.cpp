// The classic MBR partition table of a disk's first sector.
#include "inventory/disk_manager.h"

namespace brisane::inventory {
namespace {

constexpr std::size_t kTableOffset = 446;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint32_t kNoStart = 0xFFFFFFFFu;

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Index (0..3) of the used entry with the smallest start (the earlier one on ties), or -1.
int FirstStartingEntry(const std::uint8_t (&sector)[kSectorSize], std::uint32_t& start) {
  start = kNoStart;
  int found = -1;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* entry = sector + kTableOffset + kEntrySize * static_cast<std::size_t>(i);
    if (Le32(entry + 12) == 0) continue;  // no sectors: unused
    const std::uint32_t lba = Le32(entry + 8);
    if (lba < start) {
      start = lba;
      found = i;
    }
  }
  return found;
}

}  // namespace

bool ReadFirstSector(StorageSystem& storage, std::uint32_t diskNumber, std::uint8_t (&sector)[kSectorSize]) {
  return storage.ReadFirstSector(diskNumber, sector);
}

bool FirstEntryStartsFirst(const std::uint8_t (&sector)[kSectorSize]) {
  std::uint32_t start = 0;
  return FirstStartingEntry(sector, start) == 0;
}

double FirstPartitionOffsetMB(const std::uint8_t (&sector)[kSectorSize]) {
  std::uint32_t start = 0;
  FirstStartingEntry(sector, start);
  return static_cast<double>(start) * 512.0 / 1024.0 / 1024.0;
}

}  // namespace brisane::inventory
