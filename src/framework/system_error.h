// Windows error codes in the system's own words, for message boxes and the debugger output.
#pragma once

#include <windows.h>

#include <string>

namespace brisane::fw {

// The system's text for `code` (FormatMessage, no trailing line break), or the bare number
// when the system has none.
std::wstring SystemErrorText(DWORD code);

// One line to the debugger output: "Brisane: <step> failed, error <code>: <text>".
void DebugOutputError(const wchar_t* step, DWORD code);

}  // namespace brisane::fw
