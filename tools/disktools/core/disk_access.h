// How the tools reach a disk by number. With the environment variable BRISANE_DISK_MAP set
// to a disk map file, numbers (and drive letters) lead to image files and nothing else;
// without it, Windows builds open \\.\PhysicalDriveN (win/physical_disk.cpp).
//
// Disk map lines (see docs/usb-tools.md):
//   <number> <removable|fixed> [system] <image file>     a disk; relative paths are taken
//                                                        from the map file's folder
//   letter <X:> <disk number> <partition from 1>         a drive letter on a mapped partition
//   # comment
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block_device.h"

namespace brisane::disktools {

inline constexpr const char* kDiskMapVariable = "BRISANE_DISK_MAP";

struct DiskFacts {
  bool removable = false;
  bool holdsSystem = false;  // holds the running system's partition (or its boot partition)
};

struct DiskRequest {
  std::uint32_t number = 0;  // as Windows numbers disks, from 0
  bool writable = false;
  bool allowFixed = false;  // the user said explicitly that a non-removable disk is meant
};

// Empty when the request may go ahead, else the reason it is refused. Writing to the disk
// holding the system is always refused; a non-removable disk only with allowFixed.
std::string RefusalFor(const DiskFacts& facts, const DiskRequest& request);

struct MappedDisk {
  std::uint32_t number = 0;
  DiskFacts facts;
  std::string image;
};
struct MappedLetter {
  char letter = 0;
  std::uint32_t disk = 0, partition = 0;
};
struct DiskMap {
  std::vector<MappedDisk> disks;
  std::vector<MappedLetter> letters;
};
bool ParseDiskMap(const std::string& text, const std::string& baseFolder, DiskMap& map, std::string& error);
// Reads the map named by BRISANE_DISK_MAP; nothing when the variable is not set.
std::optional<DiskMap> LoadDiskMapFromEnvironment(std::string& error, bool& failed);

// Opens a disk for a tool, refusing as RefusalFor says. Null with `error` on failure;
// `refused` tells a refusal from a failure.
std::unique_ptr<BlockDevice> OpenToolDisk(const DiskRequest& request, std::string& error, bool& refused);

// A volume named by its root ("E:\") on a mapped disk: the disk and the partition (from 1).
bool MappedVolumeOfRoot(const std::string& root, std::uint32_t& disk, std::uint32_t& partition);

// The platform's own disks (Windows: physical drives); the native build has none.
std::unique_ptr<BlockDevice> OpenPhysicalDisk(const DiskRequest& request, std::string& error, bool& refused);

}  // namespace brisane::disktools

namespace brisane::disktools {
// A mounted volume by its root ("E:\"), for boot-sector work (Windows: \\.\E:, locked and
// dismounted while open). The native build has none.
std::unique_ptr<BlockDevice> OpenPlatformVolume(const std::string& root, bool writable, bool allowFixed,
                                                std::string& error, bool& refused);
}  // namespace brisane::disktools
