#include "util/web_address.h"

namespace brisane::util {
namespace {

bool StartsWithNoCase(std::wstring_view text, std::wstring_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(std::wstring_view address) {
  for (wchar_t c : address) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  std::size_t rest = 0;
  if (StartsWithNoCase(address, L"http://"))
    rest = 7;
  else if (StartsWithNoCase(address, L"https://"))
    rest = 8;
  else
    return false;
  return rest < address.size() && address[rest] != L'/' && address[rest] != L'\\' && address[rest] != L' ';
}

}  // namespace brisane::util
