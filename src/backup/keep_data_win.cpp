#include "backup/keep_data.h"

#include "backup/data_copy.h"
#include "state/app_state.h"
#include "text/stored_text.h"

bool RunKeepDataStep(CBrisaneApp& app, const KeepDataHooks& hooks, CopyTally* tally) {
  const unsigned kinds = app.m_nKeepDataKinds & ((1u << kDataKindCount) - 1);
  if (kinds == 0) return true;
  auto ask = [&](const std::wstring& text) { return hooks.ask && hooks.ask(MB_YESNO | MB_ICONWARNING, text) == IDYES; };

  // A folder on the system drive goes with the old system: copying there keeps nothing.
  if (app.m_nDownloadPlace == 3 || app.m_strBackupDir.empty()) {
    std::wstring text = LW("没有系统盘以外的分区可以存放资料备份");
    if (!app.m_strBackupDir.empty())
      text += std::wstring(LW("（备份文件夹 ")) + app.m_strBackupDir + LW(" 位于系统盘）");
    text += LW("，重装系统后它不会保留，勾选的资料将不会备份。\n\n是否不备份资料，继续重装系统？");
    return ask(text);
  }

  DataCopyControl control;
  control.status = hooks.status;
  control.stopRequested = hooks.stopRequested;
  const CopyTally copied = BackupDataKinds(kinds, app.m_strBackupDir, true, control);
  if (tally) *tally = copied;
  if (hooks.stopRequested && hooks.stopRequested()) return false;
  if (copied.Failed() == 0) return true;
  return ask(CopyReportText(DataOperation::kBackup, copied) + LW("\n\n这些文件重装后将会丢失。是否仍然继续重装系统？"));
}
