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
  EXPECT_EQ(SystemErrorText(0x2FFFFFFF), L"805306367");  // no such message
}
