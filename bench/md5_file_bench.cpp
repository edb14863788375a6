// Prints FileMd5Hex of a file and the time the digest took (the process start excluded).
//   md5_file_bench.exe <path>   ->   "<digest> <milliseconds>"
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "util/file_digest.h"

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) {
    std::fprintf(stderr, "usage: md5_file_bench <path>\n");
    return 2;
  }
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  const std::wstring digest = FileMd5Hex(argv[1]);
  ::QueryPerformanceCounter(&end);
  const double ms =
      1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  std::printf("%ls %.1f\n", digest.empty() ? L"-" : digest.c_str(), ms);
  return digest.empty() ? 1 : 0;
}
