// What the boot redirection does to the machine, behind one seam: file copies and
// attributes, loader-configuration writes, runs of the boot-configuration tool, the clock.
// WinBootActions does it on Windows; tests record it or run the store simulator.
#pragma once

#include <string>

namespace brisane::reinstall {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// File attributes the redirection sets.
inline constexpr unsigned kAttrReadOnlyHiddenSystem = 7;
inline constexpr unsigned kAttrHiddenSystem = 6;
inline constexpr unsigned kAttrNormal = 128;

class BootActions {
 public:
  virtual ~BootActions() = default;
  virtual bool PathExists(const std::wstring& path) = 0;  // a file or a folder ("S:" too)
  // Copies a file, making the destination's folders; false when it failed or (failIfExists)
  // the destination was there already.
  virtual bool CopyOneFile(const std::wstring& from, const std::wstring& to, bool failIfExists) = 0;
  virtual bool RemoveFile(const std::wstring& path) = 0;  // read-only files too
  virtual bool SetAttributes(const std::wstring& path, unsigned attributes) = 0;
  // An INI value in a plain-text configuration file; a null value removes the key.
  virtual bool WriteIniValue(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                             const wchar_t* value) = 0;
  virtual bool WriteTextFile(const std::wstring& path, const std::wstring& text) = 0;  // created or truncated
  // Runs the boot-configuration tool and returns its exit code (negative: it did not run).
  virtual int RunTool(const std::wstring& program, const std::wstring& arguments) = 0;
  // Runs the tool and gives what it printed (empty when it did not run).
  virtual std::wstring CaptureTool(const std::wstring& program, const std::wstring& arguments) = 0;
  virtual LocalTime Now() = 0;
  // Debug mode only: tells the user which letter a partition got for a while.
  virtual void ShowDebugMessage(const std::wstring& text) = 0;
};

}  // namespace brisane::reinstall
