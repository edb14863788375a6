// System image backup and restore page. PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/page_base.h"

class CGhostDlg : public CEnvironmentChoicePage {
 public:
  explicit CGhostDlg(CBrisaneApp& app);
  virtual bool IsWorking() const { return false; }
  // The download place is known: default image folder and file name.
  virtual void RefreshDefaultTarget() {}
  // The user quits while it works.
  virtual void CancelWork() {}
};
