// The words every page uses when a catalogue item could not be downloaded: the download
// page, the system image page and the USB page say the same failure the same way, naming
// the item by its title.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/online_file_info.h"

namespace brisane::catalogue {

// What a download that ran out of disk space needed and found; a figure of 0 (or none) is
// not known and left out of the words.
struct SpaceShortfall {
  std::uint64_t size = 0;                  // the item's size, as the engine learned it
  std::uint64_t fetched = 0;               // already in the partial file, which the engine resumes
  std::optional<std::uint64_t> freeBytes;  // free space on the download folder's disk
};

// The message for a failed fetch of `item` (null when none was being fetched) with the
// fetcher's code (kFetchCode* or the engine's error). `space` is read for the disk-full code only.
std::wstring FetchFailureText(const COnlinefileinfo* item, int code, const SpaceShortfall& space = {});

}  // namespace brisane::catalogue
