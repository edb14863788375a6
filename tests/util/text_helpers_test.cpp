/*
 * Checks the text helpers by example: splitting, formatting, byte-size scaling, hex parsing,
 * encoding detection, path pieces and random names. Most tests loop over tables of inputs and
 * expected results, and stream the input into the failure message so a failure names its case.
 * Output vectors start with a stale entry, which shows that each splitter clears its output before
 * filling it.
 */
#include <gtest/gtest.h>

#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "util/random_name.h"
#include "util/text_helpers.h"

using Fields = std::vector<std::wstring>;

// A single trailing empty field is dropped ("a," gives one field), while ",," keeps two, and empty
// text gives none.
TEST(SplitByChar, CommaExamples) {
  const std::pair<const wchar_t*, Fields> cases[] = {
      {L"a,,b", {L"a", L"", L"b"}}, {L",a", {L"", L"a"}}, {L"a,", {L"a"}}, {L"", {}},
      {L"abc", {L"abc"}},           {L",,", {L"", L""}},
  };
  for (const auto& [text, expected] : cases) {
    Fields fields{L"stale"};
    SplitByChar(text, L",;", fields);  // only the first character of the separator counts
    EXPECT_EQ(fields, expected) << text;
  }
}

TEST(SplitByChar, EmptySeparatorKeepsTextWhole) {
  Fields fields;
  SplitByChar(L"a,b", L"", fields);
  EXPECT_EQ(fields, Fields{L"a,b"});
}

TEST(SplitByAnyOf, RunsOfDelimitersGiveNoEmptyTokens) {
  const std::pair<const wchar_t*, Fields> cases[] = {
      {L"  a b\t\tc  ", {L"a", L"b", L"c"}}, {L"a", {L"a"}}, {L" \t ", {}}, {L"", {}}, {L"x1 \t y2", {L"x1", L"y2"}},
  };
  for (const auto& [text, expected] : cases) {
    Fields tokens{L"stale"};
    SplitByAnyOf(text, L" \t", tokens);
    EXPECT_EQ(tokens, expected) << text;
  }
}

