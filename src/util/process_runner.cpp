/*
 * Starts outside programs, reports how they ended, and hands web addresses and folders to the
 * desktop shell. The public run functions first check the ToolRunSeam set by SetToolRunSeam and
 * otherwise call the direct StartProcess functions. Each wait or capture run, and each console run
 * once it is finished, goes to the action log with its command line and exit code. A capture run
 * passes its exit code through the thread-local t_capturedExitCode, which is reset before the run
 * and set by the seam or by StartProcessAndCapture. OpenWithShell tries the shell launcher first
 * and falls back to the web-page handler registered under HKEY_CLASSES_ROOT.
 */
#include "util/process_runner.h"

#include <shellapi.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "framework/handles.h"
#include "text/stored_text.h"
#include "util/action_log.h"
#include "util/code_page.h"
#include "util/command_line.h"
#include "util/web_address.h"

using brisane::fw::UniqueHandle;

namespace {

// Read by StartConsoleTool and StartProcessAndWait to decide whether a child's window is hidden;
// atomic so it can be set and read from different threads.
std::atomic<bool> g_childWindowsVisible{false};
ToolRunSeam g_toolRunSeam;
std::mutex g_launcherLock;
// Empty means ShellExecuteW is called; guarded by g_launcherLock, which SetShellLauncher also
// takes.
ShellLauncher g_shellLauncher;
thread_local int t_capturedExitCode = 0;  // of this thread's last captured run

int LaunchWithShell(const std::wstring& verb, const std::wstring& target) {
  ShellLauncher launcher;
  {
    std::lock_guard lock(g_launcherLock);
    // The launcher is copied under the lock and called outside it, so a slow launch does not hold
    // up SetShellLauncher, and a swap during the call leaves the copy intact.
    launcher = g_shellLauncher;
  }
  if (launcher) return launcher(verb, target);
  // ShellExecuteW returns an HINSTANCE whose value is greater than 32 on success and an error code
  // of 32 or less otherwise.
  return static_cast<int>(reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, verb.c_str(), target.c_str(), nullptr, nullptr, SW_SHOWNORMAL)));
}

// "X:\..." : a folder on a drive of this machine, not a network or device path.
bool IsDrivePath(const std::wstring& path) {
  return path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

// The thread's ANSI code page as a byte-shape table, to keep characters whole across reads.
brisane::util::CodePageShape ThreadCodePageShape() {
  brisane::util::CodePageShape shape;
  const UINT codePage = brisane::util::ThreadAnsiCodePage();
  if (codePage == CP_UTF8) {
    shape.utf8 = true;
    return shape;
  }
  CPINFO info{};
  if (::GetCPInfo(codePage, &info) && info.MaxCharSize == 2) {
    // LeadByte holds inclusive ranges in pairs, ended by a zero byte; a pair 0x81..0xFE marks
    // every byte in that span as a lead byte. Single-byte code pages leave the table empty.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
      for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) shape.leadByte[b] = true;
    }
  }
  return shape;
}

// True only for an existing path that is not a folder, so a missing path or a folder leaves the
// program text as given in CommandLineOf.
bool NamesFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The command line a run of `program` with `arguments` is started with.
std::wstring CommandLineOf(const std::wstring& program, const std::wstring& arguments) {
  // An unquoted path with a blank would be split by CreateProcess and could start another
  // program ("C:\Users\A.exe" for "C:\Users\A B\x.exe").
  const std::wstring shownProgram =
      brisane::util::HasUnquotedBlank(program) && NamesFile(program) ? brisane::util::QuoteProgram(program) : program;
  return brisane::util::JoinProgramAndArguments(shownProgram, arguments);
}

}  // namespace

void SetChildWindowsVisible(bool visible) {
  g_childWindowsVisible = visible;
}
bool ChildWindowsVisible() {
  return g_childWindowsVisible;
}

ToolRunSeam SetToolRunSeam(ToolRunSeam seam) {
  const ToolRunSeam previous = g_toolRunSeam;
  g_toolRunSeam = seam;
  return previous;
}

