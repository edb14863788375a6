#include "app/work_folder.h"

#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

#include "text/stored_text.h"

namespace brisane::app {

std::wstring CreateWorkFolder(const std::wstring& tempPath, const std::wstring& appDir,
                              const std::function<std::wstring()>& makeName) {
  if (!tempPath.empty() && tempPath.size() <= MAX_PATH) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::wstring folder = tempPath + makeName();
      // Only a folder made now is ours: an existing one would be deleted at exit.
      const int made = ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
      if (made == ERROR_SUCCESS && ::PathIsDirectoryW(folder.c_str())) return folder;
    }
  }
  std::wstring folder = appDir + LW("\\") + makeName();
  ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return folder;
}

std::wstring TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH, buffer);
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(buffer, length);
}

}  // namespace brisane::app
