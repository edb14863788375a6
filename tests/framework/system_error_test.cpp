#include <gtest/gtest.h>

#include <windows.h>

#include "framework/system_error.h"

using brisane::fw::SystemErrorText;

TEST(SystemErrorText, SaysWhatTheSystemSaysOnOneLineOrTheNumber) {
  const std::wstring missing = SystemErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_NE(missing, L"2");
  EXPECT_GT(missing.size(), 5u);
  EXPECT_EQ(missing.find_last_of(L"\r\n"), std::wstring::npos);
  EXPECT_NE(SystemErrorText(ERROR_ACCESS_DENIED), missing);
}

// A code the system has no words for is given as the bare decimal number, as the debugger
// line writes it: never decimal digits behind "0x", which would read as another code.
TEST(SystemErrorText, ACodeWithoutWordsIsItsDecimalNumber) {
  const struct {
    DWORD code;
    const wchar_t* text;
  } cases[] = {
      {0x2FFFFFFF, L"805306367"},
      {0x2000ABCD, L"536914893"},  // customer bit: no system message
      {99999, L"99999"},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemErrorText(c.code), c.text) << c.code;
}
