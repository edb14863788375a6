// INTERIM: small file operations the application object needs before the shared file
// helpers exist. TODO: replace each with the shared helper of the same job when it lands
// (MakeRandomName, DeleteDirectoryTree, CopyFileTo) and delete this file.
#pragma once

#include <string>

namespace brisane::app::interim {

// A fresh name of `length` letters and digits.
std::wstring RandomName(int length);
// Removes a folder with everything below it; true when it is gone afterwards.
bool DeleteTree(const std::wstring& folder);
// Copies a file, replacing an existing destination; true on success.
bool CopyReplacing(const std::wstring& from, const std::wstring& to);

}  // namespace brisane::app::interim
