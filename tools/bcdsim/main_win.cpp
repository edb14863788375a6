// bcdsim.exe: the boot-configuration tool's stand-in for the simulated machine. It takes the
// tool's argument text unchanged; the system store is the text file named by the environment
// variable BCDSIM_SYSTEM_STORE, and /store PATH names a text store at PATH.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bcd_edit.h"

namespace {

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// What follows the program name, by the C runtime's rule for the first argument.
std::wstring ArgumentText() {
  const wchar_t* p = ::GetCommandLineW();
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  return p;
}

class WinStoreFiles : public bcdsim::StoreFiles {
 public:
  bool Read(const std::string& path, std::string& text) override {
    HANDLE file = ::CreateFileW(FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    text.clear();
    char buffer[8192];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0) text.append(buffer, got);
    ::CloseHandle(file);
    return ok;
  }
  // Through a scratch file beside the store, so that a store is never left half written.
  bool Write(const std::string& path, const std::string& text) override {
    const std::wstring target = FromUtf8(path);
    const std::wstring scratch = target + L".bcdsim-new";
    HANDLE file =
        ::CreateFileW(scratch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE &&
                    written == text.size();
    ::CloseHandle(file);
    if (ok && ::MoveFileExW(scratch.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    ::DeleteFileW(scratch.c_str());
    return false;
  }
};

void Print(FILE* stream, const std::string& utf8) {
  if (utf8.empty()) return;
  const std::wstring wide = FromUtf8(utf8);
  const int size =
      ::WideCharToMultiByte(CP_THREAD_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_THREAD_ACP, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size, nullptr,
                        nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

}  // namespace

int wmain() {
  wchar_t storePath[MAX_PATH * 2] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"BCDSIM_SYSTEM_STORE", storePath, MAX_PATH * 2);
  const std::string systemStore = length > 0 && length < MAX_PATH * 2 ? ToUtf8(storePath) : std::string();
  WinStoreFiles files;
  const bcdsim::RunResult result = bcdsim::RunBcdEdit(ToUtf8(ArgumentText()), systemStore, files);
  Print(stdout, result.output);
  Print(stderr, result.error);
  return result.exitCode;
}