// The 5000-character case checks that output is not cut at a fixed buffer size. A null format
// gives empty text.
TEST(FormatText, FillsTheFormatHoweverLongTheResult) {
  const std::wstring longName(5000, L'名');
  const struct {
    const char* name;
    std::wstring made, wanted;
  } cases[] = {
      {"text and number", FormatText(L"“%ls”（错误代码：%d）", L"win10.iso", 65), L"“win10.iso”（错误代码：65）"},
      {"negative and hex", FormatText(L"%d %X", -1, 0x40u), L"-1 40"},
      {"long", FormatText(L"[%ls]", longName.c_str()), L"[" + longName + L"]"},
      {"no arguments", FormatText(L"100%%"), L"100%"},
      {"empty", FormatText(L""), L""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.made, c.wanted) << c.name;
  EXPECT_EQ(FormatText(nullptr), L"");
}

TEST(FormatDuration, HoursMinutesSecondsOfTheDay) {
  EXPECT_EQ(FormatDuration(3725), L"01:02:05");
  // 90000 seconds is one day plus 3600, so the hours wrap to 01.
  EXPECT_EQ(FormatDuration(90000), L"01:00:00");  // a day or more wraps
  EXPECT_EQ(FormatDuration(0), L"00:00:00");
  EXPECT_EQ(FormatDuration(86399), L"23:59:59");
}

// The unit index rises while the value is above 1023. 1047552 is exactly 1023 KB and stays there,
// while 1047553 divides once more to just under 1.0 at unit 2. The largest count, 2^64 - 1,
// reaches unit 6 at 16.0 because the double rounds up.
TEST(ByteSizes, ScaleStepsAbove1023) {
  struct Case {
    std::uint64_t bytes;
    int unit;
    double value;
  };
  const Case cases[] = {
      {0, 0, 0.0},
      {1023, 0, 1023.0},
      {1024, 1, 1.0},
      {1047552, 1, 1023.0},  // 1023 x 1024 stays in KB
      {1536ull << 20, 3, 1.5},
      {5ull << 40, 4, 5.0},
      {~0ull, 6, 16.0},
  };
  for (const Case& c : cases) {
    const ScaledSize s = ScaleByteCount(c.bytes);
    EXPECT_EQ(s.unit, c.unit) << c.bytes;
    EXPECT_DOUBLE_EQ(s.value, c.value) << c.bytes;
  }
  const ScaledSize justOver = ScaleByteCount(1047553);  // the step is taken above 1023, not 1024
  EXPECT_EQ(justOver.unit, 2);
  EXPECT_LT(justOver.value, 1.0);
  EXPECT_GT(justOver.value, 0.999);
}

// FormatByteSize rounds to one decimal below TB, so 0.999... MB shows as 1.0 MB. FormatByteCount
// always uses two decimals and no space.
TEST(ByteSizes, FormattedTexts) {
  EXPECT_EQ(FormatByteSize(1023), L"1023.0 bytes");
  EXPECT_EQ(FormatByteSize(1024), L"1.0 KB");
  EXPECT_EQ(FormatByteSize(1047552), L"1023.0 KB");
  EXPECT_EQ(FormatByteSize(1047553), L"1.0 MB");
  EXPECT_EQ(FormatByteSize(5ull << 40), L"5.00 TB");  // the second format from TB on
  EXPECT_EQ(FormatByteCount(1536ull << 10), L"1.50MB");
  EXPECT_EQ(FormatByteCount(100), L"100.00bytes");
  EXPECT_STREQ(ByteUnitName(8), L"YB");
}

// The result counts the terminating zero. The two bytes parsed from 0a:FF plus the terminator give
// 3, and the ':' is skipped as non-hex.
TEST(HexToBytes, SkipsNonHexAndTerminates) {
  unsigned char buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), 0xEE);
  EXPECT_EQ(HexToBytes(L"0a:FF", buffer, sizeof buffer), 3u);
  EXPECT_EQ(buffer[0], 0x0A);
  EXPECT_EQ(buffer[1], 0xFF);
  EXPECT_EQ(buffer[2], 0x00);
  EXPECT_EQ(buffer[3], 0xEE);  // nothing written past the terminator

  EXPECT_EQ(HexToBytes(L"123", buffer, sizeof buffer), 2u);  // the lone final digit is dropped
  EXPECT_EQ(buffer[0], 0x12);
  // Empty or null text still writes the terminator and returns 1.
  EXPECT_EQ(HexToBytes(L"", buffer, sizeof buffer), 1u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(HexToBytes(nullptr, buffer, sizeof buffer), 1u);
}

// With room for 3, two bytes are written and the last slot is kept for the terminator; a size of 0
// writes nothing. The view overload returns just the bytes, skipping the spaces, with no
// terminator.
TEST(HexToBytes, StopsAtTheBufferEnd) {
  unsigned char buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(HexToBytes(L"0102030405", buffer, 3), 3u);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 2);
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(buffer[3], 0xEE);
  EXPECT_EQ(HexToBytes(L"01", buffer, 0), 0u);
  EXPECT_EQ(HexToBytes(std::wstring_view(L"de AD be"
                                         L"EF")),
            (std::vector<unsigned char>{0xDE, 0xAD, 0xBE, 0xEF}));
}

// Thirty-two groups fill the whole 32-word array. Each is the value i times 0x01020304 plus 0xA0,
// printed as eight upper-case hex digits.
TEST(HexToWords, ReadsEightDigitGroups) {
  std::wstring text;
  for (int i = 0; i < 32; ++i) {
    wchar_t group[9];
    std::swprintf(group, 9, L"%08X", 0x01020304u * static_cast<unsigned>(i) + 0xA0u);
    text += group;
  }
  std::uint32_t words[32];
  HexToWords(text.c_str(), words);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(words[i], 0x01020304u * static_cast<unsigned>(i) + 0xA0u) << i;

  std::fill(std::begin(words), std::end(words), 0xEEEEEEEEu);
  HexToWords(L"ffffffff0000001", words);  // a short text: the rest reads as 0
  EXPECT_EQ(words[0], 0xFFFFFFFFu);
  EXPECT_EQ(words[1], 0x1u);
  for (int i = 2; i < 32; ++i) EXPECT_EQ(words[i], 0u) << i;

  // Groups are fixed 8-character windows. The first window, 12x45678, yields 0x12, and the second
  // starts at character 8 whatever the first held.
  HexToWords(L"12x45678abcdef01", words);  // a group stops at its first non-digit
  EXPECT_EQ(words[0], 0x12u);
  EXPECT_EQ(words[1], 0xABCDEF01u);
}

