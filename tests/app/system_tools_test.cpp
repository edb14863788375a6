// The system's own programs as the program reaches them. A 32-bit program on 64-bit Windows
// asking for System32 is sent to SysWOW64, where there is no boot-configuration tool. The
// prefix's real System32 holds stand-ins for bcdedit.exe and chkdsk.exe, put there from
// outside (put_system_tools.sh), and SysWOW64 none: a run by the System32 name fails here the
// way it does on Windows.
#include <gtest/gtest.h>

#include <windows.h>

#include "inventory/disk_manager.h"
#include "reinstall/app_boot.h"
#include "reinstall/boot_redirection.h"
#include "reinstall/win_boot_actions.h"
#include "state/app_state.h"
#include "util/path_text.h"
#include "util/process_runner.h"

namespace {

bool WindowsIs64Bit() {
  SYSTEM_INFO info{};
  ::GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64;
}

TEST(SystemTools, TheWow64FlagSaysWhetherWindowsIs64Bit) {
  CBrisaneApp app;
  EXPECT_EQ(app.m_bWow64 != FALSE, WindowsIs64Bit()) << "pointer size " << sizeof(void*);
}

TEST(SystemTools, TheBootToolAndTheDiskCheckerRunFromTheRealSystemFolder) {
  CBrisaneApp app;
  brisane::reinstall::WinBootActions actions;
  const brisane::reinstall::BootRedirection boot(*app.m_pDiskInfo, actions, brisane::reinstall::BootContextOf(app));
  // The stand-ins exit with the code they are given.
  EXPECT_EQ(RunProcessWait(boot.ToolPath(), L"exit 7"), 7) << boot.ToolPath();
  const std::wstring checker = JoinPath(app.m_strSystemToolDir, L"chkdsk.exe");
  EXPECT_EQ(RunProcessWait(checker, L"exit 9"), 9) << checker;
}

}  // namespace
