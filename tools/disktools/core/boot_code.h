// Boot code installation that keeps what the code lives beside: the partition table and disk
// signature of an MBR, the BPB of a FAT boot sector (and its FAT32 backup copy).
#pragma once

#include <string>
#include <vector>

#include "block_device.h"

namespace brisane::disktools {

// `code` is at most 440 bytes (syslinux's mbr.bin is exactly that); the rest of sector 0 stays.
bool InstallMbrCode(BlockDevice& disk, const std::vector<std::uint8_t>& code, std::string& error);

// `bootSector` is one 512-byte sector ending in 55 AA whose first bytes jump past the BPB.
// Bytes 0-2 and the code after the BPB come from it; the BPB (and FAT32's extended BPB) stays.
bool InstallVolumeBootCode(BlockDevice& volume, const std::vector<std::uint8_t>& bootSector, std::string& error);

}  // namespace brisane::disktools
