// Fixed texts are kept in the executable only in scrambled form.
//
//   LW("文本")  -> const wchar_t*  decoded once, cached for the whole run
//   LA("text")  -> const char*     the same text as 8-bit UTF-8
//   STORED("x") -> const char*     the stored (scrambled) form itself
//
// The scrambling runs at compile time (consteval), so the plain literal never reaches
// the object file. Sources are UTF-8; the stored form is printable 7-bit ASCII:
// one key character, then two characters per byte of the UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/literal_decoder.h"

namespace brisane::text {

// Keystream shared by the compile-time encoder and the run-time decoder.
struct Keystream {
  std::uint32_t state;
  constexpr explicit Keystream(char key) : state(0x9E3779B9u ^ (static_cast<std::uint32_t>(key) * 0x01000193u)) {}
  constexpr std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

inline constexpr char kStoredBase = '0';  // stored characters lie in '0'..'o' (0x30..0x6F)

template <std::size_t N>
struct StoredText {
  static constexpr std::size_t kLength = 1 + 2 * (N - 1);  // without the terminating NUL
  char chars[kLength + 1];
};

template <std::size_t N>
consteval StoredText<N> Scramble(const char (&plain)[N], unsigned salt) {
  std::uint32_t hash = 2166136261u ^ salt;
  for (std::size_t i = 0; i + 1 < N; ++i) hash = (hash ^ static_cast<unsigned char>(plain[i])) * 16777619u;
  StoredText<N> out{};
  const char key = static_cast<char>(0x21 + hash % 94);
  out.chars[0] = key;
  Keystream ks(key);
  for (std::size_t i = 0; i + 1 < N; ++i) {
    const std::uint32_t r = ks.Next();
    const unsigned byte = static_cast<unsigned char>(plain[i]) ^ (r & 0xFFu);
    out.chars[1 + 2 * i] = static_cast<char>(kStoredBase + (byte >> 4) + 16 * ((r >> 8) & 3u));
    out.chars[2 + 2 * i] = static_cast<char>(kStoredBase + (byte & 15u) + 16 * ((r >> 10) & 3u));
  }
  out.chars[StoredText<N>::kLength] = '\0';
  return out;
}

}  // namespace brisane::text

// Each use site owns one stored form; its address is its identity in the decoder's caches.
#define STORED(s)                                                                             \
  ([]() -> const char* {                                                                      \
    static constexpr auto kStoredText = ::brisane::text::Scramble(s, __LINE__ * 2654435761u); \
    return kStoredText.chars;                                                                 \
  }())
#define LW(s) (::DecodeLiteralW(STORED(s)))
#define LA(s) (::DecodeLiteralA(STORED(s)))
