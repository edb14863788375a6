// Paths the Windows tests share: the test programs beside them, scratch folders, whole files.
#pragma once

#include <string>

namespace brisane::test {

std::wstring BinFolder();        // folder of the running test executable, with a trailing backslash
std::wstring TestProgramPath();  // util_testprog.exe beside it
// A new empty folder "brisane-test-<name>" under the temporary folder (on the Wine prefix's
// own C: drive), without a trailing backslash; what an earlier run left there is removed. Tests
// that may run at the same time use different names.
std::wstring MakeScratchFolder(const std::wstring& name);
// Removes `folder` and all below it, read-only entries too; a link below it goes, never what
// it points to.
void RemoveTree(const std::wstring& folder);
// The whole file as bytes; "<missing>" when it cannot be opened, so that a check for an
// empty file does not pass on none.
std::string ReadFileBytes(const std::wstring& path);
// Writes `bytes` as the whole file, making the folders on the way, then gives it `attributes`
// (when not 0). False when it could not be written.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes, unsigned long attributes = 0);

}  // namespace brisane::test
