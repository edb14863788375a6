// A tiny companion program for tests of tool runs: prints its command line and each
// argument on its own line, and exits with the code given after "--exit" (0 otherwise).
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  std::wprintf(L"%ls\n", ::GetCommandLineW());
  int code = 0;
  for (int i = 1; i < argc; ++i) {
    std::wprintf(L"[%d] %ls\n", i, argv[i]);
    if (std::wcscmp(argv[i], L"--exit") == 0 && i + 1 < argc)
      code = static_cast<int>(std::wcstol(argv[i + 1], nullptr, 10));
  }
  return code;
}
