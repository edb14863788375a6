#include "usbmaker/windowed_tool.h"

#include "framework/handles.h"
#include "usbmaker/window_steering.h"

namespace brisane::usbmaker {
namespace {

// Another process's window may be busy: a title that does not take within a second is
// tried again on the next round instead of holding the page's worker.
void KeepTitle(HWND window, const std::wstring& title) {
  wchar_t current[260] = {};
  ::GetWindowTextW(window, current, 260);
  if (title == current) return;
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()), SMTO_ABORTIFHUNG, 1000,
                        &ignored);
}

}  // namespace

WindowedToolOutcome RunWindowedProgram(const WindowedToolRun& run, const fw::WorkerGroup& workers) {
  WindowedToolOutcome outcome;
  std::wstring line = L"\"" + run.program + L"\" " + run.arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = run.showWindows ? SW_SHOW : SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &pi)) {
    outcome.startError = ::GetLastError();
    return outcome;
  }
  outcome.started = true;
  fw::UniqueHandle process(pi.hProcess), thread(pi.hThread);

  WindowLists lists;
  lists.processId = pi.dwProcessId;
  lists.wantedClass = run.wantedClass;
  lists.wantedTitle = run.wantedTitle;
  HWND window = nullptr;
  fw::WaitResult state = fw::WaitResult::TimedOut;
  // Its window: a pass a second; a tool that has ended has no window left to find.
  for (int pass = 0; pass < run.searchPasses && !window && state == fw::WaitResult::TimedOut; ++pass) {
    ResetWindowLists(lists);
    window = FindToolWindow(lists, 0);
    if (!window) state = workers.Wait(process.Get(), run.searchIntervalMs);
  }
  if (window) {
    outcome.windowFound = true;
    KeepTitle(window, run.shownTitle);
    // Started hidden so that nothing flashes under its own title; the panel is the user's.
    if (!run.showWindows) ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetForegroundWindow(window);
  }
  // A tool whose window never showed is still waited for.
  while (state == fw::WaitResult::TimedOut) {
    state = workers.Wait(process.Get(), run.titleIntervalMs);
    if (state == fw::WaitResult::TimedOut && window && ::IsWindow(window)) KeepTitle(window, run.shownTitle);
  }
  if (state == fw::WaitResult::Stopped) {
    // The page goes away: the tool is asked to close the way its own close button does (it
    // finishes a write first), given a moment, and otherwise left to the user.
    outcome.stopped = true;
    if (window && ::IsWindow(window)) ::PostMessageW(window, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(process.Get(), 2000);
  }
  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.Get(), &exitCode);  // not judged: the tool reports to the user itself
  return outcome;
}

}  // namespace brisane::usbmaker
