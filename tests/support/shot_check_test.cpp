// The blank-shot judgement on drawn pictures: a one-colour window, a page area with nothing
// drawn, a page with frames but no text, and a page with controls and text.
#include "shot_check.h"

#include <gtest/gtest.h>

namespace {

using brisane::shots::Area;
using brisane::shots::Picture;
using brisane::shots::WhyBlank;

constexpr int kWidth = 300, kHeight = 200;
const Area kWindow{0, 0, kWidth, kHeight};
const Area kPage{100, 50, kWidth, kHeight};  // below a header, right of a side bar

Picture Filled(std::uint32_t colour) {
  return Picture{kWidth, kHeight, std::vector<std::uint32_t>(kWidth * kHeight, colour)};
}

void Fill(Picture& p, Area a, std::uint32_t colour) {
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x) p.pixels[y * kWidth + x] = colour;
}

// A header with a gradient (many colours) over the window's top.
void DrawHeader(Picture& p) {
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < kWidth; ++x) p.pixels[y * kWidth + x] = ((x & 0xFF) << 8) | ((y * 5) & 0xFF);
}

// Frames of controls in light shades: colours, but nothing dark.
void DrawFrames(Picture& p) {
  for (int i = 0; i < 20; ++i) Fill(p, {110 + i * 9, 60, 110 + i * 9 + 6, 70}, 0xD0D0D0 + i * 0x010101);
}

// Glyph-like dark strokes with anti-aliased edges.
void DrawText(Picture& p) {
  for (int c = 0; c < 12; ++c) {
    Fill(p, {120 + c * 12, 100, 122 + c * 12, 112}, 0x202020);
    Fill(p, {122 + c * 12, 100, 123 + c * 12, 112}, 0x808080);
  }
}

TEST(ShotCheck, JudgesWhatThePictureShows) {
  struct Case {
    const char* name;
    bool header, frames, text;
    const char* expected;  // part of the reason, empty when the shot shows the page
  } cases[] = {
      {"one grey area", false, false, false, "colours"},
      {"header over an empty page", true, false, false, "page area shows only"},
      {"frames without text", true, true, false, "no text"},
      {"page with controls and text", true, true, true, ""},
  };
  for (const Case& c : cases) {
    Picture p = Filled(0xF5F5F5);
    if (c.header) DrawHeader(p);
    if (c.frames) DrawFrames(p);
    if (c.text) DrawText(p);
    const std::string why = WhyBlank(p, kWindow, kPage);
    if (*c.expected)
      EXPECT_NE(why.find(c.expected), std::string::npos) << c.name << ": " << why;
    else
      EXPECT_EQ(why, "") << c.name;
  }
}

TEST(ShotCheck, OneColourOverNearlyAllTheWindowIsBlankEvenWithManyColours) {
  Picture p = Filled(0xF0F0F0);
  for (int i = 0; i < 60; ++i) p.pixels[i * 2] = 0x100000 * (i % 16) + i;  // a row of specks
  EXPECT_NE(WhyBlank(p, kWindow, {}).find("one colour covers"), std::string::npos);
}

TEST(ShotCheck, AreasOutsideThePictureAreClipped) {
  Picture p = Filled(0xF5F5F5);
  DrawHeader(p);
  DrawFrames(p);
  DrawText(p);
  EXPECT_EQ(WhyBlank(p, {-50, -50, kWidth + 50, kHeight + 50}, {100, 50, 900, 900}), "");
  EXPECT_EQ(WhyBlank(p, {400, 400, 500, 500}, {}), "the window is not in the picture");
}

}  // namespace
