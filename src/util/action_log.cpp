#include "util/action_log.h"

#include <windows.h>

#include <cstdint>
#include <mutex>

#include "framework/handles.h"
#include "util/file_helpers.h"
#include "util/path_text.h"

namespace {

// Never destroyed: the restart is asked for while the program's globals are torn down.
struct LogState {
  std::mutex lock;  // one line at a time, and the rotation between two lines
  std::wstring folder;
};
LogState& State() {
  static LogState* const state = new LogState;
  return *state;
}

std::wstring LogPathLocked() {
  const std::wstring& chosen = State().folder;
  const std::wstring folder = !chosen.empty() && IsFolder(chosen) ? chosen : ParentDirectory(ModulePath());
  return JoinPath(folder, kActionLogName);
}

std::uint64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

brisane::util::LogTime Now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace

void SetActionLogFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().folder = folder;
}

std::wstring ActionLogPath() {
  std::lock_guard<std::mutex> hold(State().lock);
  return LogPathLocked();
}

void LogAction(std::wstring_view kind, std::wstring_view text) {
  const std::string line = brisane::util::FormatActionLine(Now(), kind, text);
  std::lock_guard<std::mutex> hold(State().lock);
  const std::wstring path = LogPathLocked();
  if (brisane::util::ActionLogNeedsRotation(SizeOf(path), line.size())) {
    ::MoveFileExW(path.c_str(), (path + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  // Appending access: each line lands whole at the end, even beside another writer.
  brisane::fw::UniqueFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  ::WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void LogToolRun(std::wstring_view commandLine, int exitCode) {
  LogAction(L"tool", brisane::util::ToolRunText(commandLine, exitCode));
}
