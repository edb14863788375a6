// Copies a folder tree with the personal-data copy and prints the counts and the time taken
// (the process start excluded).
//   data_copy_bench.exe <source folder> <target folder>   ->   "<copied> <skipped> <failed> <ms> <status texts>"
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "backup/data_copy.h"

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) {
    std::fprintf(stderr, "usage: data_copy_bench <source> <target>\n");
    return 2;
  }
  unsigned long long texts = 0;
  DataCopyControl control;
  control.status = [&](const std::wstring&) { ++texts; };
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  CopyTally tally;
  CopyDataTree(argv[1], argv[2], DataOperation::kBackup, L"bench", false, control, tally);
  ::QueryPerformanceCounter(&end);
  const double ms =
      1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  std::printf("%llu %llu %llu %.1f %llu\n", static_cast<unsigned long long>(tally.Copied()),
              static_cast<unsigned long long>(tally.Skipped()), static_cast<unsigned long long>(tally.Failed()), ms,
              texts);
  return tally.Failed() ? 1 : 0;
}
