/*
 * Tests for the tool-script helpers. They cover wildcard matching of argument text, parsing a rule
 * script and choosing the rule that answers a tool run, splitting a command line into program and
 * arguments, and formatting one run as a log line.
 */
#include "sim/tool_script.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace brisane::sim {
namespace {

// The cases show the rules: '*' matches any run of characters, even an empty text. The pattern
// must cover the whole text, so "/enum" fails on "/enum all". Letters compare in any case. '?'
// stands for exactly one character. With "*a*b*c", the last 'c' must end the text, so a trailing
// 'd' fails.
TEST(ToolScript, WildcardsMatchTheWholeArgumentTextInAnyCase) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* text;
    bool match;
  } cases[] = {
      {L"*", L"", true},
      {L"*", L"/enum all", true},
      {L"/enum", L"/enum all", false},
      {L"/enum*", L"/ENUM all", true},
      {L"*/create*", L"/store C:\\b /create {ramdiskoptions} /d x", true},
      {L"*/create", L"/create /d", false},
      {L"/set ? x", L"/set a x", true},
      {L"/set ? x", L"/set ab x", false},
      {L"*a*b*c", L"xxaxxbxxbxc", true},
      {L"*a*b*c", L"xxaxxbxxbxcd", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << std::string(c.pattern, c.pattern + wcslen(c.pattern))
                                                         << " on " << std::string(c.text, c.text + wcslen(c.text));
  }
}

TEST(ToolScript, FirstMatchingRuleAnswersAndOnceRulesAreSpent) {
  // The fourth section has no Tool line, so only three rules result. Tool names compare without
  // regard to case. A bare file name matches that file in any folder, while a full path must match
  // as a whole.
  const auto rules = ParseToolScript(
      L"[first create fails]\nTool=bcdedit.exe\nArgs=*/create*\nExit=1\nOnce=1\n"
      L"[every enum]\nTool=BCDEDIT.EXE\nArgs=/enum*\nExit=0\nOutput=line one\\nline two\n"
      L"[by path]\nTool=C:\\tools\\gdisk.exe\nExit=5\n"
      L"[no tool]\nExit=9\n");
  ASSERT_EQ(rules.size(), 3u);  // a rule without a tool is no rule
  std::set<std::wstring> spent;
  // The program is given as a full path, yet the rule names only "bcdedit.exe". It still matches
  // because only the file name is compared.
  const ToolRule* r = FindRule(rules, L"C:\\Windows\\System32\\bcdedit.exe", L"/create /d x", spent);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exitCode, 1);
  spent.insert(r->name);
  // Once the once-rule's name is in `spent`, it is skipped. The "/enum*" rule does not match
  // "/create /d x", so no rule answers.
  EXPECT_EQ(FindRule(rules, L"C:\\Windows\\System32\\bcdedit.exe", L"/create /d x", spent), nullptr);
  r = FindRule(rules, L"\"C:\\Windows\\System32\\bcdedit.exe\"", L"/enum all", spent);
  ASSERT_TRUE(r);
  // The "\n" escape in Output becomes CR LF. The quoted program path still matches the rule.
  EXPECT_EQ(r->output, L"line one\r\nline two");
  EXPECT_TRUE(FindRule(rules, L"c:\\TOOLS\\gdisk.exe", L"1 -d", spent));
  EXPECT_FALSE(FindRule(rules, L"D:\\tools\\gdisk.exe", L"1 -d", spent));
}

// Quotes around the program are removed. The spaces that separate it from the arguments are
// dropped, while quotes inside the arguments stay. An unclosed quote takes the rest of the line as
// the program.
TEST(ToolScript, CommandLinesSplitIntoProgramAndArguments) {
  struct Case {
    const wchar_t* line;
    const wchar_t* program;
    const wchar_t* arguments;
  } cases[] = {
      {L"C:\\t\\a.exe /x y", L"C:\\t\\a.exe", L"/x y"},
      {L"\"C:\\my tools\\a.exe\"  /x \"y z\"", L"C:\\my tools\\a.exe", L"/x \"y z\""},
      {L"a.exe", L"a.exe", L""},
      {L"\"unclosed", L"unclosed", L""},
  };
  for (const Case& c : cases) {
    std::wstring program, arguments;
    SplitCommandLine(c.line, program, arguments);
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(arguments, c.arguments);
  }
  EXPECT_EQ(ProgramFileName(L"\"C:\\my tools\\A.exe\""), L"A.exe");
}

TEST(ToolScript, LogLinesKeepOneRunPerLine) {
  // Tab, CR and LF each become one space, so a run never breaks the tab-separated line.
  // "x\ty\r\nz" becomes "x y  z", with two spaces for CR LF.
  EXPECT_EQ(ToolLogLine(-1, L"C:\\a.exe", L"x\ty\r\nz"), L"-1\tC:\\a.exe\tx y  z");
  EXPECT_EQ(ToolLogLine(0, L"b.exe", L""), L"0\tb.exe\t");
}

}  // namespace
}  // namespace brisane::sim
