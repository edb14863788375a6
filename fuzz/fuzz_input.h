// Helpers shared by the fuzz targets: splitting one input into the pieces a target needs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "resources/wide_text.h"

namespace brisane::fuzz {

// Takes bytes off the front of an input.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  // Up to `max` bytes, the count taken from the first byte.
  std::string_view Piece(std::size_t max) {
    const std::size_t wanted = Byte();
    const std::size_t n = std::min({wanted, max, size_});
    std::string_view piece(reinterpret_cast<const char*>(data_), n);
    data_ += n, size_ -= n;
    return piece;
  }
  std::string_view Rest() const { return {reinterpret_cast<const char*>(data_), size_}; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// UTF-8 text when the bytes are valid UTF-8, else one character per byte.
inline std::wstring Wide(std::string_view bytes) {
  std::wstring text;
  if (resources::Utf8ToWide(bytes, text)) return text;
  text.clear();
  for (unsigned char c : bytes) text.push_back(static_cast<wchar_t>(c));
  return text;
}

}  // namespace brisane::fuzz
