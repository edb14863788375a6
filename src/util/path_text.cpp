#include "util/path_text.h"

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

}  // namespace

std::wstring ParentDirectory(std::wstring_view path) {
  // The cut goes at the last backslash, except that a root keeps its backslash: after a
  // drive colon, and after one or two leading backslashes.
  std::size_t i = 0;
  std::size_t cut = 0;
  if (i < path.size() && path[i] == L'\\') cut = ++i;
  if (i < path.size() && path[i] == L'\\') cut = ++i;
  while (i < path.size()) {
    if (path[i] == L'\\') {
      cut = i;
    } else if (path[i] == L':') {
      cut = ++i;
      if (i < path.size() && path[i] == L'\\') cut = i + 1;
      if (i >= path.size()) break;
    }
    ++i;
  }
  return std::wstring(path.substr(0, cut < path.size() ? cut : path.size()));
}

std::wstring FileNameOf(std::wstring_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if ((IsSeparator(c) || c == L':') && i + 1 < path.size() && !IsSeparator(path[i + 1])) start = i + 1;
  }
  return std::wstring(path.substr(start));
}

std::wstring ExtensionOf(std::wstring_view path) {
  std::size_t dot = std::wstring_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == L'\\' || path[i] == L' ') {
      dot = std::wstring_view::npos;
    } else if (path[i] == L'.') {
      dot = i;
    }
  }
  return dot == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(dot));
}

std::wstring FolderPartOf(std::wstring_view path) {
  const std::size_t drive = path.size() >= 2 && path[1] == L':' ? 2 : 0;
  const std::size_t last = path.find_last_of(L"\\/");
  std::size_t end = last == std::wstring_view::npos || last < drive ? drive : last + 1;
  // Keep the separator right after the drive or at the very start: it makes the root.
  const std::size_t rootEnd = drive + (end > drive && IsSeparator(path[drive]) ? 1 : 0);
  while (end > rootEnd && IsSeparator(path[end - 1])) --end;
  return std::wstring(path.substr(0, end));
}

std::wstring JoinPath(std::wstring_view folder, std::wstring_view name) {
  std::wstring joined(folder);
  if (!joined.empty() && !IsSeparator(joined.back())) joined += L'\\';
  joined += name;
  return joined;
}
