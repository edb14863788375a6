// The test thread's message loop: the windows a test makes, and the workers that post to
// them, move on only while their messages are handled.
#pragma once

#include <windows.h>

#include <functional>

namespace brisane::test {

// Handles every message waiting for this thread now.
inline void PumpMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

// Handles messages until `done` holds (asked after each round, so what is already posted
// counts first) or `ms` pass; false when the time ran out. Twenty seconds leave a slow Wine
// start room; a passing test never waits them.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 20000) {
  const ULONGLONG end = ::GetTickCount64() + ms;
  for (;;) {
    PumpMessages();
    if (done()) return true;
    if (::GetTickCount64() >= end) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Handles messages for `ms` (a page painting, a timer firing).
inline void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

}  // namespace brisane::test
