/*
 * Tests IsSafeFileName and IsSafeRelativePath against fixed lists of accepted and refused inputs.
 * Each failure names its input through Show.
 */
#include "util/file_name_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace brisane::util {
namespace {

std::string Show(std::wstring_view s) {
  std::string out;
  for (wchar_t c : s) out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return out;
}

TEST(FileNameRules, NamesWindowsKeepsAsGivenAreSafe) {
  for (const wchar_t* name : {L"win10.iso", L"a", L"..a", L"a..b", L".hidden", L"console.txt", L"COM10", L"LPT0x",
                              L"nul_file.iso", L"[Content]", L"数据.wim", L"a b.iso", L"CONOUT"}) {
    EXPECT_TRUE(IsSafeFileName(name)) << Show(name);
  }
}

// Refused are reserved device names (even with an extension, a trailing space or another case),
// names ending in a dot or space, separators, colons, wildcards and control characters; "COM"
// followed by a superscript one counts as a device too.
TEST(FileNameRules, PathsDevicesAndNamesWindowsWouldChangeAreRefused) {
  for (const wchar_t* name :
       {L"",        L".",    L"..",       L"...",      L". .",  L"a.iso.",  L"a.iso ", L" ",         L"a\\b",
        L"a/b",     L"C:x",  L"a:stream", L"NUL",      L"nul",  L"Nul.txt", L"CON",    L"con .iso",  L"PRN",
        L"AUX.log", L"COM1", L"COM1.iso", L"com9.x.y", L"LPT1", L"CONOUT$", L"conin$", L"COM\u00B9", L"a*b",
        L"a?b",     L"a<b",  L"a>b",      L"a|b",      L"a\"b", L"a\tb",    L"a\nb"}) {
    EXPECT_FALSE(IsSafeFileName(name)) << Show(name);
  }
}

TEST(FileNameRules, RelativePathsStayBelowTheirFolder) {
  for (const wchar_t* path : {L"a.txt", L"tools\\bin\\x.exe", L"tools/bin/x.exe", L"a\\.\\b", L"a\\\\b"})
    EXPECT_TRUE(IsSafeRelativePath(path)) << Show(path);
  // Refused are rooted, UNC and drive paths, any ".." that climbs above the start, and any
  // component that is itself an unsafe name; "." and empty components (a doubled backslash) are
  // accepted.
  for (const wchar_t* path : {L"", L"\\x", L"/x", L"\\\\server\\share\\x", L"C:\\x", L"a\\..\\..\\x", L"a\\NUL",
                              L"a\\b.\\c", L"a\\com1.txt\\x"})
    EXPECT_FALSE(IsSafeRelativePath(path)) << Show(path);
}

}  // namespace
}  // namespace brisane::util
