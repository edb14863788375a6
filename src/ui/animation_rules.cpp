/*
 * Stateless helpers for drawing: frame timing and wrap-around, a progress range mapped to a whole
 * percentage and a bar length, and colour choices for a darker shade and for readable text.
 */
#include "ui/animation_rules.h"

#include <cmath>

#include <algorithm>
#include <cstdlib>

namespace brisane::ui {

unsigned FrameDelayMs(const std::vector<std::uint32_t>& delays, unsigned frame) {
  constexpr unsigned kDefaultMs = 70;
  // Stored delays count tens of milliseconds, so 5 gives 50 ms; a missing frame or a delay of 0
  // gives 70 ms.
  if (frame >= delays.size() || delays[frame] == 0) return kDefaultMs;
  return delays[frame] * 10;
}

unsigned NextFrame(unsigned frame, unsigned count) {
  return count == 0 ? 0 : (frame + 1) % count;
}

int ProgressPercent(int position, int low, int high) {
  // The offset brings a range that does not start at 0 back to 0.
  const long long span = static_cast<long long>(high) - low;
  const long long offset = -static_cast<long long>(low);
  // Example: low 0, high 200 and position 50 give a scale of 0.5 and 25; an empty range counts as
  // a span of 100, so nothing divides by zero.
  const double scale = 100.0 / static_cast<double>(span == 0 ? 100 : span);
  const double percent = static_cast<double>(std::llabs(static_cast<long long>(position)) + offset) * scale;
  return static_cast<int>(percent);
}

float FilledLength(float trackLength, int percent) {
  return trackLength * static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
}

std::uint32_t DarkerShade(std::uint32_t argb) {
  // Each channel becomes 0.7 of itself, truncated, so 255 gives 178; alpha is kept.
  auto shade = [](std::uint32_t c) { return static_cast<std::uint32_t>(c * 0.4 * 0.5 + c / 2.0); };
  const std::uint32_t a = argb & 0xFF000000u;
  const std::uint32_t r = shade((argb >> 16) & 0xFF);
  const std::uint32_t g = shade((argb >> 8) & 0xFF);
  const std::uint32_t b = shade(argb & 0xFF);
  return a | (r << 16) | (g << 8) | b;
}

namespace {

// Relative luminance of an sRGB colour (alpha ignored).
double Luminance(std::uint32_t argb) {
  auto linear = [](std::uint32_t c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear((argb >> 16) & 0xFF) + 0.7152 * linear((argb >> 8) & 0xFF) + 0.0722 * linear(argb & 0xFF);
}

double Contrast(std::uint32_t a, std::uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

std::uint32_t ReadableTextColour(std::uint32_t preferred, std::uint32_t surface) {
  // The preferred colour stays when its contrast ratio against the surface is at least 4.5;
  // otherwise opaque white or black is used, whichever contrasts more, with white winning ties.
  if (Contrast(preferred, surface) >= 4.5) return preferred;
  const std::uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
  return Contrast(white, surface) >= Contrast(black, surface) ? white : black;
}

std::wstring ProgressText(int percent) {
  return std::to_wstring(percent) + L"%";
}

}  // namespace brisane::ui
