#include "usbmaker/console_reader.h"

#include "framework/handles.h"
#include "usbmaker/make_disk_flows.h"
#include "util/process_runner.h"

namespace brisane::usbmaker {
namespace {

constexpr DWORD kUnreadConsoleWaitMs = 600000;
constexpr DWORD kCharsRead = 20;

}  // namespace

ConsoleReading RunConsoleReading(const std::wstring& commandLine, const std::function<void(int)>& percent,
                                 const std::function<bool()>& stopRequested, DWORD attachDelayMs) {
  ConsoleReading out;
  PROCESS_INFORMATION pi{};
  if (!StartConsoleTool(commandLine, pi)) return out;
  out.started = true;
  fw::UniqueHandle process(pi.hProcess), thread(pi.hThread);
  for (DWORD waited = 0; waited < attachDelayMs && !stopRequested(); waited += 100) ::Sleep(100);
  if (::AttachConsole(pi.dwProcessId)) {
    out.attached = true;
    // The console's screen through the standard handle as it is after attaching; a process
    // whose standard handle was set before (a redirected one) opens the console itself.
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    fw::UniqueFile opened;
    auto readRow = [&](wchar_t* row, DWORD& read) {
      if (output && output != INVALID_HANDLE_VALUE &&
          ::ReadConsoleOutputCharacterW(output, row, kCharsRead, COORD{0, 0}, &read))
        return true;
      if (opened) return false;
      opened.Reset(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
      if (!opened) return false;
      output = opened.Get();
      return ::ReadConsoleOutputCharacterW(output, row, kCharsRead, COORD{0, 0}, &read) != FALSE;
    };
    int shown = -1;
    while (::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT && !stopRequested()) {
      wchar_t row[kCharsRead] = {};
      DWORD read = 0;
      if (!readRow(row, read)) {
        ::WaitForSingleObject(process.Get(), 50);  // the console is going away with its tool
        continue;
      }
      const int now = DotPercent(std::wstring(row, read));
      if (now != shown) {
        shown = now;
        percent(now);
      }
    }
    opened.Reset();
    ::FreeConsole();
  } else {
    ::WaitForSingleObject(process.Get(), kUnreadConsoleWaitMs);
  }
  out.exitCodeRead = ::GetExitCodeProcess(process.Get(), &out.exitCode) != FALSE;
  if (out.exitCodeRead && out.exitCode != STILL_ACTIVE) FinishConsoleTool(commandLine, static_cast<int>(out.exitCode));
  return out;
}

}  // namespace brisane::usbmaker
