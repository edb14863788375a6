#include "util/file_name_rules.h"

namespace brisane::util {
namespace {

wchar_t UpperAscii(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool EqualsUpper(std::wstring_view text, std::wstring_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (UpperAscii(text[i]) != upper[i]) return false;
  }
  return true;
}

bool IsDeviceName(std::wstring_view name) {
  // Windows ignores everything from the first dot and the blanks before it: "nul.txt", "CON .x".
  std::wstring_view base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (EqualsUpper(base, device)) return true;
  }
  if (base.size() != 4 || !(EqualsUpper(base.substr(0, 3), L"COM") || EqualsUpper(base.substr(0, 3), L"LPT")))
    return false;
  const wchar_t digit = base[3];  // superscript 1, 2 and 3 count as digits here too
  return (digit >= L'0' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

}  // namespace

bool IsSafeFileName(std::wstring_view name) {
  if (name.empty() || name.back() == L'.' || name.back() == L' ') return false;
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::wstring_view(L"\\/:<>\"|?*").find(c) != std::wstring_view::npos) return false;
  }
  return !IsDeviceName(name);
}

bool IsSafeRelativePath(std::wstring_view path) {
  if (path.empty() || path.front() == L'\\' || path.front() == L'/') return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find_first_of(L"\\/", start);
    const std::wstring_view component = path.substr(start, end == std::wstring_view::npos ? end : end - start);
    if (!component.empty() && component != L"." && !IsSafeFileName(component)) return false;
    if (end == std::wstring_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace brisane::util
