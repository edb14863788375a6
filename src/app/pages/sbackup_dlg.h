// Personal data backup and restore page. PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/page_roles.h"

class CSBackupDlg : public CPageBase, public IDataPage {
 public:
  explicit CSBackupDlg(CBrisaneApp& app);
  bool IsWorking() const override { return false; }
  void RefreshDefaultFolder() override {}
};
