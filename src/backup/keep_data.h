// The data-keeping step of the one-key reinstall: before the next start-up is redirected,
// the kinds of personal data ticked on the data-keeping page are copied into the backup
// folder (m_strBackupDir) with the personal data page's copy. The reboot worker runs it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "backup/data_copy_rules.h"

class CBrisaneApp;

struct KeepDataHooks {
  // The reboot page's status line (copy progress).
  std::function<void(const std::wstring&)> status;
  // The worker's stop request: the copy ends after the current file and the step says stop.
  std::function<bool()> stopRequested;
  // A question to the user (type as ShowMessageBox takes it: MB_YESNO | icon); IDYES to go on.
  std::function<int(UINT type, const std::wstring& text)> ask;
};

// Copies the ticked kinds (app.m_nKeepDataKinds) into app.m_strBackupDir, replacing older
// copies. True when the reinstall may go on: nothing was ticked, everything was copied, or
// the user answered yes to going on without some files (the question names them) or
// without a backup folder that survives (download place 3: the folder would lie on the
// system drive). False when the user said no or a stop came; the boot is then left alone.
// `tally` (when given) receives the copy's outcome.
bool RunKeepDataStep(CBrisaneApp& app, const KeepDataHooks& hooks, CopyTally* tally = nullptr);
