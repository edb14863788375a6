/*
 * Connects the application's state to BootRedirection. Every entry point builds a fresh
 * WinBootActions and BootRedirection from the application's disk info and a BootContext taken from
 * its fields. Redirecting and installing the local entry first confirm through PackageReady that
 * the package is still the checked file. A redirection that reaches no boot partition is undone
 * before reporting failure, while taking back and removing skip the package check.
 */
#include "reinstall/app_boot.h"

#include "catalogue/item_files.h"
#include "reinstall/boot_redirection.h"
#include "reinstall/package_check.h"
#include "reinstall/win_boot_actions.h"
#include "state/app_state.h"
#include "text/stored_text.h"

namespace brisane::reinstall {

namespace {

// True when the package is the file this run accepted; else `failure` says which it is.
bool PackageReady(const COnlinefileinfo& package, std::wstring* failure) {
  // Checks the item's own path against the real file system; any state other than kReady fills
  // `failure` with a text that depends on that state.
  catalogue::WinItemFileSystem files;
  const PackageState state = CheckPackageForBoot(package, catalogue::ItemPath(package), files);
  if (state == PackageState::kReady) return true;
  if (failure) *failure = PackageNotReadyText(package, state);
  return false;
}

}  // namespace

// A copy taken at call time: later changes to the application do not reach a context that was
// already built. The integer flags become bool through != 0.
BootContext BootContextOf(const CBrisaneApp& app) {
  BootContext context;
  context.workDir = app.m_strWorkDir;
  context.downloadDir = app.m_strDownloadDir;
  context.sysDrive = app.m_strSysDrive;
  context.winDir = app.m_strWinDir;
  context.systemToolDir = app.m_strSystemToolDir;
  context.sysPartIndex = app.m_nSysPartIndex;
  context.downloadPlace = app.m_nDownloadPlace;
  context.wow64 = app.m_bWow64 != 0;
  context.oldSystem = app.m_bOldSystem != 0;
  context.debugMode = app.m_bDebugMode != 0;
  context.osShortName = app.m_strOsShortName;
  context.setting1 = app.m_strSetting1;
  context.bootTimeout = app.m_strBootTimeout;
  context.namePrefix = app.m_strNamePrefix;
  return context;
}

bool RedirectNextBoot(CBrisaneApp& app, const COnlinefileinfo& package, ReinstallBootResult* made,
                      std::wstring* failure) {
  if (!PackageReady(package, failure)) return false;
  WinBootActions actions;
  // Dereferences m_pDiskInfo, which must be set before any of these functions runs.
  BootRedirection boot(*app.m_pDiskInfo, actions, BootContextOf(app));
  boot.SetEnvironmentImage(catalogue::ItemPath(package));
  const ReinstallBootResult result = boot.PrepareReinstallBoot();
  // `made` is filled only on success, so TakeBackNextBoot is given only a redirection that took
  // effect.
  if (result.Redirected()) {
    if (made) *made = result;
    return true;
  }
  // The partial result is undone so that nothing half-written stays in the boot stores.
  boot.UndoReinstallBoot(result);
  if (failure) *failure = BootNotRedirectedText();
  return false;
}

void TakeBackNextBoot(CBrisaneApp& app, const ReinstallBootResult& made) {
  WinBootActions actions;
  BootRedirection boot(*app.m_pDiskInfo, actions, BootContextOf(app));
  boot.UndoReinstallBoot(made);
}

const wchar_t* BootNotRedirectedText() {
  return LW("无法把下次启动引导到安装环境，电脑不会重启。请检查系统盘的启动分区后重试。");
}

bool InstallLocalBootEntry(CBrisaneApp& app, const COnlinefileinfo& package, std::wstring* failure) {
  if (!PackageReady(package, failure)) return false;
  WinBootActions actions;
  BootRedirection boot(*app.m_pDiskInfo, actions, BootContextOf(app));
  boot.SetEnvironmentImage(catalogue::ItemPath(package));
  if (boot.InstallLocalBootEntry()) return true;
  if (failure)
    *failure =
        LW("本地启动安装失败：无法在本机的启动菜单中加入安装环境，已撤销所做的改动。请检查系统盘的启动分区后重试。");
  return false;
}

// No package check: it sets the same image path as the install and removes the entry, reporting
// nothing.
void RemoveLocalBootEntry(CBrisaneApp& app, const COnlinefileinfo& package) {
  WinBootActions actions;
  BootRedirection boot(*app.m_pDiskInfo, actions, BootContextOf(app));
  boot.SetEnvironmentImage(catalogue::ItemPath(package));
  boot.RemoveLocalBootEntry();
}

}  // namespace brisane::reinstall
