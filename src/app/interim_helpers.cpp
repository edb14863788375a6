/*
 * Small Win32 file operations: a random name of lowercase letters and digits, a recursive folder
 * delete that reports whether the folder is gone, and a file copy that overwrites its destination.
 */
#include "app/interim_helpers.h"

#include <windows.h>

#include <shlwapi.h>

#include <random>

namespace brisane::app::interim {

std::wstring RandomName(int length) {
  static const wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::wstring name;
  for (int i = 0; i < length; ++i) name += kChars[device() % 36];
  return name;
}

bool DeleteTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Subfolders are emptied by recursion first, so RemoveDirectoryW below finds the folder
        // empty.
        DeleteTree(path);
      } else {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
      }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(folder.c_str());
  // Success is judged by the folder's absence rather than the calls' results, so an already
  // missing folder counts as deleted.
  return !::PathFileExistsW(folder.c_str());
}

bool CopyReplacing(const std::wstring& from, const std::wstring& to) {
  return ::CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

}  // namespace brisane::app::interim