namespace {

std::vector<unsigned char> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Wraps TextEncodingOfSample; more says whether the file goes on past the sample.
int EncodingOf(const std::vector<unsigned char>& bytes, bool more = false) {
  return TextEncodingOfSample(bytes.data(), bytes.size(), more);
}

}  // namespace

// Only well-formed text with at least one byte above 0x7F counts as UTF-8.
TEST(IsUtf8Text, WellFormedWithHighBytes) {
  const std::pair<std::string, bool> cases[] = {
      {"plain ascii", false},  // 7-bit text goes to the ANSI code
      {"", false},
      {"\xE4\xB8\xAD\xE6\x96\x87", true},  // Chinese
      {"caf\xC3\xA9", true},
      {"\xE4\xB8", false},                 // cut inside a character
      {"\x80\x41", false},                 // continuation without a lead byte
      {"\xC3\x41", false},                 // lead byte followed by plain text
      {"\xD6\xD0\xCE\xC4", false},         // GBK text
      {"\xFC\x80\x80\x80\x80\x80", true},  // old 6-byte form is accepted
      {"\xFF\x80\x80\x80\x80", true},      // 0xFF opens four, as the detector always did
  };
  for (const auto& [text, expected] : cases) {
    const auto bytes = Bytes(text);
    EXPECT_EQ(IsUtf8Text(bytes.data(), bytes.size()), expected) << text;
  }
}

// Byte-order marks are tested first; with none, the content decides between plain UTF-8 and ANSI.
TEST(TextEncodingOfSample, MarksAndContent) {
  EXPECT_EQ(EncodingOf(Bytes("\xFF\xFE")), kTextUtf16Le);
  EXPECT_EQ(EncodingOf(Bytes("\xFE\xFF"
                             "a")),
            kTextUtf16Be);
  EXPECT_EQ(EncodingOf(Bytes("\xEF\xBB\xBF"
                             "abc")),
            kTextUtf8Bom);
  EXPECT_EQ(EncodingOf(Bytes("")), kTextAnsi);
  EXPECT_EQ(EncodingOf(Bytes("[a]\r\nk=v")), kTextAnsi);
  EXPECT_EQ(EncodingOf(Bytes("k=\xE4\xB8\xAD")), kTextUtf8Plain);
  EXPECT_EQ(EncodingOf(Bytes("k=\xD6\xD0")), kTextAnsi);
  // Two bytes of the UTF-8 mark are not the mark. As content they are an incomplete character in a
  // sample that ends the file.
  EXPECT_EQ(EncodingOf(Bytes("\xEF\xBB")), kTextAnsi);
}

TEST(TextEncodingOfSample, CharacterCutByTheSampleEndStillCountsWhenTheFileGoesOn) {
  const auto cut = Bytes("k=\xE4\xB8\xAD\xE6\x96");
  EXPECT_EQ(EncodingOf(cut, /*more=*/true), kTextUtf8Plain);
  EXPECT_EQ(EncodingOf(cut, /*more=*/false), kTextAnsi);  // the file really ends there
  // The allowance covers only a character cut at the very end; a stray continuation byte still
  // makes the sample ANSI.
  EXPECT_EQ(EncodingOf(Bytes("k=\x80\xE4"), true), kTextAnsi);
}

