// The one rule for names that become local files: catalogue file names, the download
// engine's target name and the items of the tool archive (portable).
#pragma once

#include <string_view>

namespace brisane::util {

// True when `name` is one file name that Windows keeps as given inside a folder: not empty;
// no separator, drive or stream mark ('\\', '/', ':'); none of the characters Windows
// refuses in names ('<', '>', '"', '|', '?', '*' and control characters); not ending in a
// dot or a space (Windows drops those, so ".." or "a.iso." would name another file); and
// not a device name, with or without an extension (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// CONIN$, CONOUT$).
bool IsSafeFileName(std::wstring_view name);

// True when `path` is relative and stays below the folder it is joined to: components
// separated by '\\' or '/', each "." or empty (between two separators) or a safe file name;
// the first component is not empty (no rooted or UNC path).
bool IsSafeRelativePath(std::wstring_view path);

}  // namespace brisane::util
