// Small text helpers shared by the archive readers (portable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brisane::resources {

// Decodes UTF-8; returns false (and leaves `out` partial) on malformed input.
bool Utf8ToWide(std::string_view utf8, std::wstring& out);
// Encodes as UTF-8 (a surrogate pair where wchar_t is 16-bit becomes one code point).
std::string WideToUtf8(std::wstring_view text);
// Appends one code point as wchar_t (a surrogate pair where wchar_t is 16-bit).
void AppendCodePoint(std::wstring& out, std::uint32_t cp);
// Decodes UTF-16LE code units (pairs of bytes) into wchar_t.
std::wstring Utf16LeToWide(const std::uint8_t* bytes, std::size_t units);

}  // namespace brisane::resources
