#include "util/code_page.h"

namespace brisane::util {

UINT ThreadAnsiCodePage() {
  DWORD codePage = 0;
  if (::GetLocaleInfoW(::GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&codePage), sizeof(codePage) / sizeof(wchar_t)) == 0 ||
      codePage == 0) {
    return ::GetACP();
  }
  return codePage;
}

std::string ToNarrow(std::wstring_view text, UINT codePage) {
  if (text.empty()) return {};
  const int n =
      ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool FitsCodePage(std::wstring_view text, UINT codePage) {
  if (text.empty()) return true;
  if (codePage == CP_THREAD_ACP) codePage = ThreadAnsiCodePage();
  const int length = static_cast<int>(text.size());
  // UTF-8 (a system may have it as its ANSI code page) holds every text but broken surrogates;
  // it takes neither the best-fit flag nor the default-character question.
  const bool utf8 = codePage == CP_UTF8;
  BOOL usedDefault = FALSE;
  const int n = ::WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, text.data(), length,
                                      nullptr, 0, nullptr, utf8 ? nullptr : &usedDefault);
  if (n <= 0 || usedDefault) return false;
  std::string narrow(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, text.data(), length, narrow.data(), n, nullptr,
                        utf8 ? nullptr : &usedDefault);
  return !usedDefault && ToWide(narrow, codePage) == text;
}

std::wstring ToWide(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return {};
  const int n = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

}  // namespace brisane::util
