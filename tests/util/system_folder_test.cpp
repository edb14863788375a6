/*
 * Checks which folder holds the system tools: only a 32-bit process on 64-bit Windows is sent to
 * Sysnative, because its System32 would be redirected.
 */
#include "util/system_folder.h"

#include <gtest/gtest.h>

TEST(SystemToolFolder, A32BitProcessOn64BitWindowsNamesTheRealSystemFolder) {
  struct Case {
    unsigned pointerBytes;
    bool wow64;
    const wchar_t* folder;
  };
  for (const Case c : {Case{8, true, L"C:\\Windows\\System32"},   // 64-bit program
                       Case{4, true, L"C:\\Windows\\Sysnative"},  // 32-bit program, 64-bit Windows
                       Case{4, false, L"C:\\Windows\\System32"}}) {
    SCOPED_TRACE(std::to_string(c.pointerBytes) + (c.wow64 ? " wow64" : ""));
    // FileSystemRedirected turns pointer size and the WOW64 flag into the single flag
    // SystemToolFolder takes.
    EXPECT_EQ(SystemToolFolder(L"C:\\Windows", FileSystemRedirected(c.pointerBytes, c.wow64)), c.folder);
  }
  // A trailing backslash on the Windows folder is not doubled.
  EXPECT_EQ(SystemToolFolder(L"D:\\WINNT\\", false), L"D:\\WINNT\\System32");
}
