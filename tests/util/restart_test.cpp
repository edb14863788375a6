#include "util/restart.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_paths.h"

namespace {

std::vector<std::wstring> g_calls;
void RecordWait(DWORD ms) {
  g_calls.push_back(L"wait " + std::to_wstring(ms));
}
void RecordRestart() {
  g_calls.push_back(L"restart");
}

}  // namespace

TEST(RestartMachine, WaitsTwoSecondsThenAsksForTheRestart) {
  g_calls.clear();
  const RestartSeam previous = SetRestartSeam({&RecordWait, &RecordRestart});
  // This binary holds no real restart: nothing but a recording double can be reached.
  EXPECT_EQ(previous.restart, nullptr);
  RestartMachine();
  SetRestartSeam(previous);
  EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"wait 2000", L"restart"}));
}

TEST(GetProductVersionText, ReadsTheProductVersionOrSaysWhyNot) {
  // The test program's file version is 6.3.9600.7; its product version is the one read.
  EXPECT_EQ(GetProductVersionText(brisane::test::TestProgramPath()), L"10.0.19041.1");

  const std::wstring folder = brisane::test::MakeScratchFolder(L"version");
  const std::wstring plain = folder + L"\\kernel32.dll";
  HANDLE file = ::CreateFileW(plain.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, "MZ not really", 13, &written, nullptr);
  ::CloseHandle(file);
  EXPECT_EQ(GetProductVersionText(plain), VersionUnknownText());

  EXPECT_EQ(GetProductVersionText(folder + L"\\"), VersionMissingFileText());  // a folder is not a file
  EXPECT_EQ(GetProductVersionText(folder), VersionMissingFileText());
  EXPECT_EQ(GetProductVersionText(folder + L"\\absent.dll"), VersionMissingFileText());
  EXPECT_STRNE(VersionMissingFileText(), VersionUnknownText());
  brisane::test::RemoveTree(folder);
}
