#include "util/text_encoding.h"

namespace {

struct Utf8Scan {
  bool wellFormed = true;
  bool sawHighByte = false;
  int pending = 0;  // continuation bytes still expected at the end
};

Utf8Scan ScanUtf8(const unsigned char* bytes, std::size_t count) {
  Utf8Scan scan;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = bytes[i];
    if (b >= 0x80) scan.sawHighByte = true;
    if (scan.pending > 0) {
      if ((b & 0xC0) != 0x80) {
        scan.wellFormed = false;
        return scan;
      }
      --scan.pending;
    } else if (b < 0x80) {
      continue;
    } else if (b == 0xFC || b == 0xFD) {
      scan.pending = 5;
    } else if (b >= 0xF8) {  // 0xF8-0xFB, and also 0xFE and 0xFF
      scan.pending = 4;
    } else if (b >= 0xF0) {
      scan.pending = 3;
    } else if (b >= 0xE0) {
      scan.pending = 2;
    } else if (b >= 0xC0) {
      scan.pending = 1;
    } else {  // a continuation byte with no lead byte
      scan.wellFormed = false;
      return scan;
    }
  }
  return scan;
}

}  // namespace

bool IsUtf8Text(const unsigned char* bytes, std::size_t count) {
  const Utf8Scan scan = ScanUtf8(bytes, count);
  return scan.wellFormed && scan.pending == 0 && scan.sawHighByte;
}

int TextEncodingOfSample(const unsigned char* bytes, std::size_t count, bool more) {
  if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return kTextUtf16Le;
  if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return kTextUtf16Be;
  if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return kTextUtf8Bom;
  const Utf8Scan scan = ScanUtf8(bytes, count);
  // A sample cut off inside a character says nothing against UTF-8.
  const bool complete = scan.pending == 0 || more;
  return scan.wellFormed && complete && scan.sawHighByte ? kTextUtf8Plain : kTextAnsi;
}
