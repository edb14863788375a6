/*
 * File helpers for tests. They find the test program's folder and its companion program, delete a
 * folder tree, make an empty scratch folder under the temp path, and read or write a whole file's
 * bytes.
 */
#include "test_paths.h"

#include <windows.h>

#include <shlobj.h>

namespace brisane::test {

std::wstring BinFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  // The folder keeps its trailing backslash, so a file name can be appended directly.
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring TestProgramPath() {
  return BinFolder() + L"util_testprog.exe";
}

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // The "." and ".." entries are skipped, or the walk would climb into the folder itself and
      // its parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = folder + L"\\" + name;
      ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);  // read-only files and folders too
      // Files are deleted. A directory that is a reparse point is only unlinked. Any other folder
      // is emptied recursively before its own removal below.
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        ::DeleteFileW(child.c_str());
      else if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        ::RemoveDirectoryW(child.c_str());  // the link only, never what it points to
      else
        RemoveTree(child);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
  }
  ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::RemoveDirectoryW(folder.c_str());
}

std::wstring MakeScratchFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"brisane-test-" + name;
  // Leftovers from an earlier run are removed first, so the test starts with an empty folder.
  RemoveTree(folder);
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::string ReadFileBytes(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  // The "<missing>" text compares unequal to any expected content. A file that really holds that
  // text cannot be told apart from a missing one.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got) bytes.append(chunk, got);
  ::CloseHandle(file);
  return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes, unsigned long attributes) {
  const std::size_t slash = path.find_last_of(L'\\');
  // Any missing parent folders are created first.
  if (slash != std::wstring::npos) ::SHCreateDirectoryExW(nullptr, path.substr(0, slash).c_str(), nullptr);
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool wrote =
      bytes.empty() ||
      (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size());
  ::CloseHandle(file);
  // Zero leaves the file's attributes as normal.
  if (attributes) ::SetFileAttributesW(path.c_str(), attributes);
  return wrote;
}

}  // namespace brisane::test
