// The download folder of the Windows catalogue tests, a scratch folder with the item checks'
// digest store in it, and closing the files the checks keep open before it is removed.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "catalogue/item_files.h"
#include "support/test_paths.h"

namespace brisane::catalogue::test {

// A fresh download folder whose digest records the item checks keep in it.
inline std::wstring FreshDownloadFolder(const std::wstring& name) {
  const std::wstring folder = brisane::test::MakeScratchFolder(name);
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
