// A console program for the process-runner tests. One mode per run:
//   print N      writes N bytes of a position-dependent pattern to standard output
//   printerr N   the same on standard error
//   bytes HEX    writes the bytes given in hexadecimal to standard output
//   sleep MS     sleeps MS milliseconds, then exits with 0
//   exit CODE    exits with CODE (decimal, may be negative)
//   showwindow   exits with the wShowWindow it was given, 1000 when none was given;
//                with any further argument it also prints that number
//   argfile PATH writes the arguments after PATH, as Windows splits its wide command line,
//                to PATH in UTF-8, one per line
// It also carries a version resource: product version 10.0.19041.1, file version 6.3.9600.7.
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char PatternByte(unsigned long i) {
  return static_cast<char>('!' + i % 89);
}

void WriteAll(HANDLE out, const std::string& bytes) {
  DWORD written = 0;
  for (std::size_t off = 0; off < bytes.size(); off += written) {
    if (!::WriteFile(out, bytes.data() + off, static_cast<DWORD>(bytes.size() - off), &written, nullptr)) return;
  }
}

std::string Pattern(unsigned long n) {
  std::string bytes(n, '\0');
  for (unsigned long i = 0; i < n; ++i) bytes[i] = PatternByte(i);
  return bytes;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* mode = argv[1];
  const char* arg = argc > 2 ? argv[2] : "0";
  if (std::strcmp(mode, "print") == 0) {
    WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), Pattern(std::strtoul(arg, nullptr, 10)));
    return 0;
  }
  if (std::strcmp(mode, "printerr") == 0) {
    WriteAll(::GetStdHandle(STD_ERROR_HANDLE), Pattern(std::strtoul(arg, nullptr, 10)));
    return 0;
  }
  if (std::strcmp(mode, "bytes") == 0) {
    std::string bytes;
    for (std::size_t i = 0; arg[i] && arg[i + 1]; i += 2) {
      bytes += static_cast<char>(HexValue(arg[i]) * 16 + HexValue(arg[i + 1]));
    }
    WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), bytes);
    return 0;
  }
  if (std::strcmp(mode, "sleep") == 0) {
    ::Sleep(std::strtoul(arg, nullptr, 10));
    return 0;
  }
  if (std::strcmp(mode, "exit") == 0) return std::atoi(arg);
  if (std::strcmp(mode, "argfile") == 0) {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!args || count < 3) return 2;
    std::string lines;
    for (int i = 3; i < count; ++i) {
      char utf8[4096];
      const int n = ::WideCharToMultiByte(CP_UTF8, 0, args[i], -1, utf8, sizeof utf8, nullptr, nullptr);
      lines += std::string(utf8, n > 0 ? n - 1 : 0) + "\n";
    }
    const std::wstring temp = std::wstring(args[2]) + L".part";
    HANDLE out = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    WriteAll(out, lines);
    ::CloseHandle(out);
    ::MoveFileExW(temp.c_str(), args[2], MOVEFILE_REPLACE_EXISTING);  // appears whole
    return 0;
  }
  if (std::strcmp(mode, "showwindow") == 0) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    ::GetStartupInfoW(&startup);
    const int shown = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : 1000;
    if (argc > 2) WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), std::to_string(shown));
    return shown;
  }
  return 2;
}