// A root keeps its backslash, a trailing backslash is ignored, a UNC path stops at its share, and
// a bare name has no parent.
TEST(PathText, ParentDirectory) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\a\\b.txt", L"C:\\a"},
      {L"C:\\a", L"C:\\"},
      {L"C:\\", L"C:\\"},
      {L"C:\\a\\", L"C:\\a"},
      {L"C:", L"C:"},
      {L"C:a", L"C:"},
      {L"\\a", L"\\"},
      {L"\\\\srv\\share\\f", L"\\\\srv\\share"},
      {L"name.txt", L""},
      {L"a\\b", L"a"},
      {L"", L""},
      {L"C:/a/b", L"C:"},  // forward slashes are not separators here
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(ParentDirectory(path), expected) << path;
}

TEST(PathText, FileNameAndExtension) {
  EXPECT_EQ(FileNameOf(L"C:\\a\\b.txt"), L"b.txt");
  EXPECT_EQ(FileNameOf(L"C:/a/b.txt"), L"b.txt");
  EXPECT_EQ(FileNameOf(L"C:b.txt"), L"b.txt");
  EXPECT_EQ(FileNameOf(L"C:\\a\\"), L"a\\");
  EXPECT_EQ(FileNameOf(L"b.txt"), L"b.txt");
  EXPECT_EQ(ExtensionOf(L"C:\\a\\b.tar.gz"), L".gz");
  EXPECT_EQ(ExtensionOf(L"C:\\a.d\\b"), L"");
  EXPECT_EQ(ExtensionOf(L"C:\\a\\b.x y"), L"");
  EXPECT_EQ(ExtensionOf(L"b."), L".");
}

// Unlike ParentDirectory, FolderPartOf also splits at '/', and trims a run of separators such as
// // as a whole.
TEST(PathText, FolderPartAndJoin) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\x\\y\\file.bin", L"C:\\x\\y"},
      {L"C:\\file.bin", L"C:\\"},
      {L"C:file.bin", L"C:"},
      {L"C:\\x\\y\\", L"C:\\x\\y"},
      {L"C:\\x//f", L"C:\\x"},
      {L"file.bin", L""},
      {L"\\\\srv\\share\\f", L"\\\\srv\\share"},
      {L"\\f", L"\\"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(FolderPartOf(path), expected) << path;
  // JoinPath adds a backslash only when the folder is non-empty and does not already end with one.
  EXPECT_EQ(JoinPath(L"C:\\x", L"f"), L"C:\\x\\f");
  EXPECT_EQ(JoinPath(L"C:\\", L"f"), L"C:\\f");
  EXPECT_EQ(JoinPath(L"", L"f"), L"f");
}

// The buffer has one spare slot holding '#', which shows that the call writes only the ten
// characters and the terminator.
TEST(RandomName, TenLettersAndDigitsEachCallFresh) {
  std::set<std::wstring> seen;
  for (int i = 0; i < 200; ++i) {
    wchar_t buffer[kRandomNameLength + 2];
    buffer[kRandomNameLength + 1] = L'#';
    MakeRandomName(buffer);
    const std::wstring name = buffer;
    ASSERT_EQ(name.size(), 10u);
    EXPECT_EQ(buffer[kRandomNameLength + 1], L'#');
    for (wchar_t c : name) EXPECT_TRUE(std::iswalnum(c) && c < 0x80) << name;
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 200u);  // calls in the same second give different names
}

// The expected text implies that kinds above 2 wrap modulo 3: kind 3 with pick 9 gives '9', and
// kind 4 with pick 27 gives 'B'.
TEST(RandomName, DrawsPickClassThenCharacter) {
  // kind, pick pairs: 1 -> 'A'+pick%26, 2 -> 'a'+pick%26, 0 -> '0'+pick%10
  const std::uint32_t draws[] = {1, 0, 2, 25, 3, 9, 4, 27, 5, 28, 6, 11, 7, 2, 8, 3, 9, 4, 10, 5};
  std::size_t next = 0;
  wchar_t buffer[kRandomNameLength + 1];
  brisane::util::FillRandomName(buffer, [&] { return draws[next++]; });
  EXPECT_STREQ(buffer, L"Az9Bc1Cd4F");
}
