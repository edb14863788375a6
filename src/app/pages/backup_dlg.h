// Data-keeping step of the reinstall chain (position 1). PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/page_roles.h"

class CbackupDlg : public CPageBase, public IKeepDataPage {
 public:
  explicit CbackupDlg(CBrisaneApp& app);
  void RefreshDataFolder() override {}
};
