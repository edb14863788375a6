// Protected values of settings files and catalogues, on narrow (code-page) bytes:
// upper-case hex of PasswordRc4(value, password). The Windows side converts texts with
// the thread's ANSI code page before and after; tools that write catalogues use these.
#pragma once

#include <string>
#include <string_view>

namespace brisane::util {

std::string ProtectBytes(std::string_view plain, std::string_view password);

// The plain bytes, cut at the first NUL (the stored value was a text). Outside input: an
// odd number of hex digits gives an empty result; other noise between digits is skipped.
std::string UnprotectBytes(std::string_view stored, std::string_view password);

}  // namespace brisane::util
