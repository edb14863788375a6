// Portable text helpers: splitting, the size and duration formatters, and (through the
// headers below) hex decoding, encoding detection and path texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/hex_text.h"
#include "util/path_text.h"
#include "util/text_encoding.h"
#include "util/versions.h"

// Empties `fields`, then fills it with the fields of `text` cut at each occurrence of the
// first character of `separator`. With ",": "a,,b" -> a, "", b; ",a" -> "", a; "a," -> a;
// "" -> nothing. An empty separator leaves `text` whole.
void SplitByChar(std::wstring_view text, std::wstring_view separator, std::vector<std::wstring>& fields);

// Empties `tokens`, then fills it with the non-empty runs of `text` between characters of
// `delimiters`.
void SplitByAnyOf(std::wstring_view text, std::wstring_view delimiters, std::vector<std::wstring>& tokens);

// The printf-style format filled with the arguments (wide texts as %ls), however long the
// result; empty when the format cannot be filled.
std::wstring FormatText(const wchar_t* format, ...);

// "hh:mm:ss" of the time of day the seconds give; a day or more wraps.
std::wstring FormatDuration(std::uint64_t seconds);

// A byte count scaled by 1024 while it exceeds 1023: the value and the unit index
// (0 bytes, 1 KB, 2 MB, 3 GB, 4 TB, ... 8 YB).
struct ScaledSize {
  double value;
  int unit;
};
ScaledSize ScaleByteCount(std::uint64_t bytes);
const wchar_t* ByteUnitName(int unit);

// The scaled size with its unit name: one decimal up to GB, two from TB on.
std::wstring FormatByteSize(std::uint64_t bytes);
// The scaled size with two decimals and the unit right after it (sizes and speeds).
std::wstring FormatByteCount(std::uint64_t bytes);
