/*
 * Drives the simulated program from outside its process. The constructor starts brisane-sim.exe
 * beside the test executable, finds its hidden control window by class and process id, and asks
 * that window for the main window until a visible one appears. Most reads go through Query, which
 * sends a message to the control window with a timeout and yields 0 on failure, so a missing
 * window, a hung program and a query with no answer all look the same. Controls are then found by
 * dialog id under the pages and the main window, clicked by posting BN_CLICKED, and read with
 * WM_GETTEXT. Tool behaviour is scripted by appending sections to tool-script.ini in the run
 * folder, and tools.log there is parsed back into ToolRun records.
 */
#include "e2e/driver/sim_driver.h"

#include <shlwapi.h>

#include <gdiplus.h>

#include <memory>
#include <string>

#include "framework/handles.h"
#include "resources/wide_text.h"
#include "sim/simulated_machine.h"
#include "sim/tool_script.h"
#include "support/screen_picture.h"

#include <gtest/gtest.h>

namespace brisane::e2e {
namespace {

// The executable's own path with the file name removed; the simulated program is looked for in
// this folder.
std::wstring ModuleFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  ::PathRemoveFileSpecW(path);
  return path;
}

// Search state for FindControlWindow: the process to match, and the window found, which stays null
// until one matches.
struct ControlSearch {
  DWORD processId;
  HWND found;
};

// Stops the enumeration by returning FALSE at the first top-level window of the process whose
// class is the control window class; the class name is cut to 63 characters before the comparison.
BOOL CALLBACK FindControlWindow(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<ControlSearch*>(data);
  wchar_t name[64] = {};
  ::GetClassNameW(hwnd, name, 64);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid == search->processId && std::wstring(name) == sim::kControlWindowClass) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Collects visible top-level windows of the process other than the main and control windows, which
// leaves its message boxes.
struct OwnWindows {
  DWORD processId;
  HWND exclude;
  HWND control;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectOwnWindows(HWND hwnd, LPARAM data) {
  auto* own = reinterpret_cast<OwnWindows*>(data);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid == own->processId && hwnd != own->exclude && hwnd != own->control && ::IsWindowVisible(hwnd))
    own->found.push_back(hwnd);
  return TRUE;
}

// Reads each child's text with a 5-second timeout so that a hung child cannot stall the test, and
// keeps only non-empty texts; longer texts are cut to 1023 characters.
BOOL CALLBACK CollectTexts(HWND hwnd, LPARAM data) {
  auto* texts = reinterpret_cast<std::vector<std::wstring>*>(data);
  wchar_t text[1024] = {};
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
  if (text[0]) texts->push_back(text);
  return TRUE;
}

// Finds the CLSID of the GDI+ PNG encoder by MIME type, so GDI+ must already be started. The size
// reported covers the ImageCodecInfo array plus the strings it points into, so the buffer is raw
// bytes rather than count structs.
bool PngEncoder(CLSID& clsid) {
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  if (size == 0) return false;
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.get());
  Gdiplus::GetImageEncoders(count, size, encoders);
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(encoders[i].MimeType) == L"image/png") {
      clsid = encoders[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

// Reads the file in 4 KB chunks, then converts the bytes to wide text. A file that cannot be
// opened gives an empty string. Sharing write access lets it read a log the program still holds
// open.
std::wstring ReadUtf8(const std::wstring& path) {
  fw::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
  std::wstring text;
  resources::Utf8ToWide(bytes, text);
  return text;
}

SimSession::SimSession(DWORD startMs) {
  // The run folder is set first so that it is known even when the start fails.
  m_runFolder = PreparedRunFolder();

  std::wstring commandLine = L"\"" + ModuleFolder() + L"\\brisane-sim.exe\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &m_process)) {
    // A failed start leaves m_process zeroed, so Running() is false, Started() is false and the
    // destructor does nothing.
    m_process = {};
    return;
  }
  // Polls until the main window is visible or the process has ended. The control window is looked
  // for first and kept once found, because Query needs it to ask for the main window.
  WaitUntil(
      [&] {
        if (!m_control) {
          ControlSearch search{m_process.dwProcessId, nullptr};
          ::EnumWindows(&FindControlWindow, reinterpret_cast<LPARAM>(&search));
          m_control = search.found;
        }
        if (m_control) {
          // The main window is kept only once it is visible, so Started() means the window was
          // shown.
          HWND main = reinterpret_cast<HWND>(Query(sim::kQueryMainWindow));
          if (main && ::IsWindowVisible(main)) m_mainWindow = main;
        }
        return m_mainWindow != nullptr || !Running();
      },
      startMs);
}

SimSession::~SimSession() {
  if (!m_process.hProcess) return;
  // Tries a polite Close first and terminates with exit code 1 only when the program has not ended
  // within Close's default time.
  if (Running() && !Close()) ::TerminateProcess(m_process.hProcess, 1);
  ::WaitForSingleObject(m_process.hProcess, 10000);
  ::CloseHandle(m_process.hProcess);
  ::CloseHandle(m_process.hThread);
}

bool SimSession::Running() const {
  // A zero-timeout wait returns WAIT_TIMEOUT while the process object is not yet signalled, that
  // is, while the process still runs.
  return m_process.hProcess && ::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
}

// Each query is a message to the control window, sent with a 10-second timeout that gives up on a
// hung program. No control window, a failed send or a timeout all return 0, which callers read as
// none.
LRESULT SimSession::Query(UINT message, WPARAM wParam, LPARAM lParam) const {
  if (!m_control) return 0;
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(m_control, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result)) return 0;
  return static_cast<LRESULT>(result);
}

