// Telling the encoding of a text file from its first bytes.
#pragma once

#include <cstddef>

// Codes of DetectTextEncoding.
enum TextEncoding : int {
  kTextOpenFailed = -1,
  kTextAnsi = 1,       // 8-bit text in the local ANSI code page
  kTextUtf16Le = 2,    // starts FF FE
  kTextUtf16Be = 3,    // starts FE FF
  kTextUtf8Bom = 4,    // starts EF BB BF
  kTextUtf8Plain = 5,  // valid UTF-8 with at least one multi-byte character, no mark
};

// True when the bytes are well-formed UTF-8 (lead bytes up to 0xFF open up to five
// continuation bytes; nothing may be left pending at the end) and hold at least one byte of
// 0x80 or above. Pure 7-bit text is not reported as UTF-8.
bool IsUtf8Text(const unsigned char* bytes, std::size_t count);

// The encoding code of a file whose first `count` bytes these are. `more` tells that the file
// goes on past them: a multi-byte character cut by the end of the sample then still counts
// as well-formed.
int TextEncodingOfSample(const unsigned char* bytes, std::size_t count, bool more);
