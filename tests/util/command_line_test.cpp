#include "util/command_line.h"

#include <gtest/gtest.h>

#include <string>

using namespace brisane::util;

TEST(CommandLine, JoinsProgramAndArgumentsWithOneBlank) {
  EXPECT_EQ(JoinProgramAndArguments(L"C:\\t\\gdisk.exe", L"-l 1"), L"C:\\t\\gdisk.exe -l 1");
  EXPECT_EQ(JoinProgramAndArguments(L"C:\\t\\gdisk.exe", L""), L"C:\\t\\gdisk.exe");  // no trailing blank
  EXPECT_EQ(JoinProgramAndArguments(L"\"C:\\a b\\x.exe\"", L"\"q r\""), L"\"C:\\a b\\x.exe\" \"q r\"");
}

TEST(CommandLine, FindsUnquotedBlanks) {
  EXPECT_TRUE(HasUnquotedBlank(L"C:\\Users\\A B\\x.exe"));
  EXPECT_TRUE(HasUnquotedBlank(L"C:\\A\tB\\x.exe"));
  EXPECT_FALSE(HasUnquotedBlank(L"\"C:\\Users\\A B\\x.exe\""));
  EXPECT_FALSE(HasUnquotedBlank(L"C:\\t\\x.exe"));
  EXPECT_FALSE(HasUnquotedBlank(L""));
  EXPECT_EQ(QuoteProgram(L"C:\\A B\\x.exe"), L"\"C:\\A B\\x.exe\"");
}

TEST(QuoteArgument, RuntimeRules) {
  EXPECT_EQ(QuoteArgument(L"plain"), L"plain");
  EXPECT_EQ(QuoteArgument(L"a b"), L"\"a b\"");
  EXPECT_EQ(QuoteArgument(L"plain", true), L"\"plain\"");
  EXPECT_EQ(QuoteArgument(L"C:\\dir\\", true), L"\"C:\\dir\\\\\"");
  EXPECT_EQ(QuoteArgument(L"say \"x\""), L"\"say \\\"x\\\"\"");
  EXPECT_EQ(QuoteArgument(L""), L"\"\"");
}

TEST(CommandLine, HandlerCommandIsCutAtTheFirstMarker) {
  struct Case {
    const wchar_t* handler;
    const wchar_t* target;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"\"C:\\B\\web.exe\" -- \"%1\"", L"http://127.0.0.1/", L"\"C:\\B\\web.exe\" -- \"http://127.0.0.1/\""},
      {L"C:\\B\\web.exe %1", L"http://127.0.0.1/", L"C:\\B\\web.exe \"http://127.0.0.1/\""},
      // The quoted marker wins over a bare one that comes earlier.
      {L"web.exe %1 \"%1\"", L"x", L"web.exe %1 \"x\""},
      // No marker: the whole command stays; the separator and the target follow.
      {L"\"C:\\B\\web.exe\" -nohome", L"x", L"\"C:\\B\\web.exe\" -nohome \"x\""},
      {L"", L"x", L" \"x\""},
      // A quote in the address cannot end the argument and add another.
      {L"web.exe \"%1\"", L"http://h/\" --evil \"", L"web.exe \"http://h/%22 --evil %22\""},
      {L"web.exe \"%1\"", L"", L"web.exe \"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildHandlerCommand(c.handler, c.target), c.expected) << c.handler;
}

TEST(CommandLine, CharacterPrefixKeepsDoubleBytePairsWhole) {
  CodePageShape gbk;
  for (unsigned b = 0x81; b <= 0xFE; ++b) gbk.leadByte[b] = true;
  struct Case {
    std::string bytes;
    std::size_t expected;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xD6\xD0", 2},      // one whole pair
      {"a\xD6", 1},         // lead byte without its trail
      {"\xD6\xD0\xCE", 2},  // pair, then a cut pair
      {"\xD6\xD6\xD6", 2},  // a trail byte may look like a lead byte
      {"\xD6\xD6\xD6\xD6", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(CompleteCharPrefix(c.bytes, gbk), c.expected) << c.bytes.size();

  CodePageShape singleByte;
  EXPECT_EQ(CompleteCharPrefix("\xD6\xD0\xCE", singleByte), 3u);
}

TEST(CommandLine, CharacterPrefixKeepsUtf8SequencesWhole) {
  CodePageShape utf8;
  utf8.utf8 = true;
  const std::string zhong = "\xE4\xB8\xAD";      // 中
  const std::string emoji = "\xF0\x9F\x98\x80";  // four bytes
  EXPECT_EQ(CompleteCharPrefix("ab" + zhong, utf8), 5u);
  EXPECT_EQ(CompleteCharPrefix("ab" + zhong.substr(0, 2), utf8), 2u);
  EXPECT_EQ(CompleteCharPrefix("ab" + zhong.substr(0, 1), utf8), 2u);
  EXPECT_EQ(CompleteCharPrefix(emoji, utf8), 4u);
  EXPECT_EQ(CompleteCharPrefix(emoji.substr(0, 3), utf8), 0u);
  EXPECT_EQ(CompleteCharPrefix("\x80\x80", utf8), 2u);  // stray continuation bytes pass through
}
