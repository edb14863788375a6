#include "boot_code.h"

#include <cstring>

#include "bytes.h"
#include "mbr.h"

namespace brisane::disktools {

bool InstallMbrCode(BlockDevice& disk, const std::vector<std::uint8_t>& code, std::string& error) {
  if (code.empty() || code.size() > kMbrCodeSize) {
    error = "MBR boot code must be 1 to 440 bytes, not " + std::to_string(code.size());
    return false;
  }
  std::uint8_t sector[kSectorSize];
  if (!disk.Read(0, 1, sector)) {
    error = disk.LastError();
    return false;
  }
  std::memcpy(sector, code.data(), code.size());
  sector[510] = 0x55;
  sector[511] = 0xAA;
  if (!disk.Write(0, 1, sector) || !disk.Flush()) {
    error = disk.LastError();
    return false;
  }
  return true;
}

bool InstallVolumeBootCode(BlockDevice& volume, const std::vector<std::uint8_t>& bootSector, std::string& error) {
  if (bootSector.size() != kSectorSize || bootSector[510] != 0x55 || bootSector[511] != 0xAA) {
    error = "a boot sector must be 512 bytes ending in 55 AA";
    return false;
  }
  std::uint8_t sector[kSectorSize];
  if (!volume.Read(0, 1, sector)) {
    error = volume.LastError();
    return false;
  }
  if (Le16(sector + 11) != kSectorSize || sector[510] != 0x55 || sector[511] != 0xAA) {
    error = "the partition holds no FAT boot sector";
    return false;
  }
  const bool fat32 = Le16(sector + 22) == 0;  // FAT32 keeps its FAT size in the extended BPB
  const std::size_t bpbEnd = fat32 ? 90 : 62;
  // The new code must jump past the BPB it is given.
  const std::size_t target = bootSector[0] == 0xEB ? 2u + bootSector[1] : 0;
  if (target < bpbEnd) {
    error = "the boot code does not start with a short jump past the BPB";
    return false;
  }
  std::uint8_t merged[kSectorSize];
  std::memcpy(merged, bootSector.data(), kSectorSize);
  std::memcpy(merged + 3, sector + 3, bpbEnd - 3);
  bool ok = volume.Write(0, 1, merged);
  if (ok && fat32) {
    const std::uint16_t backup = Le16(sector + 50);
    if (backup != 0 && backup != 0xFFFF) ok = volume.Write(backup, 1, merged);
  }
  ok = ok && volume.Flush();
  if (!ok) error = volume.LastError();
  return ok;
}

}  // namespace brisane::disktools
