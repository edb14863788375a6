// The classic MBR: boot code, disk signature and four primary partition entries.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "block_device.h"

namespace brisane::disktools {

inline constexpr std::uint32_t kMbrCodeSize = 440;
inline constexpr std::uint32_t kAlignSectors = 2048;  // partitions start on 1 MiB boundaries
inline constexpr std::uint8_t kTypeFat32Lba = 0x0C;
inline constexpr std::uint8_t kTypeFat16 = 0x06;
inline constexpr std::uint8_t kActive = 0x80;

struct MbrEntry {
  std::uint8_t status = 0;
  std::uint8_t type = 0;
  std::uint32_t first = 0;    // first sector (LBA)
  std::uint32_t sectors = 0;  // 0: the entry is unused
  bool Used() const { return sectors != 0 && type != 0; }
};

struct Mbr {
  std::array<std::uint8_t, kMbrCodeSize> code{};
  std::uint32_t signature = 0;
  std::array<MbrEntry, 4> entries{};
};

// Reads sector 0. A sector without the 55 AA mark gives an empty table (its code is kept).
bool ReadMbr(BlockDevice& disk, Mbr& mbr);
void EncodeMbr(const Mbr& mbr, std::uint8_t (&sector)[kSectorSize]);
void DecodeMbr(const std::uint8_t (&sector)[kSectorSize], Mbr& mbr);
bool WriteMbr(BlockDevice& disk, const Mbr& mbr);

// Adds a primary partition of `sizeMB` megabytes (0: all of the largest free space) in the
// largest free space, at its start or its end. Returns the entry index, or -1 with `error`.
int AddPrimary(Mbr& mbr, std::uint64_t diskSectors, std::uint32_t sizeMB, bool atEnd, std::uint8_t type,
               std::string& error);
// Makes entry `index` the only active one; false when that entry is unused.
bool SetActive(Mbr& mbr, int index);

// "start,size,type,active" lines for reports.
std::string DescribeMbr(const Mbr& mbr);

}  // namespace brisane::disktools
