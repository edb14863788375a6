/*
 * Holds the replaceable restart steps and reads a file's product version. RestartMachine logs the
 * request, then calls the seam's wait with 2000 ms and then its restart, skipping either one when
 * it is null. GetProductVersionText reads the version block and formats the four 16-bit parts of
 * the fixed product version.
 */
#include "util/restart.h"

#include <shlwapi.h>

#include <cwchar>
#include <vector>

#include "text/stored_text.h"
#include "util/action_log.h"

namespace {

void SleepFor(DWORD milliseconds) {
  ::Sleep(milliseconds);
}

// By default the wait sleeps and restart is null, so RestartMachine only logs and pauses until a
// restart function is installed.
RestartSeam g_restartSeam{&SleepFor, nullptr};

}  // namespace

RestartSeam SetRestartSeam(RestartSeam seam) {
  const RestartSeam previous = g_restartSeam;
  g_restartSeam = seam;
  return previous;
}

void RestartMachine() {
  LogAction(L"restart", L"restart requested");
  if (g_restartSeam.wait) g_restartSeam.wait(2000);
  if (g_restartSeam.restart) g_restartSeam.restart();
}

const wchar_t* VersionMissingFileText() {
  return LW("文件不存在");
}
const wchar_t* VersionUnknownText() {
  return LW("未知版本");
}

std::wstring GetProductVersionText(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (!::PathFileExistsW(path.c_str()) ||
      (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))) {
    return VersionMissingFileText();
  }
  std::wstring result = VersionUnknownText();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return result;
  std::vector<BYTE> block(static_cast<std::size_t>(size) * 2 + 2, 0);
  if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return result;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (::VerQueryValueW(block.data(), LW("\\"), reinterpret_cast<void**>(&info), &length) && info &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    wchar_t text[64];
    std::swprintf(text, 64, LW("%u.%u.%u.%u"), HIWORD(info->dwProductVersionMS), LOWORD(info->dwProductVersionMS),
                  HIWORD(info->dwProductVersionLS), LOWORD(info->dwProductVersionLS));
    result = text;
  }
  return result;
}
