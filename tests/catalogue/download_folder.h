// Scratch folders of the Windows catalogue tests: a fresh folder in the prefix's temporary
// folder, the download folder with the item checks' digest store in it, and closing the
// files the checks keep open before the folder is removed.
#pragma once

#include <windows.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalogue/item_files.h"

namespace brisane::catalogue::test {

// `name` in the temporary folder, emptied and made again.
inline std::wstring FreshTempFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + name;
  std::filesystem::remove_all(std::filesystem::path(folder));
  std::filesystem::create_directories(std::filesystem::path(folder));
  return folder;
}

// A fresh download folder whose digest records the item checks keep in it.
inline std::wstring FreshDownloadFolder(const std::wstring& name) {
  const std::wstring folder = FreshTempFolder(name);
  SetUpFileStore(folder, L"digest-pass", L"digests.ini", L"digests");
  return folder;
}

// Closes the files that checked items hold open (a valid copy stays open until the install).
inline void CloseItemFiles(const std::vector<COnlinefileinfo*>& items) {
  for (COnlinefileinfo* item : items)
    if (item->fileHandle != kNoFileHandle && item->fileHandle) {
      ::CloseHandle(item->fileHandle);
      item->fileHandle = kNoFileHandle;
    }
}

}  // namespace brisane::catalogue::test
