// The real restart, linked into brisane.exe only (see src/app/CMakeLists.txt): test
// binaries never contain it, so no test can restart the machine it runs on.
#include <windows.h>

#include "text/stored_text.h"
#include "util/restart.h"

namespace {

// Enables the shutdown privilege and asks for a reboot. Results are not examined and the
// token stays open: the process ends with the restart.
void RestartWithShutdownPrivilege() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  ::LookupPrivilegeValueW(nullptr, LW("SeShutdownPrivilege"), &privileges.Privileges[0].Luid);
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  ::ExitWindowsEx(EWX_REBOOT, 0);
}

void SleepFor(DWORD milliseconds) {
  ::Sleep(milliseconds);
}

const bool g_installed = (SetRestartSeam({&SleepFor, &RestartWithShutdownPrivilege}), true);

}  // namespace
