// A partition named on a tool's command line: "disk:N:P" (Windows disk N from 0, partition P
// from 1), a drive root the disk map places on a partition, or (Windows) a mounted volume's
// root. File-level work on a plain folder needs no device.
#pragma once

#include <memory>
#include <string>

#include "block_device.h"

namespace brisane::disktools {

struct VolumeTarget {
  std::unique_ptr<BlockDevice> disk;    // the whole disk when the target is on a disk
  std::unique_ptr<BlockDevice> volume;  // the partition's sectors, or null for a plain folder
  std::string folder;                   // the folder when `volume` is null
};

// `needDevice`: the work needs the partition's sectors (boot code), not just its files.
bool OpenVolumeTarget(const std::string& text, bool writable, bool allowFixed, bool needDevice, VolumeTarget& target,
                      std::string& error, bool& refused);

}  // namespace brisane::disktools
