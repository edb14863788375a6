// Benchmark driver for bench/extract.sh: times our 7z extraction inside the process (no
// process start-up in the figure).
//
//   p7zbench startup <folder>            the embedded tool package, as at start-up: decipher
//                                        the library and the package, write, extract, delete
//   p7zbench file <archive> <folder>     an archive file held in memory, extracted with the
//                                        p7zlib.dll beside this program
// Prints "ms=<milliseconds>" and exits 0 when the extraction succeeded.
#include <windows.h>

#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "resources/payloads.h"
#include "resources/resource_p7z.h"
#include "resources/tool_extraction.h"

namespace {

double NowMs() {
  LARGE_INTEGER now, freq;
  ::QueryPerformanceCounter(&now);
  ::QueryPerformanceFrequency(&freq);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

bool ReadWhole(const wchar_t* path, CResourceFile& into) {
  HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = ::GetFileSize(file, nullptr);
  auto* data = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
  DWORD got = 0;
  const bool ok = data && ::ReadFile(file, data, size, &got, nullptr) && got == size;
  ::CloseHandle(file);
  if (!ok || size == 0) return std::free(data), false;
  into.Attach(data, size, false);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"startup") == 0) {
    ::CreateDirectoryW(argv[2], nullptr);
    const double start = NowMs();
    HANDLE thread = StartToolExtraction(argv[2], DefaultPackPassword());
    if (!thread || !WaitForToolExtraction(INFINITE)) return 1;
    const double ms = NowMs() - start;
    ::CloseHandle(thread);
    std::printf("ms=%.1f\n", ms);
    return ToolExtractionResult() == 1 ? 0 : 1;
  }
  if (argc == 4 && std::wcscmp(argv[1], L"file") == 0) {
    wchar_t library[MAX_PATH];
    ::GetModuleFileNameW(nullptr, library, MAX_PATH);
    ::PathRemoveFileSpecW(library);
    ::PathAppendW(library, L"p7zlib.dll");
    CResourceP7z package(library);
    if (!ReadWhole(argv[2], package)) return 1;
    ::CreateDirectoryW(argv[3], nullptr);
    const double start = NowMs();
    const int ok = package.Extract(argv[3]);
    std::printf("ms=%.1f\n", NowMs() - start);
    return ok ? 0 : 1;
  }
  std::fprintf(stderr, "usage: p7zbench startup <folder> | file <archive> <folder>\n");
  return 2;
}
