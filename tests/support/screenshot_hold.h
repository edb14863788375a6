// Holds a test's window on screen while tests/support/gui_screenshot.sh photographs it: the
// script names the shot in BRISANE_SCREENSHOT and waits for C:\brisane\screens\<name>.ready;
// the test goes on when the script leaves <name>.done (or after twenty seconds). Without
// the variable the test does not wait.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

#include "support/message_pump.h"

namespace brisane::test {

inline void HoldForScreenshot() {
  const char* name = std::getenv("BRISANE_SCREENSHOT");
  if (!name || !*name) return;
  const std::wstring base = L"C:\\brisane\\screens\\" + std::wstring(name, name + std::char_traits<char>::length(name));
  ::CreateDirectoryW(L"C:\\brisane", nullptr);
  ::CreateDirectoryW(L"C:\\brisane\\screens", nullptr);
  PumpFor(300);  // the window painted before the shot
  HANDLE ready = ::CreateFileW((base + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
  PumpUntil([&] { return ::GetFileAttributesW((base + L".done").c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000);
}

}  // namespace brisane::test
