// The console reader on a tool that prints ten dots and waits: fifty percent is read from
// its console, and its exit code is read when it ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

#include "usbmaker/console_reader.h"

using brisane::usbmaker::RunConsoleReading;

namespace {

std::wstring ToolPath() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"dots_tool.exe";
}

}  // namespace

TEST(ConsoleReader, TenDotsReadAsFiftyPercent) {
  ::FreeConsole();  // as the program, a windowed one, has no console of its own
  std::vector<int> seen;
  const auto run = RunConsoleReading(
      L"\"" + ToolPath() + L"\" 10 2500 7", [&](int p) { seen.push_back(p); }, [] { return false; }, 1000);
  ASSERT_TRUE(run.started);
  EXPECT_TRUE(run.attached) << "the tool's console could not be attached";
  EXPECT_NE(std::find(seen.begin(), seen.end(), 50), seen.end());
  ASSERT_TRUE(run.exitCodeRead);
  EXPECT_EQ(run.exitCode, 7u);
}

TEST(ConsoleReader, AToolThatCannotStartGivesNothing) {
  const auto run = RunConsoleReading(
      L"\"C:\\no such folder\\tool.exe\"", [](int) {}, [] { return false; }, 0);
  EXPECT_FALSE(run.started);
  EXPECT_FALSE(run.exitCodeRead);
}
