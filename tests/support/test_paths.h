// Paths the Windows util tests share: the test program beside the tests, a scratch folder.
#pragma once

#include <string>

namespace brisane::test {

std::wstring BinFolder();        // folder of the running test executable, with a trailing backslash
std::wstring TestProgramPath();  // util_testprog.exe beside it
// A new empty folder under the temporary folder (on the Wine prefix's own C: drive).
std::wstring MakeScratchFolder(const wchar_t* name);
void RemoveTree(const std::wstring& folder);
// The whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
// Writes `bytes` as the whole file; false when it cannot be written.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

}  // namespace brisane::test
