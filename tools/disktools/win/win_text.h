// UTF-8/UTF-16 conversion and the system's words for an error code.
#pragma once

#include <windows.h>

#include <string>

namespace brisane::disktools {

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
// "<what>: <FormatMessage text> (error N)".
std::string SystemErrorText(const std::string& what, DWORD code);

}  // namespace brisane::disktools
