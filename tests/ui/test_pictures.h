// Small pictures made in memory for the control tests.
#pragma once

#include <cstdint>
#include <vector>

namespace brisane::ui::test {

// A 24-bit BMP file of `cx` x `cy` pixels in one colour (0xRRGGBB).
std::vector<unsigned char> SolidBmp(int cx, int cy, std::uint32_t rgb);

// A 1 x 1 GIF with one frame per delay (hundredths of a second).
std::vector<unsigned char> TinyGif(const std::vector<std::uint16_t>& delays);

}  // namespace brisane::ui::test
