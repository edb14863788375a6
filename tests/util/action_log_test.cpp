// The action log on Windows: where it lies, tool runs with their exit codes, whole lines from
// many threads, the bound.
#include "util/action_log.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_paths.h"
#include "util/process_runner.h"

using brisane::test::MakeScratchFolder;
using brisane::test::ReadFileBytes;
using brisane::test::RemoveTree;
using brisane::test::TestProgramPath;

namespace {

std::uint64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start != text.size()) lines.push_back(text.substr(start));  // a cut last line
  return lines;
}

class ActionLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder(L"action_log");
    SetActionLogFolder(folder_);
  }
  void TearDown() override {
    SetActionLogFolder({});
    RemoveTree(folder_);
  }
  std::wstring Log() const { return folder_ + L"\\brisane.log"; }
  std::wstring folder_;
};

TEST_F(ActionLogTest, LiesInTheChosenFolderElseBesideTheProgram) {
  EXPECT_EQ(ActionLogPath(), Log());
  SetActionLogFolder(folder_ + L"\\not-there");
  EXPECT_EQ(ActionLogPath(), brisane::test::BinFolder() + L"brisane.log");
  SetActionLogFolder({});
  EXPECT_EQ(ActionLogPath(), brisane::test::BinFolder() + L"brisane.log");
}

// Every way a tool is run leaves its whole command line and its exit code.
TEST_F(ActionLogTest, ToolRunsAreLoggedWithTheirExitCodes) {
  const std::wstring program = TestProgramPath();
  EXPECT_EQ(RunProcessWait(program, L"exit 7"), 7);
  RunProcessCapture(L"\"" + program + L"\" print 10");
  RunProcessCapture(L"\"" + program + L"\" exit 3");
  EXPECT_EQ(RunProcessWait(folder_ + L"\\missing.exe", L"/x"), kProcessStartFailed);
  FinishConsoleTool(L"gdisk.exe 2 /restore", 4);
  const std::vector<std::string> lines = Lines(ReadFileBytes(Log()));
  ASSERT_EQ(lines.size(), 5u) << ReadFileBytes(Log());
  const std::string utf8Program = std::string(program.begin(), program.end());  // an ASCII path
  EXPECT_NE(lines[0].find("tool     exit 7: " + utf8Program + " exit 7"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("tool     exit 0: \"" + utf8Program + "\" print 10"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("tool     exit 3: \"" + utf8Program + "\" exit 3"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("tool     not started: "), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("missing.exe /x"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("tool     exit 4: gdisk.exe 2 /restore"), std::string::npos) << lines[4];
}

// Lines written at once from several threads all land whole, none inside another.
TEST_F(ActionLogTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i)
        LogAction(L"test", L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i) + L" " +
                               std::wstring(static_cast<std::size_t>(50 + i % 37), L'x') + L" end");
    });
  }
  for (auto& thread : threads) thread.join();
  const std::vector<std::string> lines = Lines(ReadFileBytes(Log()));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEach));
  for (const std::string& line : lines) {
    ASSERT_EQ(line.find(" test     thread "), 23u) << line;
    ASSERT_EQ(line.substr(line.size() - 4), " end") << line;
  }
}

// Many runs' worth of lines: the log never passes its bound, the one old copy holds the
// lines before, and the newest line is in the log.
TEST_F(ActionLogTest, StaysUnderItsBoundWithOneOldCopy) {
  const std::wstring filler(400, L'y');
  for (int i = 0; i < 6000; ++i) LogAction(L"test", L"line " + std::to_wstring(i) + L" " + filler);
  EXPECT_LE(SizeOf(Log()), brisane::util::kActionLogLimit);
  EXPECT_GT(SizeOf(Log() + L".1"), brisane::util::kActionLogLimit - 500);
  EXPECT_LE(SizeOf(Log() + L".1"), brisane::util::kActionLogLimit);
  EXPECT_FALSE(::GetFileAttributesW((Log() + L".2").c_str()) != INVALID_FILE_ATTRIBUTES);
  const std::vector<std::string> lines = Lines(ReadFileBytes(Log()));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("line 5999 "), std::string::npos);
  // The old copy ends where the log begins: no line lost at the turn.
  const std::vector<std::string> old = Lines(ReadFileBytes(Log() + L".1"));
  const auto number = [](const std::string& line) { return std::stoi(line.substr(line.find("line ") + 5)); };
  EXPECT_EQ(number(old.back()) + 1, number(lines.front()));
}

}  // namespace
