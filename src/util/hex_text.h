// Hexadecimal text of bytes, as protected values are stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisane::util {

// Two upper-case digits per byte, high digit first.
std::string ToUpperHex(std::string_view bytes);

// Reads digits pairwise (either case); every other character (blanks, line breaks) is
// skipped and does not break a pair. Outside input: an odd number of digits means the text
// is not a stored form, and gives nothing.
std::optional<std::string> DecodeHexLenient(std::string_view text);

}  // namespace brisane::util
