// The end-to-end driver: starts brisane-sim.exe on the simulated machine the harness
// prepared (BRISANE_SIM_MACHINE), and lets a scenario click controls by id, read control
// texts and the page shown, wait for states, script tool answers, read the tool log and
// take screenshots. A scenario is a GoogleTest program registered with brisane_e2e().
//
//   brisane::e2e::SimSession sim;                // starts the program, waits for its window
//   ASSERT_TRUE(sim.WaitUntil([&] { return sim.Enabled(10112); }, 60000));
//   EXPECT_EQ(sim.Text(10130), L"D:\\BrisaneDown");
//   sim.Click(10112);
//   ASSERT_TRUE(sim.WaitUntil([&] { return sim.ShownPage() == 133; }));
//   sim.Screenshot(L"download-page");
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/sim_control.h"

namespace brisane::e2e {

struct ToolRun {
  int exitCode = 0;
  std::wstring program;
  std::wstring arguments;
  bool restart = false;  // the restart line
};

class SimSession {
 public:
  // Starts brisane-sim.exe from this program's folder and waits (up to `startMs`) for its
  // main window. Check Started().
  explicit SimSession(DWORD startMs = 60000);
  // Closes the program; ends it when it does not close in time.
  ~SimSession();
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  bool Started() const { return m_mainWindow != nullptr; }
  // The run's folder (C:\brisane-sim\<run>): the description, tools.log, tool-script.ini, screens\.
  const std::wstring& RunFolder() const { return m_runFolder; }
  HWND MainWindow() const { return m_mainWindow; }
  DWORD ProcessId() const { return m_process.dwProcessId; }
  bool Running() const;

  // The template id of the page shown (130 home ...), 0 when none.
  int ShownPage() const;
  HWND Page(UINT templateId) const;
  // A control of the shown page, else of the main window, else of any page; null when none.
  HWND Control(UINT id) const;
  HWND Control(UINT pageId, UINT id) const;
  std::wstring Text(UINT id) const;  // empty when the control is missing
  bool Enabled(UINT id) const;
  bool Visible(UINT id) const;
  bool Checked(UINT id) const;
  // Clicks a button: posts its BN_CLICKED to its parent, as a mouse click would. False when
  // the control is missing, hidden or disabled.
  bool Click(UINT id) const;
  // A field of the application object (see sim/sim_control.h).
  int Field(sim::SimField field) const;
  // The installer environments whose packages lie in the download folder (then checked, with
  // their sizes recorded).
  int SetEnvironmentsFound() const;

  // Polls `condition` every 100 ms; false when `timeoutMs` passed without it holding.
  static bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 30000);

  // Visible top-level windows of the program other than the main window (message boxes).
  std::vector<HWND> OtherWindows() const;
  // The text of `window` and of every window below it (a message box's message and buttons).
  static std::vector<std::wstring> TextsBelow(HWND window);

  // Clicks the first (Yes / OK) or second (No) button of the program's message box that
  // shows one; false when no box is shown.
  bool AnswerMessageBox(bool first = true) const;
  static constexpr UINT kMessageBoxFirstButton = 103;
  static constexpr UINT kMessageBoxSecondButton = 104;

  // Writes the main window (or the whole screen) as <run>\screens\<name>.png; the harness
  // copies it to build/screenshots/ after the run. The main window is brought to the top and
  // painted first; false (and no shot) when a window of another program still lies over it.
  bool Screenshot(const std::wstring& name, bool wholeScreen = false) const;
  // The colour on screen at (x, y) of a window of the program (client coordinates), with the
  // program's window raised and painted first.
  COLORREF ScreenPixel(HWND window, int x, int y) const;
  // The first visible window of another program above the main window and over it, if any.
  HWND CoveringWindow() const;

  // The tool log so far.
  std::vector<ToolRun> ToolLog() const;
  // Adds a scripted answer (see sim/tool_script.h); takes effect from the next run on.
  void ScriptTool(const std::wstring& tool, const std::wstring& argsPattern, int exitCode, bool once = false,
                  const std::wstring& output = L"") const;
  // Pauses the next matching run until `holdFile` is deleted (the test makes the file); the
  // run then goes on as it would have.
  void HoldTool(const std::wstring& tool, const std::wstring& argsPattern, const std::wstring& holdFile) const;

  // Asks the main window to close, answers its question with yes, and waits for the process
  // to end; false when it did not end in time.
  bool Close(DWORD timeoutMs = 20000);
  // Ends the program at once, as a crash or a power cut would; true once it has ended.
  bool Kill();
  DWORD ExitCode() const;

 private:
  LRESULT Query(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  void AddToolRule(const std::wstring& tool, const std::wstring& argsPattern, const std::wstring& rest) const;

  PROCESS_INFORMATION m_process{};
  HWND m_control = nullptr;
  HWND m_mainWindow = nullptr;
  std::wstring m_runFolder;
  mutable int m_ruleCount = 0;
};

// The run's folder the harness prepared (from BRISANE_SIM_MACHINE), before any session starts.
std::wstring PreparedRunFolder();
// True when the prepared run's name ends with `end` (scenarios shared by several runs).
bool RunNameEndsWith(const std::wstring& end);

// Reads a UTF-8 text file (empty when missing).
std::wstring ReadUtf8(const std::wstring& path);

// The tool runs (and restarts) of the session's tool log that the program's action log at
// `actionLog` does not hold with the same exit code, as "exit code, program, arguments"
// texts; empty when it holds them all.
std::vector<std::wstring> RunsMissingFromActionLog(const SimSession& sim, const std::wstring& actionLog);

}  // namespace brisane::e2e
