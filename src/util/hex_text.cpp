#include "util/hex_text.h"

#include <cwchar>

namespace brisane::util {
namespace {

template <typename Char>
int DigitValue(Char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string ToUpperHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

std::optional<std::string> DecodeHexLenient(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 2);
  int high = -1;
  for (char c : text) {
    const int digit = DigitValue(c);
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return bytes;
}

}  // namespace brisane::util

namespace {

// Calls sink(byte) for each decoded byte until it returns false; a lone final digit is dropped.
template <typename Sink>
void DecodeHex(std::wstring_view hex, Sink sink) {
  int high = -1;
  for (wchar_t c : hex) {
    const int v = brisane::util::DigitValue(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
      continue;
    }
    if (!sink(static_cast<unsigned char>(high << 4 | v))) return;
    high = -1;
  }
}

}  // namespace

std::size_t HexToBytes(const wchar_t* hex, unsigned char* buffer, std::size_t capacity) {
  if (capacity == 0) return 0;
  std::size_t count = 0;
  if (hex != nullptr) {
    DecodeHex(hex, [&](unsigned char byte) {
      if (count + 1 >= capacity) return false;
      buffer[count++] = byte;
      return true;
    });
  }
  buffer[count] = 0;
  return count + 1;
}

std::vector<unsigned char> HexToBytes(std::wstring_view hex) {
  std::vector<unsigned char> bytes;
  bytes.reserve(hex.size() / 2);
  DecodeHex(hex, [&](unsigned char byte) {
    bytes.push_back(byte);
    return true;
  });
  return bytes;
}

void HexToWords(const wchar_t* text, std::uint32_t words[32]) {
  for (int i = 0; i < 32; ++i) words[i] = 0;
  if (text == nullptr) return;
  const std::size_t length = std::wcslen(text);
  for (std::size_t i = 0; i < 32 && 8 * i < length; ++i) {
    std::uint32_t word = 0;
    for (std::size_t k = 8 * i; k < 8 * i + 8 && k < length; ++k) {
      const int v = brisane::util::DigitValue(text[k]);
      if (v < 0) break;
      word = word << 4 | static_cast<std::uint32_t>(v);
    }
    words[i] = word;
  }
}
