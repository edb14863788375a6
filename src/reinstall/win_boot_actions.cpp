#include "reinstall/win_boot_actions.h"

#include <windows.h>

#include <shlwapi.h>

#include "ui/message_box.h"
#include "util/action_log.h"
#include "util/file_helpers.h"
#include "util/process_runner.h"
#include "util/replace_file.h"

namespace brisane::reinstall {

bool WinBootActions::PathExists(const std::wstring& path) {
  return ::PathFileExistsW(path.c_str()) != FALSE;
}

bool WinBootActions::CopyOneFile(const std::wstring& from, const std::wstring& to, bool failIfExists) {
  return CopyFileTo(from.c_str(), to.c_str(), failIfExists) > 0;
}

bool WinBootActions::RemoveFile(const std::wstring& path) {
  return ForceDeleteFile(path.c_str()) != 0;
}

bool WinBootActions::SetAttributes(const std::wstring& path, unsigned attributes) {
  return ::SetFileAttributesW(path.c_str(), attributes) != FALSE;
}

bool WinBootActions::WriteIniValue(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                                   const wchar_t* value) {
  const bool ok = ReplaceFileWhole(
      file,
      [&](const std::wstring& temporary) {
        return ::WritePrivateProfileStringW(section.c_str(), key.c_str(), value, temporary.c_str()) != FALSE;
      },
      true);
  LogAction(L"boot", file + L" [" + section + L"] " + key + (value ? L"=" + std::wstring(value) : L" removed") +
                         (ok ? L": done" : L": failed"));
  return ok;
}

bool WinBootActions::WriteTextFile(const std::wstring& path, const std::wstring& text) {
  const bool ok = ReplaceFileWhole(path, [&](const std::wstring& temporary) {
    HANDLE file =
        ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool written = true;
    if (!text.empty()) {
      const int size =
          ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
      std::string bytes(static_cast<std::size_t>(size), '\0');
      ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                            nullptr);
      DWORD done = 0;
      written = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) != FALSE &&
                done == bytes.size();
    }
    ::CloseHandle(file);
    return written;
  });
  LogAction(L"boot", path + (ok ? L" written" : L" could not be written"));
  return ok;
}

int WinBootActions::RunTool(const std::wstring& program, const std::wstring& arguments) {
  return RunProcessWait(program, arguments);
}

std::wstring WinBootActions::CaptureTool(const std::wstring& program, const std::wstring& arguments) {
  return RunProcessCapture(L"\"" + program + L"\" " + arguments);
}

LocalTime WinBootActions::Now() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute};
}

void WinBootActions::ShowDebugMessage(const std::wstring& text) {
  ShowMessageBox(MB_ICONINFORMATION, FALSE, text.c_str(), 0);
}

}  // namespace brisane::reinstall