int RunProcessWait(const std::wstring& program, const std::wstring& arguments, DWORD waitMs) {
  const int code = g_toolRunSeam.wait ? g_toolRunSeam.wait(program, arguments, waitMs)
                                      : StartProcessAndWait(program, arguments, waitMs);
  LogToolRun(CommandLineOf(program, arguments), code);
  return code;
}

std::wstring RunProcessCapture(const std::wstring& commandLine) {
  // Reset first, so a capture seam that never calls SetCapturedExitCode is logged with 0 rather
  // than with the previous run's code.
  t_capturedExitCode = 0;
  std::wstring output =
      g_toolRunSeam.capture ? g_toolRunSeam.capture(commandLine) : StartProcessAndCapture(commandLine);
  LogToolRun(commandLine, t_capturedExitCode);
  return output;
}

void SetCapturedExitCode(int exitCode) {
  t_capturedExitCode = exitCode;
}

bool StartConsoleTool(const std::wstring& commandLine, PROCESS_INFORMATION& process) {
  // The seam takes over the whole start, including filling `process`, and the visibility flag is
  // not applied then.
  if (g_toolRunSeam.startConsole) return g_toolRunSeam.startConsole(commandLine, process);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (!g_childWindowsVisible) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  // CreateProcessW may write into its command-line buffer, so it gets a writable copy rather than
  // the caller's const string.
  std::wstring line = commandLine;
  // Cleared so the handles are null when creation fails.
  process = {};
  return ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                          &process) != FALSE;
}

void FinishConsoleTool(const std::wstring& commandLine, int exitCode) {
  if (g_toolRunSeam.finishConsole) g_toolRunSeam.finishConsole(commandLine, exitCode);
  LogToolRun(commandLine, exitCode);
}

int StartProcessAndWait(const std::wstring& program, const std::wstring& arguments, DWORD waitMs) {
  std::wstring commandLine = CommandLineOf(program, arguments);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (!g_childWindowsVisible) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return kProcessStartFailed;
  }
  UniqueHandle processHandle(process.hProcess);
  UniqueHandle threadHandle(process.hThread);
  ::WaitForSingleObject(processHandle.Get(), waitMs);
  DWORD exitCode = 0;
  if (!::GetExitCodeProcess(processHandle.Get(), &exitCode)) return kProcessExitCodeUnread;
  return static_cast<int>(exitCode);
}

const wchar_t* CapturePipeFailedText() {
  return LW("错误：无法创建输出管道");
}
const wchar_t* CaptureStartFailedText() {
  return LW("错误：无法启动程序");
}

std::wstring StartProcessAndCapture(const std::wstring& commandLine) {
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  // Set before any early return, so a pipe or start failure is logged as -1.
  t_capturedExitCode = kProcessStartFailed;
  if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return CapturePipeFailedText();
  UniqueHandle reader(readEnd);
  UniqueHandle writer(writeEnd);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // Output is hidden here whatever ChildWindowsVisible says; standard output and error share the
  // one write end.
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = writer.Get();
  startup.hStdError = writer.Get();
  std::wstring line = commandLine;
  PROCESS_INFORMATION process{};
  // Handle inheritance must be on for the child to receive the inheritable write end of the pipe.
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return CaptureStartFailedText();
  }
  UniqueHandle processHandle(process.hProcess);
  UniqueHandle threadHandle(process.hThread);
  // If this process kept its copy of the write end open, ReadFile would keep waiting after the
  // child exits.
  writer.Reset();  // the pipe breaks once the child's side is gone

  const brisane::util::CodePageShape shape = ThreadCodePageShape();
  std::wstring output;
  std::string pending;  // bytes of a character cut by the end of the previous read
  char buffer[4096];
  DWORD got = 0;
  // Each read leaves one byte of the buffer unused. The loop ends when ReadFile fails, which
  // happens once every write end is closed.
  while (::ReadFile(reader.Get(), buffer, sizeof(buffer) - 1, &got, nullptr)) {
    pending.append(buffer, got);
    // Only whole characters are converted: a read that ends in a double-byte lead byte leaves that
    // byte in pending, where it meets its trail byte from the next read.
    const std::size_t whole = brisane::util::CompleteCharPrefix(pending, shape);
    output += brisane::util::ToWide(std::string_view(pending).substr(0, whole));
    pending.erase(0, whole);
  }
  // Bytes still pending when the pipe closes are converted as they stand.
  output += brisane::util::ToWide(pending);
  ::WaitForSingleObject(processHandle.Get(), 5000);  // the pipe broke: it has ended or is ending
  DWORD exitCode = 0;
  // The real exit code, STILL_ACTIVE (259) if the 5-second wait ran out, or -2 when it cannot be
  // read.
  t_capturedExitCode =
      ::GetExitCodeProcess(processHandle.Get(), &exitCode) ? static_cast<int>(exitCode) : kProcessExitCodeUnread;
  return output;
}

