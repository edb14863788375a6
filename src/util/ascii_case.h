// Case-insensitive compares and lower-casing of ASCII letters only: names of sections,
// keys, tools, files and switches. Other letters are compared as they are, whatever the
// locale of the thread, so that a compare gives the same answer on every machine.
#pragma once

#include <string>
#include <string_view>

char LowerAscii(char c);
wchar_t LowerAscii(wchar_t c);
std::string LowerAscii(std::string_view text);
std::wstring LowerAscii(std::wstring_view text);

// Same length, and the same characters once 'A'-'Z' are taken as 'a'-'z'.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
