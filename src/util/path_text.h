// Windows path texts taken apart without touching the file system. The rules are those of
// the shell's path functions (PathRemoveFileSpecW, PathFindFileNameW, PathFindExtensionW),
// so portable code and the Windows helpers agree on them.
#pragma once

#include <string>
#include <string_view>

// The path with its last component removed: "C:\a\b.txt" -> "C:\a", "C:\a" -> "C:\",
// "C:\" stays, "\\server\share\f" -> "\\server\share", "name.txt" -> "".
std::wstring ParentDirectory(std::wstring_view path);
// The last component: "C:\a\b.txt" -> "b.txt"; a trailing separator stays with it ("a\").
std::wstring FileNameOf(std::wstring_view path);
// The extension with its dot ("C:\a\b.tar.gz" -> ".gz"), empty if none.
std::wstring ExtensionOf(std::wstring_view path);

// The folder part of a path as _wsplitpath cuts it: the drive ("C:") and everything up to
// the last '\' or '/'. Trailing separators are trimmed except the one of a root ("C:\", "\").
std::wstring FolderPartOf(std::wstring_view path);

// `folder` and `name` joined with one backslash.
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);
