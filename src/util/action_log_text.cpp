#include "util/action_log_text.h"

#include <cstdio>

#include "resources/wide_text.h"

namespace brisane::util {

std::string FormatActionLine(const LogTime& time, std::wstring_view kind, std::wstring_view text) {
  char stamp[40];
  std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d.%03d ", time.year, time.month, time.day, time.hour,
                time.minute, time.second, time.millisecond);
  std::wstring body(kind);
  if (body.size() < 8) body.append(8 - body.size(), L' ');
  body += L' ';
  const bool cut = text.size() > kActionLogLineChars;
  body += text.substr(0, cut ? kActionLogLineChars : text.size());
  if (cut) body += L'\u2026';
  for (wchar_t& c : body) {
    if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
  }
  return stamp + brisane::resources::WideToUtf8(body) + "\r\n";
}

bool ActionLogNeedsRotation(std::uint64_t logBytes, std::size_t lineBytes, std::uint64_t limit) {
  return logBytes > 0 && logBytes + lineBytes > limit;
}

std::wstring ToolRunText(std::wstring_view commandLine, int exitCode) {
  std::wstring outcome;
  switch (exitCode) {
    case -1:
      outcome = L"not started";
      break;
    case -2:
      outcome = L"exit code unread";
      break;
    case 259:
      outcome = L"still running when the wait ended";
      break;
    default:
      outcome = L"exit " + std::to_wstring(exitCode);
  }
  return outcome + L": " + std::wstring(commandLine);
}

}  // namespace brisane::util
