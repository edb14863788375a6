// Personal data backup and restore page. PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/page_base.h"

class CSBackupDlg : public CPageBase {
 public:
  explicit CSBackupDlg(CBrisaneApp& app);
  virtual bool IsWorking() const { return false; }
  // The download folder is known: prepare the default backup folder.
  virtual void RefreshDefaultFolder() {}
};
