// Data-keeping step of the reinstall chain (position 1). PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/page_base.h"

class CbackupDlg : public CPageBase {
 public:
  explicit CbackupDlg(CBrisaneApp& app);
  // The download folder is known: prepare the backup folder below it.
  virtual void RefreshDataFolder() {}
};
