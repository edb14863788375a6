#include "util/ascii_case.h"

namespace {

template <typename Char>
std::basic_string<Char> LowerAll(std::basic_string_view<Char> text) {
  std::basic_string<Char> out(text);
  for (Char& c : out) c = LowerAscii(c);
  return out;
}

template <typename Char>
bool EqualAll(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

wchar_t LowerAscii(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

std::string LowerAscii(std::string_view text) {
  return LowerAll(text);
}

std::wstring LowerAscii(std::wstring_view text) {
  return LowerAll(text);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return EqualAll(a, b);
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  return EqualAll(a, b);
}
