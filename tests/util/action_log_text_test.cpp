#include "util/action_log_text.h"

#include <gtest/gtest.h>

#include <string>

using brisane::util::ActionLogNeedsRotation;
using brisane::util::FormatActionLine;
using brisane::util::kActionLogLimit;
using brisane::util::kActionLogLineChars;
using brisane::util::LogTime;
using brisane::util::ToolRunText;

namespace {

const LogTime kTime{2026, 12, 5, 9, 7, 3, 45};

TEST(ActionLogLine, IsOneTimedUtf8LineWhateverTheText) {
  struct Case {
    const char* name;
    std::wstring kind, text;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", L"tool", L"exit 0: bcdedit /enum", "2026-12-05 09:07:03.045 tool     exit 0: bcdedit /enum\r\n"},
      {"breaks_and_tabs_become_blanks", L"boot", L"a\r\nb\tc\nd", "2026-12-05 09:07:03.045 boot     a  b c d\r\n"},
      {"chinese_in_utf8", L"download", L"D:\\下载\\win10.iso",
       "2026-12-05 09:07:03.045 download D:\\\xE4\xB8\x8B\xE8\xBD\xBD\\win10.iso\r\n"},
      {"a_long_kind_is_kept_whole", L"certificate", L"x", "2026-12-05 09:07:03.045 certificate x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatActionLine(kTime, c.kind, c.text), c.expected);
  }
}

TEST(ActionLogLine, AVeryLongTextIsCutSoThatALineStaysSmall) {
  const std::string line = FormatActionLine(kTime, L"tool", std::wstring(100000, L'a'));
  EXPECT_LT(line.size(), kActionLogLineChars + 64);
  EXPECT_EQ(line.substr(line.size() - 5), "\xE2\x80\xA6\r\n");  // ends with the ellipsis
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(ActionLogRotation, StartsANewFileOnlyWhenTheNextLineWouldPassTheBound) {
  struct Case {
    std::uint64_t log;
    std::size_t line;
    bool rotate;
  };
  const Case cases[] = {
      {0, 100, false},                      // a new log takes its first line
      {0, 2 * kActionLogLimit, false},      // even one longer than the bound
      {kActionLogLimit - 100, 100, false},  // exactly full
      {kActionLogLimit - 100, 101, true},   // one byte past
      {kActionLogLimit + 5000, 10, true},   // a log grown past the bound elsewhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.log) + "+" + std::to_string(c.line));
    EXPECT_EQ(ActionLogNeedsRotation(c.log, c.line), c.rotate);
  }
}

TEST(ActionLogToolRun, NamesTheOutcomeAndKeepsTheWholeCommandLine) {
  const std::wstring command = L"\"C:\\Program Files\\x\\bcdedit.exe\" /set {bootmgr} timeout 5";
  EXPECT_EQ(ToolRunText(command, 0), L"exit 0: " + command);
  EXPECT_EQ(ToolRunText(command, 87), L"exit 87: " + command);
  EXPECT_EQ(ToolRunText(command, -1), L"not started: " + command);
  EXPECT_EQ(ToolRunText(command, -2), L"exit code unread: " + command);
  EXPECT_EQ(ToolRunText(command, 259), L"still running when the wait ended: " + command);
}

}  // namespace
