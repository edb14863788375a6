#include "util/text_helpers.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

#include "text/stored_text.h"

void SplitByChar(std::wstring_view text, std::wstring_view separator, std::vector<std::wstring>& fields) {
  fields.clear();
  if (separator.empty()) {
    if (!text.empty()) fields.emplace_back(text);
    return;
  }
  const wchar_t cut = separator.front();
  while (!text.empty()) {
    const std::size_t at = text.find(cut);
    if (at == std::wstring_view::npos) break;
    fields.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  if (!text.empty()) fields.emplace_back(text);
}

void SplitByAnyOf(std::wstring_view text, std::wstring_view delimiters, std::vector<std::wstring>& tokens) {
  tokens.clear();
  std::size_t start = text.find_first_not_of(delimiters);
  while (start != std::wstring_view::npos) {
    const std::size_t end = text.find_first_of(delimiters, start);
    tokens.emplace_back(text.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
    if (end == std::wstring_view::npos) break;
    start = text.find_first_not_of(delimiters, end);
  }
}

std::wstring FormatText(const wchar_t* format, ...) {
  if (!format) return {};
  constexpr std::size_t kLongest = 1 << 20;  // characters; far beyond any message
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list args;
    va_start(args, format);
    const int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // A result that does not fit gives -1 (or, in some runtimes, exactly the size, with
    // no terminator): try again with more room.
    if (n >= 0 && static_cast<std::size_t>(n) < buffer.size())
      return std::wstring(buffer.data(), static_cast<std::size_t>(n));
    if (buffer.size() >= kLongest) return {};
    buffer.resize(buffer.size() * 4);
  }
}

std::wstring FormatDuration(std::uint64_t seconds) {
  const unsigned inDay = static_cast<unsigned>(seconds % 86400);
  wchar_t text[32];
  std::swprintf(text, 32, LW("%02u:%02u:%02u"), inDay / 3600, inDay % 3600 / 60, inDay % 60);
  return text;
}

ScaledSize ScaleByteCount(std::uint64_t bytes) {
  ScaledSize scaled{static_cast<double>(bytes), 0};
  while (scaled.value > 1023.0 && scaled.unit < 8) {
    scaled.value *= 1.0 / 1024.0;
    ++scaled.unit;
  }
  return scaled;
}

const wchar_t* ByteUnitName(int unit) {
  switch (unit) {
    case 0:
      return L"bytes";
    case 1:
      return L"KB";
    case 2:
      return L"MB";
    case 3:
      return L"GB";
    case 4:
      return L"TB";
    case 5:
      return L"PB";
    case 6:
      return L"EB";
    case 7:
      return L"ZB";
    default:
      return L"YB";
  }
}

std::wstring FormatByteSize(std::uint64_t bytes) {
  const ScaledSize s = ScaleByteCount(bytes);
  wchar_t text[64];
  std::swprintf(text, 64, s.unit < 4 ? LW("%.1f %ls") : LW("%.2f %ls"), s.value, ByteUnitName(s.unit));
  return text;
}

std::wstring FormatByteCount(std::uint64_t bytes) {
  const ScaledSize s = ScaleByteCount(bytes);
  wchar_t text[64];
  std::swprintf(text, 64, LW("%.2f%ls"), s.value, ByteUnitName(s.unit));
  return text;
}
