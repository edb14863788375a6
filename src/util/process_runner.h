// Starting outside programs: wait for a tool, capture a tool's output, open an address.
// Every external tool and address of the program goes through these functions; each tool run
// goes to the action log (util/action_log.h) with its command line and exit code.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// How long RunProcessWait waits for a tool before it gives up (and leaves it running).
inline constexpr DWORD kToolWaitMs = 300000;

// Result codes of RunProcessWait besides the child's own exit code (and STILL_ACTIVE, 259,
// when the wait ran out).
inline constexpr int kProcessStartFailed = -1;
inline constexpr int kProcessExitCodeUnread = -2;

// Debug mode of the application: children of RunProcessWait show their windows only while
// it is on. The application sets it whenever its debug switch changes; off at start.
void SetChildWindowsVisible(bool visible);
bool ChildWindowsVisible();

// Runs `program` (a path; a path with blanks is quoted when it names a file) followed by
// a blank and `arguments` (when not empty), waits at most `waitMs` and returns the exit
// code, 259 when the child still runs, -1 when it could not start, -2 when its exit code
// could not be read. Blocks: call it from worker threads only.
int RunProcessWait(const std::wstring& program, const std::wstring& arguments, DWORD waitMs = kToolWaitMs);

// Runs `commandLine` hidden and returns everything it wrote to standard output and error,
// converted from the thread's ANSI code page; one of the two failure texts below when the
// pipe or the child could not be made.
std::wstring RunProcessCapture(const std::wstring& commandLine);
const wchar_t* CapturePipeFailedText();
const wchar_t* CaptureStartFailedText();

// Where tool runs go. Unset, the functions above start the tools themselves; the simulated
// machine (src/sim) installs a runner that records each run and starts a stand-in instead.
// Each member receives exactly what the public function received.
struct ToolRunSeam {
  int (*wait)(const std::wstring& program, const std::wstring& arguments, DWORD waitMs) = nullptr;
  std::wstring (*capture)(const std::wstring& commandLine) = nullptr;
  bool (*startConsole)(const std::wstring& commandLine, PROCESS_INFORMATION& process) = nullptr;
  void (*finishConsole)(const std::wstring& commandLine, int exitCode) = nullptr;
};
ToolRunSeam SetToolRunSeam(ToolRunSeam seam);  // returns the previous one
// A capture seam tells the exit code of the run it answered (for the action log); a run it
// does not tell of counts as exit code 0. StartProcessAndCapture tells its own.
void SetCapturedExitCode(int exitCode);

// The direct runs, whatever the seam says (the seam's stand-ins are started with these).
int StartProcessAndWait(const std::wstring& program, const std::wstring& arguments, DWORD waitMs);
std::wstring StartProcessAndCapture(const std::wstring& commandLine);

// A console tool whose console the caller reads: started in a console of its own, with its
// window hidden unless child windows are visible. The caller closes both handles and, once
// the tool has ended, reports its exit code with FinishConsoleTool.
bool StartConsoleTool(const std::wstring& commandLine, PROCESS_INFORMATION& process);
void FinishConsoleTool(const std::wstring& commandLine, int exitCode);

// Opens a web address (http or https; anything else is refused with SE_ERR_ACCESSDENIED)
// as the desktop would; when the shell refuses, starts the command registered for web
// pages with the target. Returns the shell's result (> 32), else the fallback's result
// (as WinExec gives it), else the shell's error (<= 32).
int OpenWithShell(const std::wstring& target);

// Opens an existing local folder (a drive path) in the file manager. Returns the shell's
// result (> 32) when it opened, SE_ERR_PNF when no such folder exists, SE_ERR_ACCESSDENIED
// for anything but a drive path (a network path, an address, a file).
int OpenFolderInFileManager(const std::wstring& folder);

// The one call that hands a target to the desktop shell (ShellExecuteW with `verb`: "open"
// for a web address, "explore" for a folder). Tests put a recorder in its place to see what
// would be opened; returns the previous launcher (empty: the shell's).
using ShellLauncher = std::function<int(const std::wstring& verb, const std::wstring& target)>;
ShellLauncher SetShellLauncher(ShellLauncher launcher);

// The fallback of OpenWithShell: starts the open command of the handler class that
// HKEY_CLASSES_ROOT\`classKey` names, with the target as one quoted argument, through the
// wide process API. Returns 33 when it started, WinExec's failure value (<= 31) when it
// did not, or the negated Windows error of the registry read that failed.
int StartWebHandler(const std::wstring& classKey, const std::wstring& target);

// Reads the default value of HKEY_CLASSES_ROOT\`subKey` (at most 129 characters) into
// `value`. Returns 0 or the Windows error code.
LONG QueryClassKeyDefault(const std::wstring& subKey, std::wstring& value);

// The fallback of OpenWithShell without starting it: the handler class named by the
// default value of HKEY_CLASSES_ROOT\`classKey`, its open command and the target.
// Returns 0 or the Windows error code of the registry read that failed.
LONG BuildWebHandlerCommand(const std::wstring& classKey, const std::wstring& target, std::wstring& command);
