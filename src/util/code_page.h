// Conversions between wide text and the narrow code pages the Windows calls take.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace brisane::util {

// The ANSI code page of the calling thread's locale (what CP_THREAD_ACP stands for).
UINT ThreadAnsiCodePage();

std::string ToNarrow(std::wstring_view text, UINT codePage = CP_THREAD_ACP);
// Whether `text` passes through the code page unchanged: no character becomes "?" or a
// look-alike (best fit) on the way to narrow text and back.
bool FitsCodePage(std::wstring_view text, UINT codePage = CP_THREAD_ACP);
std::wstring ToWide(std::string_view bytes, UINT codePage = CP_THREAD_ACP);

}  // namespace brisane::util
