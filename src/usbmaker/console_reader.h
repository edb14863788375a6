// RunConsoleTool's reading of a console tool's progress: the tool runs in a console of its
// own; after a pause the reader attaches to that console and counts the dots of its first
// row (five percent each) until the tool ends. When the console cannot be attached the tool
// is waited for at most ten minutes, without progress.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace brisane::usbmaker {

struct ConsoleReading {
  bool started = false;
  bool exitCodeRead = false;
  DWORD exitCode = 0;
  bool attached = false;  // the progress could be read
};

// `percent` is called with each new percentage; `stopRequested` ends the reading early (the
// tool is left to end by itself).
ConsoleReading RunConsoleReading(const std::wstring& commandLine, const std::function<void(int)>& percent,
                                 const std::function<bool()>& stopRequested, DWORD attachDelayMs = 2000);

}  // namespace brisane::usbmaker
