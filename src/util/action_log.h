// The action log: brisane.log, a plain UTF-8 record of what the program did to the machine,
// for whoever has to find out afterwards what happened (docs/action-log.md). Every external
// tool run with its command line and exit code, every boot-store change, every disk written,
// every finished download with its digest verdict, every restart asked for; one timed line
// each, appended whole, from any thread.
//
// It lies in the download folder; beside the program until that folder is known, or when
// there is none. Past 1 MiB the file becomes brisane.log.1 (the one old copy kept) and a new
// one begins. Writing it never fails a step: a log that cannot be written is skipped.
#pragma once

#include <string>
#include <string_view>

#include "util/action_log_text.h"

inline constexpr const wchar_t* kActionLogName = L"brisane.log";

// The folder the log goes to from now on; an empty text or a folder that does not exist
// means beside the program.
void SetActionLogFolder(const std::wstring& folder);
// The log file's path as the next line would use it.
std::wstring ActionLogPath();

// Appends one line: `kind` names what was done (tool, boot, disk, download, restart, or a
// word of the caller's), `text` the details.
void LogAction(std::wstring_view kind, std::wstring_view text);
// A tool run: its whole command line and exit code (see brisane::util::ToolRunText).
void LogToolRun(std::wstring_view commandLine, int exitCode);
