// Does a screenshot show a page? A shot that is (nearly) one colour, or whose page area has
// no controls or no text drawn in it, is blank: a test that takes one fails and names the
// page. The same judgement as tools/blank_check.py, which scripts/test runs over every PNG
// under build/screenshots/, plus a closer look at the page area the test knows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace brisane::shots {

// Pixels as 0x00RRGGBB, rows top-down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu; }
};

struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Fewer colours than this over the window, or one colour over more than this share of it: blank.
constexpr std::size_t kWindowMinColours = 40;
constexpr double kWindowMaxTopShare = 0.97;
// A page with its controls shows at least this many colours (frames, fields, anti-aliased text)...
constexpr std::size_t kPageMinColours = 16;
// ...and text: pixels far from the page's background colour (glyph strokes, borders, pictures).
constexpr std::size_t kPageMinInkPixels = 150;

inline int Luminance(std::uint32_t c) {
  return (299 * ((c >> 16) & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * (c & 0xFF)) / 1000;
}

// Empty when the picture shows something in `window` and in `page`; else why it is blank.
// Areas are clipped to the picture; an empty page area skips the page checks.
inline std::string WhyBlank(const Picture& picture, Area window, Area page) {
  const auto clip = [&](Area a) {
    a.left = std::clamp(a.left, 0, picture.width);
    a.right = std::clamp(a.right, 0, picture.width);
    a.top = std::clamp(a.top, 0, picture.height);
    a.bottom = std::clamp(a.bottom, 0, picture.height);
    return a;
  };
  const auto tally = [&](Area a, int step) {
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (int y = a.top; y < a.bottom; y += step)
      for (int x = a.left; x < a.right; x += step) ++counts[picture.At(x, y)];
    return counts;
  };
  const auto top = [](const std::unordered_map<std::uint32_t, std::size_t>& counts) {
    std::pair<std::uint32_t, std::size_t> best{0, 0};
    std::size_t total = 0;
    for (const auto& c : counts) {
      total += c.second;
      if (c.second > best.second) best = c;
    }
    return std::make_pair(best, total);
  };

  window = clip(window);
  if (window.right <= window.left || window.bottom <= window.top) return "the window is not in the picture";
  const auto counts = tally(window, 2);
  const auto [best, total] = top(counts);
  if (counts.size() < kWindowMinColours) return "the window shows only " + std::to_string(counts.size()) + " colours";
  if (best.second > kWindowMaxTopShare * total)
    return "one colour covers " + std::to_string(best.second * 100 / total) + "% of the window";

  page = clip(page);
  if (page.right <= page.left || page.bottom <= page.top) return {};
  const auto pageCounts = tally(page, 1);
  if (pageCounts.size() < kPageMinColours)
    return "the page area shows only " + std::to_string(pageCounts.size()) + " colours (no controls drawn)";
  const int background = Luminance(top(pageCounts).first.first);
  std::size_t ink = 0;
  for (const auto& c : pageCounts)
    if (std::abs(Luminance(c.first) - background) > 96) ink += c.second;
  if (ink < kPageMinInkPixels) return "no text drawn in the page area";
  return {};
}

}  // namespace brisane::shots
