// The figures the download page shows beside its progress bar: the speed line, and the
// totals of a finished run in place of the last file's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/online_file_info.h"

namespace brisane::catalogue {

// While data flows: the speed and the connections in use, "1.18MB/s（连接 3/4）". While none
// flows no connection is doing anything: "0 KB/s" alone.
std::wstring SpeedText(std::int64_t bytesPerSecond, int sources, int sources2);

struct RunTotals {
  std::uint64_t bytes = 0;  // all the files the run fetched and accepted
  int files = 0;
  std::wstring titles;  // their titles in queue order, joined by "、"
};

// The files of a run's queue that were downloaded and accepted (state 3); a skipped
// optional file or one found valid on disk does not count.
RunTotals TotalsOfRun(const std::vector<COnlinefileinfo*>& queue);

}  // namespace brisane::catalogue
