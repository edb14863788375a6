#include "volume_target.h"

#include <cctype>

#include "bytes.h"
#include "disk_access.h"
#include "tool_common.h"

namespace brisane::disktools {
namespace {

bool IsDriveRoot(const std::string& text) {
  return (text.size() == 2 || (text.size() == 3 && (text[2] == '\\' || text[2] == '/'))) && text[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(text[0]));
}

bool OpenOnDisk(std::uint32_t diskNumber, std::uint32_t partition, bool writable, bool allowFixed, VolumeTarget& target,
                std::string& error, bool& refused) {
  target.disk = OpenToolDisk(DiskRequest{diskNumber, writable, allowFixed}, error, refused);
  if (!target.disk) return false;
  target.volume = OpenPartition(*target.disk, partition, error);
  return target.volume != nullptr;
}

}  // namespace

bool OpenVolumeTarget(const std::string& text, bool writable, bool allowFixed, bool needDevice, VolumeTarget& target,
                      std::string& error, bool& refused) {
  refused = false;
  target = VolumeTarget{};
  if (text.rfind("disk:", 0) == 0) {
    const auto colon = text.find(':', 5);
    std::uint32_t disk = 0, partition = 0;
    if (colon == std::string::npos || !ParseNumber(text.substr(5, colon - 5), disk) ||
        !ParseNumber(text.substr(colon + 1), partition)) {
      error = "expected disk:<disk from 0>:<partition from 1>, not " + text;
      return false;
    }
    return OpenOnDisk(disk, partition, writable, allowFixed, target, error, refused);
  }
  std::uint32_t disk = 0, partition = 0;
  if (IsDriveRoot(text) && MappedVolumeOfRoot(text, disk, partition))
    return OpenOnDisk(disk, partition, writable, allowFixed, target, error, refused);
  if (needDevice) {
    target.volume = OpenPlatformVolume(text, writable, allowFixed, error, refused);
    return target.volume != nullptr;
  }
  target.folder = text;
  return true;
}

}  // namespace brisane::disktools
