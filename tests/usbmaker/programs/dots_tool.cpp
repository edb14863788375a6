// A console tool for the console-reader test: prints N dots on the first row of its
// console, sleeps MS milliseconds, exits with CODE.   dots_tool N MS CODE
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) return 100;
  const std::string dots(std::strtoul(argv[1], nullptr, 10), '.');
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), dots.data(), static_cast<DWORD>(dots.size()), &written, nullptr);
  ::Sleep(std::strtoul(argv[2], nullptr, 10));
  return std::atoi(argv[3]);
}
