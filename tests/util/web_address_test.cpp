/*
 * Checks that IsWebAddress accepts only http or https addresses, in any letter case, with a host
 * after the scheme. It rejects files, shares, other schemes, a leading space and line breaks.
 */
#include "util/web_address.h"

#include <gtest/gtest.h>

#include <string>

namespace brisane::util {
namespace {

// Replaces characters outside printable ASCII with '?' so failure messages stay readable as narrow
// text.
std::string Show(std::wstring_view s) {
  std::string out;
  for (wchar_t c : s) out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return out;
}

TEST(WebAddress, OnlyHttpAndHttpsAddressesAreOpened) {
  for (const wchar_t* yes :
       {L"http://127.0.0.1/", L"https://a.example/x?y=1", L"HTTP://A", L"Https://b:8080", L"http://h/\uFF02 --evil"})
    EXPECT_TRUE(IsWebAddress(yes)) << Show(yes);
  for (const wchar_t* no :
       {L"", L"http://", L"https://", L"http:///etc/passwd", L"file:///C:/Windows/x.exe", L"C:\\Windows\\notepad.exe",
        L"\\\\server\\share\\x.exe", L"javascript:alert(1)", L"ms-settings:", L"mailto:a@b", L"ftp://h/", L" http://h/",
        L"http://h/\r\nx", L"httpx://h"})
    EXPECT_FALSE(IsWebAddress(no)) << Show(no);
}

}  // namespace
}  // namespace brisane::util
