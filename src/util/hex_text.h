// Hexadecimal text of bytes, as protected values are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisane::util {

// Two upper-case digits per byte, high digit first.
std::string ToUpperHex(std::string_view bytes);

// Reads digits pairwise (either case); every other character (blanks, line breaks) is
// skipped and does not break a pair. Outside input: an odd number of digits means the text
// is not a stored form, and gives nothing.
std::optional<std::string> DecodeHexLenient(std::string_view text);

}  // namespace brisane::util

// Decodes the hex digits of `hex` (either case; any other character is skipped), two digits
// per byte, high nibble first; a lone final digit is dropped. `buffer` holds `capacity`
// bytes and receives the bytes and a terminating zero byte; decoding stops when only room
// for the terminator is left. Returns the number of bytes decoded plus one (0 when
// `capacity` is 0).
std::size_t HexToBytes(const wchar_t* hex, unsigned char* buffer, std::size_t capacity);
// The same decoding into a vector (without the terminating zero byte).
std::vector<unsigned char> HexToBytes(std::wstring_view hex);

// Reads 256 hex digits as 32 words of 8 digits each, word i from digits 8i to 8i+7. A group
// is read up to its first character that is not a hex digit; groups beyond the end of the
// text read as 0.
void HexToWords(const wchar_t* text, std::uint32_t words[32]);