int SimSession::ShownPage() const {
  return static_cast<int>(Query(sim::kQueryShownPage));
}

HWND SimSession::Page(UINT templateId) const {
  return reinterpret_cast<HWND>(Query(sim::kQueryPageWindow, templateId));
}

HWND SimSession::Control(UINT pageId, UINT id) const {
  HWND page = Page(pageId);
  return page ? ::GetDlgItem(page, static_cast<int>(id)) : nullptr;
}

// Searches the shown page first, then the main window's own children, then each direct child of
// the main window in Z order. The first control with the id wins, so an id used on several pages
// resolves to the shown page when it has one.
HWND SimSession::Control(UINT id) const {
  if (const int shown = ShownPage()) {
    if (HWND control = Control(static_cast<UINT>(shown), id)) return control;
  }
  if (m_mainWindow) {
    if (HWND control = ::GetDlgItem(m_mainWindow, static_cast<int>(id))) return control;
  }
  // Any page: the pages are the main window's direct children.
  for (HWND child = ::GetWindow(m_mainWindow, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (HWND control = ::GetDlgItem(child, static_cast<int>(id))) return control;
  }
  return nullptr;
}

std::wstring SimSession::Text(UINT id) const {
  HWND control = Control(id);
  if (!control) return {};
  // Text is capped at 2047 characters; a hung control leaves the buffer, and so the result, empty.
  wchar_t text[2048] = {};
  ::SendMessageTimeoutW(control, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 10000, nullptr);
  return text;
}

bool SimSession::Enabled(UINT id) const {
  HWND control = Control(id);
  return control && ::IsWindowEnabled(control);
}

bool SimSession::Visible(UINT id) const {
  HWND control = Control(id);
  return control && ::IsWindowVisible(control);
}

bool SimSession::Checked(UINT id) const {
  HWND control = Control(id);
  DWORD_PTR state = 0;
  // A missing control or a failed send gives false, and BST_INDETERMINATE also counts as
  // unchecked.
  if (!control || !::SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 10000, &state)) return false;
  return state == BST_CHECKED;
}

bool SimSession::Click(UINT id) const {
  HWND control = Control(id);
  if (!control || !::IsWindowVisible(control) || !::IsWindowEnabled(control)) return false;
  // Posting returns at once, so the program handles the click later on its own thread and callers
  // wait for its effect with WaitUntil; the button itself receives no message.
  return ::PostMessageW(::GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(control)) != FALSE;
}

int SimSession::Field(sim::SimField field) const {
  // The value comes back as LRESULT narrowed to int, and 0 also stands for no answer.
  return static_cast<int>(Query(sim::kQueryField, static_cast<WPARAM>(field)));
}

int SimSession::SetEnvironmentsFound() const {
  return static_cast<int>(Query(sim::kSetEnvironmentsFound));
}

// The condition is checked before the deadline, so it runs at least once even with a zero timeout.
// With the 30000 ms default that makes about 300 checks, 100 ms apart.
bool SimSession::WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  for (;;) {
    if (condition()) return true;
    if (::GetTickCount64() >= end) return false;
    ::Sleep(100);
  }
}

