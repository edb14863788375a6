#include "mbr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bytes.h"

namespace brisane::disktools {
namespace {

constexpr std::size_t kTable = 446;

// Cylinder/head/sector of an LBA on the usual 255-head, 63-sector geometry; past cylinder
// 1023 the field holds the maximum, as every LBA-aware reader expects.
void PutChs(std::uint8_t* p, std::uint32_t lba) {
  const std::uint32_t cylinder = lba / (255 * 63);
  if (cylinder > 1023) {
    p[0] = 0xFE;
    p[1] = 0xFF;
    p[2] = 0xFF;
    return;
  }
  const std::uint32_t head = (lba / 63) % 255;
  const std::uint32_t sector = lba % 63 + 1;
  p[0] = static_cast<std::uint8_t>(head);
  p[1] = static_cast<std::uint8_t>(sector | ((cylinder >> 2) & 0xC0));
  p[2] = static_cast<std::uint8_t>(cylinder);
}

}  // namespace

void DecodeMbr(const std::uint8_t (&sector)[kSectorSize], Mbr& mbr) {
  mbr = Mbr{};
  std::memcpy(mbr.code.data(), sector, kMbrCodeSize);
  if (sector[510] != 0x55 || sector[511] != 0xAA) return;
  mbr.signature = Le32(sector + 440);
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* e = sector + kTable + 16 * i;
    mbr.entries[i].status = e[0];
    mbr.entries[i].type = e[4];
    mbr.entries[i].first = Le32(e + 8);
    mbr.entries[i].sectors = Le32(e + 12);
  }
}

void EncodeMbr(const Mbr& mbr, std::uint8_t (&sector)[kSectorSize]) {
  std::memset(sector, 0, kSectorSize);
  std::memcpy(sector, mbr.code.data(), kMbrCodeSize);
  Put32(sector + 440, mbr.signature);
  for (int i = 0; i < 4; ++i) {
    const MbrEntry& m = mbr.entries[i];
    if (!m.Used()) continue;
    std::uint8_t* e = sector + kTable + 16 * i;
    e[0] = m.status;
    PutChs(e + 1, m.first);
    e[4] = m.type;
    PutChs(e + 5, m.first + m.sectors - 1);
    Put32(e + 8, m.first);
    Put32(e + 12, m.sectors);
  }
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

bool ReadMbr(BlockDevice& disk, Mbr& mbr) {
  std::uint8_t sector[kSectorSize];
  if (!disk.Read(0, 1, sector)) return false;
  DecodeMbr(sector, mbr);
  return true;
}

bool WriteMbr(BlockDevice& disk, const Mbr& mbr) {
  std::uint8_t sector[kSectorSize];
  EncodeMbr(mbr, sector);
  return disk.WriteTable(sector);
}

int AddPrimary(Mbr& mbr, std::uint64_t diskSectors, std::uint32_t sizeMB, bool atEnd, std::uint8_t type,
               std::string& error) {
  int slot = -1;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> used;  // [first, end)
  for (int i = 0; i < 4; ++i) {
    if (mbr.entries[i].Used()) {
      used.emplace_back(mbr.entries[i].first, std::uint64_t{mbr.entries[i].first} + mbr.entries[i].sectors);
    } else if (slot < 0) {
      slot = i;
    }
  }
  if (slot < 0) {
    error = "the partition table has no free entry";
    return -1;
  }
  const std::uint64_t limit = std::min<std::uint64_t>(diskSectors, 0xFFFFFFFFull);
  std::sort(used.begin(), used.end());
  // Largest free space, with starts aligned up to 1 MiB.
  std::uint64_t bestFirst = 0, bestEnd = 0, cursor = kAlignSectors;
  auto consider = [&](std::uint64_t first, std::uint64_t end) {
    first = (first + kAlignSectors - 1) / kAlignSectors * kAlignSectors;
    if (end > first && end - first > bestEnd - bestFirst) {
      bestFirst = first;
      bestEnd = end;
    }
  };
  for (const auto& [first, end] : used) {
    consider(cursor, std::min(first, limit));
    cursor = std::max(cursor, end);
  }
  consider(cursor, limit);
  if (bestEnd <= bestFirst) {
    error = "the disk has no free space";
    return -1;
  }
  std::uint64_t want = std::uint64_t{sizeMB} * 2048;
  if (want == 0) want = bestEnd - bestFirst;
  if (want > bestEnd - bestFirst) {
    error = "the largest free space holds " + std::to_string((bestEnd - bestFirst) / 2048) + " MB, " +
            std::to_string(sizeMB) + " MB were asked for";
    return -1;
  }
  std::uint64_t first = bestFirst;
  if (atEnd) {
    first = (bestEnd - want) / kAlignSectors * kAlignSectors;
    if (first < bestFirst) first = bestFirst;
    want = std::min(want, bestEnd - first);
  }
  mbr.entries[slot] = MbrEntry{0, type, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(want)};
  return slot;
}

bool SetActive(Mbr& mbr, int index) {
  if (index < 0 || index > 3 || !mbr.entries[index].Used()) return false;
  for (auto& e : mbr.entries) e.status = 0;
  mbr.entries[index].status = kActive;
  return true;
}

std::string DescribeMbr(const Mbr& mbr) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const MbrEntry& e = mbr.entries[i];
    if (!e.Used()) continue;
    char line[160];
    std::snprintf(line, sizeof line, "partition %d: start %u, %u sectors (%u MB), type 0x%02X%s\n", i + 1, e.first,
                  e.sectors, e.sectors / 2048, e.type, e.status == kActive ? ", active" : "");
    out += line;
  }
  return out;
}

}  // namespace brisane::disktools
