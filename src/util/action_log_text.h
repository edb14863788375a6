// The action log's lines and its size bound, without the file system (util/action_log.h
// writes them): what a line looks like, when the log moves to its old copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brisane::util {

// The log file's bound: a line that would take it past this starts a new file, the old one
// kept as the single old copy (so both together stay under twice the bound).
inline constexpr std::uint64_t kActionLogLimit = 1024 * 1024;
// The longest text one line keeps (characters); a longer one is cut and ends with "…".
inline constexpr std::size_t kActionLogLineChars = 4096;

// The local time of a line.
struct LogTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// One line of the log in UTF-8 ending in CR LF:
//   "2026-12-15 21:31:02.123 tool     exit 0: "C:\x\bcdedit.exe" /set ..."
// `kind` (tool, boot, disk, download, restart, ...) is padded to eight characters. Line
// breaks and tabs in the text become blanks, so every entry is one whole line.
std::string FormatActionLine(const LogTime& time, std::wstring_view kind, std::wstring_view text);

// True when a line of `lineBytes` appended to a log of `logBytes` would take it past `limit`;
// an empty log never is (its first line is written whatever its size).
bool ActionLogNeedsRotation(std::uint64_t logBytes, std::size_t lineBytes, std::uint64_t limit = kActionLogLimit);

// The text of a tool run's line: "exit 0: <command line>"; a tool that could not start
// (-1), whose exit code could not be read (-2) or that still ran when the wait ended (259)
// says so instead of a number.
std::wstring ToolRunText(std::wstring_view commandLine, int exitCode);

}  // namespace brisane::util