std::vector<HWND> SimSession::OtherWindows() const {
  OwnWindows own{m_process.dwProcessId, m_mainWindow, m_control, {}};
  ::EnumWindows(&CollectOwnWindows, reinterpret_cast<LPARAM>(&own));
  return own.found;
}

std::vector<std::wstring> SimSession::TextsBelow(HWND window) {
  std::vector<std::wstring> texts;
  wchar_t own[4096] = {};
  // The window's own text comes first, then each descendant's non-empty text in enumeration order.
  if (::GetWindowTextW(window, own, 4096) > 0) texts.push_back(own);  // the program's box: its message
  ::EnumChildWindows(window, &CollectTexts, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Walks up the Z order from the main window (GW_HWNDPREV gives the window above) and returns the
// first visible window of another process whose rectangle overlaps the main window's. Windows of
// this program, hidden ones and those below are passed over.
HWND SimSession::CoveringWindow() const {
  if (!m_mainWindow) return nullptr;
  RECT ours{};
  ::GetWindowRect(m_mainWindow, &ours);
  for (HWND w = ::GetWindow(m_mainWindow, GW_HWNDPREV); w; w = ::GetWindow(w, GW_HWNDPREV)) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    RECT theirs{}, both{};
    if (pid != m_process.dwProcessId && ::IsWindowVisible(w) && ::GetWindowRect(w, &theirs) &&
        ::IntersectRect(&both, &ours, &theirs))
      return w;
  }
  return nullptr;
}

// Raises and repaints the main window without activating it, then waits half a second before
// reading. The point is taken in client coordinates of `window`, so the colour is whatever shows
// on screen there.
COLORREF SimSession::ScreenPixel(HWND window, int x, int y) const {
  if (m_mainWindow) {
    ::SetWindowPos(m_mainWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::RedrawWindow(m_mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  ::Sleep(500);  // let the paint finish
  POINT at{x, y};
  ::ClientToScreen(window, &at);
  HDC screen = ::GetDC(nullptr);
  const COLORREF colour = ::GetPixel(screen, at.x, at.y);
  ::ReleaseDC(nullptr, screen);
  return colour;
}

bool SimSession::Screenshot(const std::wstring& name, bool wholeScreen) const {
  // The capture covers the whole primary screen, or only the main window's rectangle; with no main
  // window the window rectangle stays the screen's, so a window shot becomes a whole-screen shot.
  RECT rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  RECT window = rect;
  if (m_mainWindow) ::GetWindowRect(m_mainWindow, &window);
  if (!wholeScreen) rect = window;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  // Converts a screen rectangle into shot coordinates. For example, (100,50)-(500,350) in a shot
  // starting at (100,50) becomes (0,0)-(400,300).
  const auto inShot = [&](const RECT& r) {
    return shots::Area{r.left - rect.left, r.top - rect.top, r.right - rect.left, r.bottom - rect.top};
  };
  const int pageId = ShownPage();
  RECT page{};
  // `page` stays an empty rectangle when no page is shown or its window is unknown.
  if (HWND pageWindow = pageId ? Page(static_cast<UINT>(pageId)) : nullptr) ::GetWindowRect(pageWindow, &page);

  // Tests running beside this one share the display: their windows may lie over ours. The
  // program's window comes to the top and is painted again; a shot that a window of another
  // program still covers is no picture of the page.
  // The raise reaches the program's thread a moment later, and a window of a test beside this
  // one may come up again meanwhile: raise and look again for a while before giving up.
  HWND other = nullptr;
  // Up to 20 looks half a second apart, about 10 s, raising and repainting before each one.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (m_mainWindow) {
      ::SetWindowPos(m_mainWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      ::RedrawWindow(m_mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    other = CoveringWindow();
    if (!other) break;
    ::Sleep(500);
  }
  if (other) {
    wchar_t cls[128] = {}, title[128] = {};
    ::GetClassNameW(other, cls, 128);
    ::GetWindowTextW(other, title, 128);
    // The failure names the covering window's class and title, so the test log shows what lay over
    // the page.
    ADD_FAILURE() << "the screenshot " << resources::WideToUtf8(name) << " would show a window of another program ("
                  << resources::WideToUtf8(cls) << " \"" << resources::WideToUtf8(title) << "\") over the page";
    return false;
  }

  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  // GDI+ is needed only for the PNG encoding and is shut down before returning.
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
  bool saved = false;
  std::string whyBlank;
  {
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    // A page still painting (just after a message box closed, under load) shows as one colour:
    // look again for a while before calling the shot blank.
    for (int attempt = 0; attempt < 8; ++attempt) {
      ::Sleep(attempt == 0 ? 500 : 1000);  // let the last paint finish
      // The bitmap is selected only for the copy and deselected before it is read or encoded.
      HGDIOBJ old = ::SelectObject(memory, bitmap);
      ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
      ::SelectObject(memory, old);
      // WhyBlank gets the window and page areas in shot coordinates, and an empty reason ends the
      // retries. There are up to 8 captures, the first after 0.5 s and the rest 1 s apart, about
      // 7.5 s in all.
      whyBlank = shots::WhyBlank(shots::ReadPicture(memory, bitmap, width, height), inShot(window), inShot(page));
      if (whyBlank.empty()) break;
    }
    CLSID png;
    // The last capture is saved even when it still looks blank; without a PNG encoder `saved`
    // stays false.
    if (PngEncoder(png)) {
      Gdiplus::Bitmap image(bitmap, nullptr);
      const std::wstring path = m_runFolder + L"\\screens\\" + name + L".png";
      saved = image.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
  }
  Gdiplus::GdiplusShutdown(token);
  // A blank shot fails the test and returns false even though the file may have been written.
  if (!whyBlank.empty()) {
    ADD_FAILURE() << "the screenshot " << name << " (page " << pageId << ") is blank: " << whyBlank;
    return false;
  }
  return saved;
}

// Each line of tools.log is either the restart marker or exit code, tab, program, tab, arguments.
// A CR before the LF is dropped, and empty lines and lines with fewer than two tabs are skipped.
// For example, "1\tbcdedit.exe\t/set x" gives exit 1, program bcdedit.exe and arguments "/set x".
// A non-numeric exit field makes std::stoi throw.
std::vector<ToolRun> SimSession::ToolLog() const {
  std::vector<ToolRun> runs;
  const std::wstring text = ReadUtf8(m_runFolder + L"\\tools.log");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    // On the last line `end` equals the size, so `start` moves one past it and the loop ends.
    start = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.empty()) continue;
    ToolRun run;
    if (line == sim::kRestartLogLine) {
      run.restart = true;
    } else {
      const std::size_t tab1 = line.find(L'\t');
      const std::size_t tab2 = tab1 == std::wstring::npos ? std::wstring::npos : line.find(L'\t', tab1 + 1);
      if (tab2 == std::wstring::npos) continue;
      run.exitCode = std::stoi(line.substr(0, tab1));
      run.program = line.substr(tab1 + 1, tab2 - tab1 - 1);
      run.arguments = line.substr(tab2 + 1);
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

// Matches each tool run, in order, to the first unused action-log line that holds it, and each
// line can match only one run, so two identical runs need two lines. A restart needs " restart ".
// A tool run needs " tool ", " exit <code>: ", the program's file name without quotes or folder,
// and the arguments.
std::vector<std::wstring> RunsMissingFromActionLog(const SimSession& sim, const std::wstring& actionLog) {
  std::vector<std::wstring> lines;
  const std::wstring text = ReadUtf8(actionLog);
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  const auto contains = [](const std::wstring& line, const std::wstring& part) {
    return line.find(part) != std::wstring::npos;
  };
  std::vector<bool> used(lines.size(), false);
  std::vector<std::wstring> missing;
  for (const ToolRun& run : sim.ToolLog()) {
    std::wstring name = run.program;
    std::erase(name, L'"');
    // With no backslash, find_last_of gives npos and npos + 1 wraps to 0, so a bare name stays
    // whole.
    name = name.substr(name.find_last_of(L'\\') + 1);
    bool found = false;
    for (std::size_t i = 0; i < lines.size() && !found; ++i) {
      if (used[i]) continue;
      found = run.restart ? contains(lines[i], L" restart ")
                          : contains(lines[i], L" tool ") &&
                                contains(lines[i], L" exit " + std::to_wstring(run.exitCode) + L": ") &&
                                contains(lines[i], name) && contains(lines[i], run.arguments);
      if (found) used[i] = true;
    }
    if (!found)
      missing.push_back(run.restart ? L"restart"
                                    : std::to_wstring(run.exitCode) + L", " + run.program + L", " + run.arguments);
  }
  return missing;
}

void SimSession::ScriptTool(const std::wstring& tool, const std::wstring& argsPattern, int exitCode, bool once,
                            const std::wstring& output) const {
  // The rule body uses CRLF lines: Once is written as 1 or 0, and Output is written only when
  // given.
  std::wstring rule = L"Exit=" + std::to_wstring(exitCode) + L"\r\nOnce=" + (once ? L"1" : L"0") + L"\r\n";
  if (!output.empty()) rule += L"Output=" + output + L"\r\n";
  AddToolRule(tool, argsPattern, rule);
}

void SimSession::HoldTool(const std::wstring& tool, const std::wstring& argsPattern,
                          const std::wstring& holdFile) const {
  // A hold rule always has Once set, so it holds one run only.
  AddToolRule(tool, argsPattern, L"Hold=" + holdFile + L"\r\nOnce=1\r\n");
}

void SimSession::AddToolRule(const std::wstring& tool, const std::wstring& argsPattern,
                             const std::wstring& rest) const {
  // The section name holds a per-session counter and the current tick count. Because the counter
  // is mutable, a const method can number its rules.
  const std::wstring rule = L"[rule " + std::to_wstring(++m_ruleCount) + L" " + std::to_wstring(::GetTickCount64()) +
                            L"]\r\nTool=" + tool + L"\r\nArgs=" + argsPattern + L"\r\n" + rest;
  const std::string bytes = resources::WideToUtf8(rule);
  const std::wstring path = m_runFolder + L"\\tool-script.ini";
  // Opened for appending only and created when absent, so each call adds a section after those
  // already there. When the open fails, nothing is written and nothing is reported.
  fw::UniqueFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file) ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool SimSession::AnswerMessageBox(bool first) const {
  // Posts a click to the first of the program's other visible windows that has a visible button
  // with the chosen id (103 or 104); windows without that button are passed over.
  for (HWND box : OtherWindows()) {
    const UINT id = first ? kMessageBoxFirstButton : kMessageBoxSecondButton;
    HWND button = ::GetDlgItem(box, static_cast<int>(id));
    if (button && ::IsWindowVisible(button)) {
      return ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != FALSE;
    }
  }
  return false;
}

bool SimSession::Close(DWORD timeoutMs) {
  if (!Running()) return true;
  if (m_mainWindow) ::PostMessageW(m_mainWindow, WM_CLOSE, 0, 0);
  // The main window asks whether to quit: answer yes.
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  // Checks every 200 ms for the end of the process and answers any message box with its first
  // button each time, until the deadline. A process that has already ended counts as closed.
  while (::WaitForSingleObject(m_process.hProcess, 200) == WAIT_TIMEOUT) {
    if (::GetTickCount64() >= end) return false;
    AnswerMessageBox(true);
  }
  return true;
}

bool SimSession::Kill() {
  if (!Running()) return true;
  ::TerminateProcess(m_process.hProcess, 9);
  return ::WaitForSingleObject(m_process.hProcess, 10000) == WAIT_OBJECT_0;
}

DWORD SimSession::ExitCode() const {
  // STILL_ACTIVE is returned both before any start and while the process runs.
  DWORD code = STILL_ACTIVE;
  if (m_process.hProcess) ::GetExitCodeProcess(m_process.hProcess, &code);
  return code;
}

// The machine-description path from the environment variable, with its file name removed, is the
// run folder; an unset variable gives an empty string.
std::wstring PreparedRunFolder() {
  wchar_t description[MAX_PATH] = {};
  ::GetEnvironmentVariableW(sim::kMachineVariable, description, MAX_PATH);
  ::PathRemoveFileSpecW(description);
  return description;
}

bool RunNameEndsWith(const std::wstring& end) {
  const std::wstring folder = PreparedRunFolder();
  // The comparison is strictly longer, so a folder name equal to `end` does not count. For
  // example, "C:\runs\laptop-b" ends with "-b".
  return folder.size() > end.size() && folder.compare(folder.size() - end.size(), end.size(), end) == 0;
}

}  // namespace brisane::e2e
