#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

#include "util/ascii_case.h"

namespace {

struct Pair {
  const wchar_t* a;
  const wchar_t* b;
  bool equal;
};

// Only 'A'-'Z' meet their lower-case letters; every other character must match exactly.
const Pair kPairs[] = {
    {L"Brisane.INI", L"brisane.ini", true},
    {L"{Default}", L"{default}", true},
    {L"", L"", true},
    {L"pe", L"pe ", false},
    {L"@", L"`", false},        // 0x40 and 0x60: neighbours of the letters, not letters
    {L"[", L"{", false},        // 0x5B and 0x7B
    {L"Ä", L"ä", false},        // a letter outside ASCII is compared as it is
    {L"ＡＢ", L"ａｂ", false},  // so are full-width letters
    {L"系统", L"系统", true},
};

TEST(EqualsNoCase, OnlyAsciiLettersMeetTheirLowerCase) {
  for (const Pair& p : kPairs) {
    EXPECT_EQ(EqualsNoCase(std::wstring_view(p.a), std::wstring_view(p.b)), p.equal) << p.a << L" / " << p.b;
  }
  EXPECT_TRUE(EqualsNoCase(std::string_view("BOOTMGR"), std::string_view("bootmgr")));
  EXPECT_FALSE(EqualsNoCase(std::string_view("bootmgr"), std::string_view("bootmgr.efi")));
  EXPECT_FALSE(EqualsNoCase(std::string_view("\xC3\x84"), std::string_view("\xC3\xA4")));  // Ä, ä in UTF-8
}

// The copies that used towlower answered after the thread's locale: under a Unicode
// locale "Ä" met "ä". The answer is now the same in every locale.
TEST(EqualsNoCase, TheAnswerDoesNotDependOnTheLocale) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  bool unicodeLocale = false;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", ".UTF8", "English_United States.1252"}) {
    if (std::setlocale(LC_ALL, name) && std::towlower(L'Ä') == L'ä') {
      unicodeLocale = true;
      break;
    }
  }
  for (const Pair& p : kPairs) {
    EXPECT_EQ(EqualsNoCase(std::wstring_view(p.a), std::wstring_view(p.b)), p.equal) << p.a << L" / " << p.b;
  }
  EXPECT_EQ(LowerAscii(std::wstring_view(L"ÄB")), L"Äb");
  std::setlocale(LC_ALL, before.c_str());
  if (!unicodeLocale) GTEST_SKIP() << "no locale here lower-cases Ä; the compares above ran in the C locale";
}

TEST(LowerAscii, LowersOnlyAsciiLetters) {
  EXPECT_EQ(LowerAscii(std::wstring_view(L"C:\\Windows\\System32\\NTOSKRNL.EXE")),
            L"c:\\windows\\system32\\ntoskrnl.exe");
  EXPECT_EQ(LowerAscii(std::wstring_view(L"@[`{Ä系")), L"@[`{Ä系");
  EXPECT_EQ(LowerAscii(std::string_view("Url_1")), "url_1");
  EXPECT_EQ(LowerAscii('Z'), 'z');
  EXPECT_EQ(LowerAscii(L'Q'), L'q');
  EXPECT_EQ(LowerAscii(L'ä'), L'ä');
}

}  // namespace
