/*
 * Checks, without any window, the rule functions behind the drawn message box's layout, line
 * fitting, placement and countdown, the skinned buttons' picture choice and group walk, the
 * animation and progress-bar maths, and the owner-drawn menu's sizes. Each test feeds fixed sizes,
 * states or colours and compares the result with values worked out by hand. Line fitting is
 * measured with FixedMeasure, so every width is exact. The fitted lines' sizes then go back
 * through ComputeMessageBoxLayout, so the final box is checked against the work area.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ui/animation_rules.h"
#include "ui/menu_rules.h"
#include "ui/message_box_layout.h"
#include "ui/skin_rules.h"

using namespace brisane::ui;

// A single 19-pixel line still gets the 45-pixel text area and the 350 x 185 minimum. The icon
// spans x 20 to 66, and the text runs from 86 (20 past the icon) to 330 (20 short of the edge).
// The one button is centred at (350 - 100) / 2 = 125 and ends at 185 - 20 = 165, and with `false`
// the second button is empty.
TEST(MessageBoxLayout, OneShortLineGivesTheSmallestBox) {
  const MessageBoxLayout l = ComputeMessageBoxLayout({{120, 19}}, false);
  EXPECT_EQ(l.width, 350);
  EXPECT_EQ(l.height, 185);
  EXPECT_EQ(l.textHeight, 45);
  EXPECT_EQ(l.firstButton, (BoxRect{125, 130, 225, 165}));
  EXPECT_EQ(l.secondButton, BoxRect{});
  EXPECT_EQ(l.iconRect, (BoxRect{20, 70, 66, 115}));
  EXPECT_EQ(l.textRect, (BoxRect{86, 80, 330, 125}));
}

// 65 is 20 more than the minimum 45, so the height grows from 185 to 205. The buttons sit 10
// pixels either side of 506 / 2 = 253, giving 243 and 263, and end at 205 - 20 = 185.
TEST(MessageBoxLayout, WidestLineAndLineCountSizeTheBox) {
  // 3 lines of 20 pixels: 60 + 5 = 65 of text; the widest line 400 + 60 + 46.
  const MessageBoxLayout l = ComputeMessageBoxLayout({{100, 20}, {400, 20}, {10, 20}}, true);
  EXPECT_EQ(l.width, 506);
  EXPECT_EQ(l.textHeight, 65);
  EXPECT_EQ(l.height, 205);
  EXPECT_EQ(l.firstButton, (BoxRect{143, 150, 243, 185}));
  EXPECT_EQ(l.secondButton, (BoxRect{263, 150, 363, 185}));
}

TEST(MessageBoxLayout, ABlankLineMeasuredEmptyStillTakesALine) {
  // A blank line between two paragraphs, measured as 0 x 0: the text is still three lines
  // high, so the last line is not hidden under the buttons.
  const MessageBoxLayout blank = ComputeMessageBoxLayout({{100, 20}, {0, 0}, {10, 20}}, true);
  const MessageBoxLayout measured = ComputeMessageBoxLayout({{100, 20}, {0, 20}, {10, 20}}, true);
  EXPECT_EQ(blank.textHeight, 65);
  EXPECT_EQ(blank.height, measured.height);
  EXPECT_EQ(blank.firstButton, measured.firstButton);
}

// A trailing separator leaves an empty last piece, and an empty separator never splits.
TEST(MessageBoxLayout, SplitsAtTheSeparatorOnly) {
  EXPECT_EQ(SplitMessageLines(L"a\nbb\n", L"\n"), (std::vector<std::wstring>{L"a", L"bb", L""}));
  EXPECT_EQ(SplitMessageLines(L"一行", L"\n"), (std::vector<std::wstring>{L"一行"}));
  EXPECT_EQ(SplitMessageLines(L"a\nb", L""), (std::vector<std::wstring>{L"a\nb"}));
}

namespace {

// A font of fixed advances: 16 pixels for a CJK character, 8 for the rest (a surrogate pair
// counts 16 on its second half), 20 pixels a line.
TextMeasure FixedMeasure() {
  // The extents are running totals, one per UTF-16 unit, so "a下" gives {8, 24}. A high surrogate
  // adds 0 and its low half adds 16, so a pair adds 16 in all.
  TextMeasure m;
  m.lineHeight = 20;
  m.extents = [](std::wstring_view line) {
    std::vector<int> ext;
    int x = 0;
    for (wchar_t c : line) {
      x += c >= 0xDC00 && c <= 0xDFFF ? 16 : c >= 0xD800 && c <= 0xDBFF ? 0 : c >= 0x2E80 ? 16 : 8;
      ext.push_back(x);
    }
    return ext;
  };
  return m;
}

// Returns the last running total, or 0 for an empty line.
int WidthOf(const std::wstring& line) {
  const std::vector<int> ext = FixedMeasure().extents(line);
  return ext.empty() ? 0 : ext.back();
}

std::wstring Repeat(const std::wstring& piece, int times) {
  std::wstring text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace

// For each case, every fitted line must fit the width left after three side margins and the icon,
// and no line may start with a low surrogate. The box laid out from those lines may be as wide as
// the minimum box even in an area narrower than that, as in the 300-pixel case.
TEST(MessageBoxLayout, LongMessagesFitTheWorkArea) {
  const std::wstring longTitle = Repeat(L"W", 10000);
  const std::wstring failure = L"“" + longTitle + L"”的所有下载地址都未能提供完好的文件，下载失败（错误代码：1）。";
  struct Case {
    const char* name;
    std::wstring text;
    BoxSize area;
    bool wholeText;  // every character shown once, in order; otherwise the start and the end, with "…" between
  };
  const Case cases[] = {
      {"short line", L"确定要退出吗？", {1280, 800}, true},
      {"two lines", L"第一行\n第二行", {1280, 800}, true},
      {"words break at spaces", Repeat(L"word ", 400), {1280, 800}, true},
      {"an unbroken run breaks anywhere", Repeat(L"A", 600), {1280, 800}, true},
      {"CJK text", Repeat(L"下载", 300), {1024, 768}, true},
      {"surrogate pairs stay whole", Repeat(L"\U0001F600", 300), {640, 480}, true},
      {"a narrow work area", Repeat(L"下载地址 ", 40), {300, 600}, true},
      {"10,000-character title in a failure", failure, {1280, 800}, false},
      {"10,000-character title on a small screen", failure, {800, 600}, false},
  };
  const MessageBoxMetrics m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::wstring> lines = FitMessageLines(c.text, L"\n", FixedMeasure(), c.area, m);
    ASSERT_FALSE(lines.empty());
    std::vector<BoxSize> sizes;
    for (const std::wstring& line : lines) {
      EXPECT_LE(WidthOf(line), c.area.cx - 3 * m.sideMargin - m.iconWidth) << "line: " << lines.size();
      EXPECT_FALSE(!line.empty() && line[0] >= 0xDC00 && line[0] <= 0xDFFF) << "a surrogate pair split";
      sizes.push_back({WidthOf(line), 20});
    }
    const MessageBoxLayout layout = ComputeMessageBoxLayout(sizes, false, m);
    EXPECT_LE(layout.width, std::max(c.area.cx, m.minWidth));
    EXPECT_LE(layout.height, c.area.cy);
    // The pieces joined again, without the breaks of the text or of the box.
    std::wstring shown, whole;
    for (const std::wstring& line : lines) shown += line;
    // `whole` is the text without its '\n' characters, and equality with `shown` means no break
    // drops or adds a character, not even the spaces where words were broken.
    for (wchar_t ch : c.text)
      if (ch != L'\n') whole += ch;
    if (c.wholeText) {
      EXPECT_EQ(shown, whole);
    } else {
      const std::wstring start = L"“WWWWWWWWWW",
                         cause = L"”的所有下载地址都未能提供完好的文件，下载失败（错误代码：1）。";
      EXPECT_EQ(shown.substr(0, start.size()), start);  // what the message is about...
      // In cut cases, a line holding only U+2026 marks where the middle was left out.
      EXPECT_NE(std::find(lines.begin(), lines.end(), L"\u2026"), lines.end());
      ASSERT_GE(shown.size(), cause.size());
      EXPECT_EQ(shown.substr(shown.size() - cause.size()), cause);  // ...and why it failed
    }
  }
}

// PlaceInside moves the box without resizing it. The 350-wide box at x 1100 shifts to end at 1280,
// starting at 930, and the 185-high one at y 700 ends at 770, starting at 585. A box larger than
// the area keeps its size with its top-left at the area's.
TEST(MessageBoxLayout, TheBoxIsMovedInsideTheWorkArea) {
  const BoxRect area{0, 0, 1280, 770};
  struct Case {
    BoxRect box, placed;
  };
  const Case cases[] = {
      {{100, 100, 450, 285}, {100, 100, 450, 285}},     // inside: stays
      {{1100, 700, 1450, 885}, {930, 585, 1280, 770}},  // past the right and the bottom
      {{-200, -50, 150, 135}, {0, 0, 350, 185}},        // above and left of it
      {{-300, -300, 1500, 900}, {0, 0, 1800, 1200}},    // larger: its top-left corner shows
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceInside(c.box, area), c.placed);
}

// Tick returns true only on the tick that reaches zero (3, 2, 1, 0, so the third). After that the
// countdown is inactive and never returns true again.
TEST(BoxCountdown, ThreeSecondsShowTwoStepsThenClose) {
  BoxCountdown c(true, 3);
  EXPECT_FALSE(c.Tick());
  EXPECT_EQ(CountdownCaption(L"是", c.Seconds()), L"是(2)");
  EXPECT_FALSE(c.Tick());
  EXPECT_EQ(c.Seconds(), 1);
  EXPECT_TRUE(c.Tick());
  EXPECT_FALSE(c.Active());
  EXPECT_FALSE(c.Tick());  // closes once
}

// A cancelled countdown and one built inactive never close, while a count of 0 closes on its first
// Tick.
TEST(BoxCountdown, CancelledOrNeverStartedNeverCloses) {
  BoxCountdown c(true, 2);
  c.Cancel();
  EXPECT_FALSE(c.Tick());
  EXPECT_FALSE(c.Tick());
  BoxCountdown off(false, 3);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(off.Tick());
  BoxCountdown zero(true, 0);  // would otherwise count into negative seconds forever
  EXPECT_TRUE(zero.Tick());
}

// Only the button-type bits decide: BS_AUTOCHECKBOX (3) and BS_AUTORADIOBUTTON (9) map to their
// kinds whatever WS_GROUP (0x20000) says. BS_CHECKBOX (2) and BS_RADIOBUTTON (4) count as push
// buttons.
TEST(SkinRules, KindFollowsTheOriginalStyle) {
  EXPECT_EQ(SkinKindFromStyle(0x50000003), SkinKind::CheckBox);
  EXPECT_EQ(SkinKindFromStyle(0x50020009), SkinKind::RadioButton);
  EXPECT_EQ(SkinKindFromStyle(0x50000000), SkinKind::PushButton);
  EXPECT_EQ(SkinKindFromStyle(0x50000002), SkinKind::PushButton);  // plain check box is not ours
  EXPECT_EQ(SkinKindFromStyle(0x50000004), SkinKind::PushButton);
}

// Disabled wins when a disabled picture exists. Without one, a checked radio button stays Pressed,
// the rest show Normal, and a press on a disabled button is ignored. A missing hover picture falls
// back to Pressed for push buttons and to Normal for unchecked check boxes and radio buttons, and
// no pictures at all gives None.
TEST(SkinRules, PictureChoiceWithFallbacks) {
  using K = SkinKind;
  using P = SkinPicture;
  const SkinPictures all{true, true, true, true};
  const SkinPictures two{true, true, false, false};
  struct Case {
    K kind;
    SkinState state;
    SkinPictures have;
    P expected;
  } cases[] = {
      {K::PushButton, {}, all, P::Normal},
      {K::PushButton, {.pressed = true}, all, P::Pressed},
      {K::RadioButton, {.checked = true}, all, P::Pressed},
      {K::PushButton, {.hover = true}, all, P::Hover},
      {K::PushButton, {.hover = true}, two, P::Pressed},  // push button without hover picture
      {K::CheckBox, {.hover = true}, two, P::Normal},     // check box without one
      {K::RadioButton, {.hover = true}, two, P::Normal},
      {K::RadioButton, {.checked = true, .hover = true}, two, P::Pressed},
      {K::PushButton, {.disabled = true, .hover = true}, all, P::Disabled},
      {K::RadioButton, {.disabled = true, .checked = true}, two, P::Pressed},
      {K::RadioButton, {.disabled = true}, two, P::Normal},
      {K::PushButton, {.disabled = true, .pressed = true}, two, P::Normal},
      {K::PushButton, {}, SkinPictures{}, P::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseSkinPicture(c.kind, c.state, c.have), c.expected)
        << "kind " << static_cast<int>(c.kind) << " d" << c.state.disabled << " p" << c.state.pressed << " c"
        << c.state.checked << " h" << c.state.hover;
  }
}

// GroupPeers collects the handles after the start, following `walk` until it meets the start or a
// repeat. From 5 it sees 3 and 1, 7 leads only to itself, and 1, 2, 3 stops at the repeated 2.
TEST(SkinRules, GroupPeersWalksTheWholeRingOnce) {
  // Group ring 1 -> 5 -> 3 -> 1: members need not be adjacent in creation order.
  std::map<int, int> next{{1, 5}, {5, 3}, {3, 1}};
  auto walk = [&](int h) { return next.count(h) ? next[h] : 0; };
  EXPECT_EQ(GroupPeers(5, walk), (std::vector<int>{3, 1}));
  std::map<int, int> alone{{7, 7}};
  EXPECT_TRUE(GroupPeers(7, [&](int h) { return alone[h]; }).empty());
  // A walk that never returns to the start stops at the first repeat.
  std::map<int, int> loop{{1, 2}, {2, 3}, {3, 2}};
  EXPECT_EQ(GroupPeers(1, [&](int h) { return loop[h]; }), (std::vector<int>{2, 3}));
}

// Delays are in hundredths of a second, so 5 gives 50 ms and 12 gives 120 ms. A 0 delay and an
// index past the list both give 70 ms. NextFrame wraps to 0 at the count, and a count of 0 or 1
// stays on frame 0.
TEST(AnimationRules, ZeroOrMissingDelaysCountAsSeventyMs) {
  const std::vector<std::uint32_t> delays{0, 5, 12};
  EXPECT_EQ(FrameDelayMs(delays, 0), 70u);
  EXPECT_EQ(FrameDelayMs(delays, 1), 50u);
  EXPECT_EQ(FrameDelayMs(delays, 2), 120u);
  EXPECT_EQ(FrameDelayMs(delays, 3), 70u);
  EXPECT_EQ(FrameDelayMs({}, 0), 70u);
  EXPECT_EQ(NextFrame(2, 3), 0u);
  EXPECT_EQ(NextFrame(0, 1), 0u);  // a still picture keeps frame 0
  EXPECT_EQ(NextFrame(4, 0), 0u);
}

// The percentage is (pos - min) x 100 / (max - min), truncated: (30 - 10) x 100 / 100 = 20.
// FilledLength takes that share of the length, clamped to 0..100: 200 x 25 / 100 = 50.
TEST(AnimationRules, ProgressPercentAndFill) {
  EXPECT_EQ(ProgressPercent(0, 0, 100), 0);
  EXPECT_EQ(ProgressPercent(57, 0, 100), 57);
  EXPECT_EQ(ProgressPercent(100, 0, 100), 100);
  EXPECT_EQ(ProgressPercent(1, 0, 3), 33);  // truncated
  EXPECT_EQ(ProgressPercent(500, 0, 1000), 50);
  EXPECT_EQ(ProgressPercent(30, 10, 110), 20);  // range not starting at 0
  EXPECT_EQ(ProgressPercent(-40, 0, 100), 40);  // magnitude of the position
  EXPECT_EQ(ProgressPercent(5, 0, 0), 5);       // empty range does not divide by zero
  EXPECT_FLOAT_EQ(FilledLength(200.f, 25), 50.f);
  EXPECT_FLOAT_EQ(FilledLength(200.f, 140), 200.f);
  EXPECT_FLOAT_EQ(FilledLength(200.f, -3), 0.f);
  EXPECT_EQ(ProgressText(0), L"0%");
  EXPECT_EQ(ProgressText(100), L"100%");
}

// The preferred colour is kept where it reads against the surface, and otherwise black or white
// comes back. Black on pure blue gives white, and white on white gives black.
TEST(AnimationRules, ProgressTextStaysReadableOverFillAndTrack) {
  const struct {
    const char* name;
    std::uint32_t preferred, surface, expected;
  } cases[] = {
      {"black over the pure blue fill", 0xFF000000u, 0xFF0000FFu, 0xFFFFFFFFu},
      {"black over the light blue track", 0xFF000000u, 0xFFADD8E6u, 0xFF000000u},
      {"white over a white track", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u},
      {"dark grey over the theme's blue", 0xFF333333u, 0xFF2D8CF0u, 0xFF000000u},
      {"white over a dark fill stays", 0xFFFFFFFFu, 0xFF202020u, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadableTextColour(c.preferred, c.surface), c.expected) << c.name;
}

// The results match each channel scaled by 0.7 and truncated, with alpha untouched: 255 x 0.7 =
// 178.5 gives 178, which is 0xB2.
TEST(AnimationRules, DarkerShadeOfTheTrackColour) {
  // 0xADD8E6: AD=173 -> 121, D8=216 -> 151, E6=230 -> 161; alpha kept.
  EXPECT_EQ(DarkerShade(0xFFADD8E6u), 0xFF7997A1u);
  EXPECT_EQ(DarkerShade(0xFF000000u), 0xFF000000u);
  EXPECT_EQ(DarkerShade(0x80FFFFFFu), 0x80B2B2B2u);
}

// A side bar is 20 wide with no height. A separator is 7 high with a 15-pixel check height. An
// 80-pixel text gives 2 x 20 + 80 + 12 - 14 = 118 wide, and its height is at least 24, so 17 gives
// 24 while 30 stays 30.
TEST(MenuRules, MeasuringByItemKind) {
  MenuMeasureInput side{.sideBar = true};
  EXPECT_EQ(MeasureMenuItem(side).cx, 20);
  EXPECT_EQ(MeasureMenuItem(side).cy, 0);
  MenuMeasureInput sep{.separator = true, .menuCheckHeight = 15};
  EXPECT_EQ(MeasureMenuItem(sep).cy, 7);
  EXPECT_EQ(MeasureMenuItem(sep).cx, 0);
  MenuMeasureInput text{.text = {80, 17}, .menuCheckHeight = 15, .menuCheckWidth = 15};
  EXPECT_EQ(MeasureMenuItem(text).cx, 2 * 20 + 80 + 12 - 14);
  EXPECT_EQ(MeasureMenuItem(text).cy, 24);
  text.text.cy = 30;
  EXPECT_EQ(MeasureMenuItem(text).cy, 30);
}

// Step 0 gives the first colour, step 255 the second, and step 128 about halfway, so 0xC0 (192)
// becomes 0x60 (96).
TEST(MenuRules, SideBarGradientEnds) {
  EXPECT_EQ(GradientStep(0xC00000, 0x000000, 0), 0xC00000u);
  EXPECT_EQ(GradientStep(0xC00000, 0x000000, 255), 0x000000u);
  EXPECT_EQ(GradientStep(0xC00000, 0x000000, 128), 0x600000u);
}
