// Native builds reach disks only through a disk map.
#include "disk_access.h"

namespace brisane::disktools {

std::unique_ptr<BlockDevice> OpenPhysicalDisk(const DiskRequest&, std::string& error, bool& refused) {
  refused = false;
  error = std::string("this build reaches disks only through a disk map; set ") + kDiskMapVariable;
  return nullptr;
}

std::unique_ptr<BlockDevice> OpenPlatformVolume(const std::string& root, bool, bool, std::string& error,
                                                bool& refused) {
  refused = false;
  error = "no volume " + root + " in the disk map";
  return nullptr;
}

}  // namespace brisane::disktools

#include <cstdio>

#include "tool_common.h"

namespace brisane::disktools {

void WriteOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void WriteErr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace brisane::disktools
