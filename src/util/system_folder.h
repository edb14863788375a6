// Where this process finds the system's own programs (bcdedit, chkdsk, manage-bde).
#pragma once

#include <string>
#include <string_view>

// The folder of the system's own programs as this process must name it: "<winDir>\System32",
// or "<winDir>\Sysnative" for a 32-bit process on 64-bit Windows. Such a process asking for
// System32 is sent to SysWOW64, which holds 32-bit copies of some programs and no
// boot-configuration tool at all; Sysnative is the name under which it reaches the real one.
std::wstring SystemToolFolder(std::wstring_view winDir, bool redirectedProcess);

// True for a 32-bit process on 64-bit Windows: `pointerBytes` is the process's pointer size,
// `wow64` what the system's WOW64 query answered.
constexpr bool FileSystemRedirected(unsigned pointerBytes, bool wow64) {
  return pointerBytes == 4 && wow64;
}
