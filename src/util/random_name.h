// Random names for work folders and temporary files.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kRandomNameLength = 10;

// Fills `buffer` (room for kRandomNameLength + 1 characters) with 10 random letters and
// digits and a terminator. Safe from any thread; each call draws a fresh name.
void MakeRandomName(wchar_t* buffer);
std::wstring MakeRandomName();

namespace brisane::util {

// The name alphabet over any source of draws: for each character a draw r picks the class
// (r mod 3 = 1 upper-case letter, 2 lower-case letter, 0 digit) and the next draw the
// character in it.
template <typename Draw>
void FillRandomName(wchar_t* buffer, Draw&& draw) {
  for (int i = 0; i < kRandomNameLength; ++i) {
    const std::uint32_t kind = draw() % 3;
    const std::uint32_t pick = draw();
    if (kind == 1) {
      buffer[i] = static_cast<wchar_t>(L'A' + pick % 26);
    } else if (kind == 2) {
      buffer[i] = static_cast<wchar_t>(L'a' + pick % 26);
    } else {
      buffer[i] = static_cast<wchar_t>(L'0' + pick % 10);
    }
  }
  buffer[kRandomNameLength] = L'\0';
}

}  // namespace brisane::util
