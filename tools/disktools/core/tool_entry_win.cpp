// Entry point of a disk tool in the Windows build: the arguments as UTF-8.
#include <windows.h>

#include <string>
#include <vector>

#include "core/tool_common.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), n, nullptr, nullptr);
    args.push_back(text);
  }
  return brisane::disktools::ToolMain(args);
}
