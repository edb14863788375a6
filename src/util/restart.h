// Restarting the machine at the end of a prepared reinstall or restore, and reading a
// file's product version.
#pragma once

#include <windows.h>

#include <string>

// What RestartMachine does, replaceable so that tests record it. `restart` is null unless
// the program installs the real one (util/restart_system.cpp, linked into brisane.exe
// only): a test binary cannot restart the machine.
struct RestartSeam {
  void (*wait)(DWORD milliseconds);
  void (*restart)();
};
RestartSeam SetRestartSeam(RestartSeam seam);  // returns the previous one

// Waits two seconds, then asks Windows to restart (with the shutdown privilege enabled).
// Reports nothing: when the restart is refused, the program simply ends without one.
void RestartMachine();

// "major.minor.build.revision" of the file's product version; VersionMissingFileText()
// for a path that does not exist or names a folder; VersionUnknownText() for a file
// without version information.
std::wstring GetProductVersionText(const std::wstring& path);
const wchar_t* VersionMissingFileText();
const wchar_t* VersionUnknownText();
