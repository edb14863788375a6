// syslinux's mbr.bin (MIT licence, Debian's syslinux-common), turned into bytes at build time
// (mbr_code.cpp.in): 440 bytes that start the active partition's boot sector.
#pragma once

#include <cstdint>

namespace brisane::disktools {
extern const std::uint8_t kSyslinuxMbr[440];
}