LONG QueryClassKeyDefault(const std::wstring& subKey, std::wstring& value) {
  HKEY key = nullptr;
  const LONG opened = ::RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (opened != ERROR_SUCCESS) return opened;
  wchar_t buffer[130] = {};
  // RegQueryValueW takes and returns the size in bytes: 130 characters are 260 bytes.
  LONG size = sizeof(buffer);
  const LONG read = ::RegQueryValueW(key, nullptr, buffer, &size);
  ::RegCloseKey(key);
  if (read != ERROR_SUCCESS) return read;
  // Forcing the last character to a terminator makes a value that fills the buffer still end
  // inside it, which caps the result at 129 characters.
  buffer[129] = L'\0';
  value = buffer;
  return ERROR_SUCCESS;
}

LONG BuildWebHandlerCommand(const std::wstring& classKey, const std::wstring& target, std::wstring& command) {
  std::wstring handlerClass;
  if (const LONG error = QueryClassKeyDefault(classKey, handlerClass)) return error;
  std::wstring handlerCommand;
  // For a class "X" read from `classKey`, the command is read from "X\shell\open\command".
  if (const LONG error = QueryClassKeyDefault(handlerClass + LW("\\shell\\open\\command"), handlerCommand)) {
    return error;
  }
  command = brisane::util::BuildHandlerCommand(handlerCommand, target);
  return ERROR_SUCCESS;
}

int StartWebHandler(const std::wstring& classKey, const std::wstring& target) {
  std::wstring command;
  // Registry errors are negated so they stay below zero, apart from WinExec's failure values 0..31
  // and from 33 for a start.
  if (const LONG error = BuildWebHandlerCommand(classKey, target, command)) return -static_cast<int>(error);
  // The wide call: a narrow command line would pass through a best-fit code-page mapping,
  // which turns look-alike characters (a full-width quote) into the real ones.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    const DWORD error = ::GetLastError();
    // Windows errors above 31 become 0.
    return error <= 31 ? static_cast<int>(error) : 0;  // WinExec's failure values
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 33;  // above 31: started, as WinExec reports it
}

ShellLauncher SetShellLauncher(ShellLauncher launcher) {
  std::lock_guard lock(g_launcherLock);
  // After the swap `launcher` holds the previous launcher, which is returned.
  std::swap(g_shellLauncher, launcher);
  return launcher;
}

int OpenFolderInFileManager(const std::wstring& folder) {
  // The checks run in order: a path that is not a drive path is refused before the file system is
  // asked, a missing path gives SE_ERR_PNF, and an existing file is refused.
  if (!IsDrivePath(folder)) return SE_ERR_ACCESSDENIED;
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return SE_ERR_PNF;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return SE_ERR_ACCESSDENIED;
  return LaunchWithShell(LW("explore"), folder);
}

int OpenWithShell(const std::wstring& target) {
  // Only web addresses: a link from the catalogue must not start a program or open a file.
  if (!brisane::util::IsWebAddress(target)) return SE_ERR_ACCESSDENIED;
  const int shellResult = LaunchWithShell(LW("open"), target);
  // A shell result above 32 means the target opened; the fallback runs only when the shell fails.
  if (shellResult > 32) return shellResult;
  const int started = StartWebHandler(LW(".htm"), target);
  // A negative result means a registry read failed, so the shell's own error is returned;
  // otherwise the result is 33 or WinExec's failure value.
  return started < 0 ? shellResult : started;
}
