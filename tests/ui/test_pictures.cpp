/*
 * Builds small image files byte by byte in memory, so the control tests need no picture files on
 * disk. SolidBmp writes an uncompressed 24-bit bitmap in one colour, and TinyGif writes a 1 x 1
 * animated GIF with one frame for each delay it is given. Both append to a vector through the
 * little-endian writers Put16 and Put32, and each call returns a new vector.
 */
#include "test_pictures.h"

namespace brisane::ui::test {
namespace {

// Writes the low 16 bits, low byte first, and drops any higher bits: 0x1234 gives 0x34 then 0x12.
void Put16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

// Writes a little-endian value as two halves with the low half first, so 0x12345678 gives 78 56 34
// 12.
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

std::vector<unsigned char> SolidBmp(int cx, int cy, std::uint32_t rgb) {
  // Pads each row to a multiple of four bytes: cx = 5 gives 15 + 3 = 18, which masks down to 16.
  const int stride = (cx * 3 + 3) & ~3;
  const std::uint32_t pixels = static_cast<std::uint32_t>(stride * cy);
  std::vector<unsigned char> out{'B', 'M'};
  Put32(out, 54 + pixels);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(cx));
  Put32(out, static_cast<std::uint32_t>(cy));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, pixels);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = 0; y < cy; ++y) {
    for (int x = 0; x < cx; ++x) {
      // Writes the colour low byte first, so 0xRRGGBB comes out as blue, green, red.
      out.push_back(static_cast<unsigned char>(rgb & 0xFF));
      out.push_back(static_cast<unsigned char>((rgb >> 8) & 0xFF));
      out.push_back(static_cast<unsigned char>((rgb >> 16) & 0xFF));
    }
    // Pads with zeros from the last pixel byte up to the stride, which is one zero byte for cx =
    // 5.
    for (int pad = cx * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

std::vector<unsigned char> TinyGif(const std::vector<std::uint16_t>& delays) {
  std::vector<unsigned char> out{'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, 1);
  Put16(out, 1);
  out.insert(out.end(), {0x80, 0, 0});                 // two-entry global colour table
  out.insert(out.end(), {0, 0, 0, 0xFF, 0xFF, 0xFF});  // black, white
  // Loop for ever.
  out.insert(out.end(), {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
  unsigned colour = 0;
  // Writes one frame per delay, so an empty list gives only the header and the trailer.
  for (std::uint16_t delay : delays) {
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x00});
    Put16(out, delay);
    out.insert(out.end(), {0x00, 0x00});
    out.insert(out.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    // LZW, minimum code size 2: clear, pixel, end.
    out.insert(out.end(), {0x02, 0x02, static_cast<unsigned char>(colour ? 0x4C : 0x44), 0x01, 0x00});
    // Flips between 0 and 1 so that each frame uses the other of the two pixel byte values from
    // the frame before it.
    colour ^= 1;
  }
  out.push_back(0x3B);
  return out;
}

}  // namespace brisane::ui::test
