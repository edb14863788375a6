// OS selection page (position 2 of the home chain). PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/page_base.h"

class COsSelectDlg : public CEnvironmentChoicePage {
 public:
  explicit COsSelectDlg(CBrisaneApp& app);
  // The catalogue is loaded: rebuild tabs and rows.
  virtual void FillImageList() {}
  // A download starts: copy the option boxes into the application's reinstall options.
  virtual void CollectInstallOptions() {}
  // Category tab shown (1 to 4), or -1 before the first fill.
  virtual int CurrentTab() const { return 1; }
  // The page was reached through the chain: the image list takes the focus.
  virtual void FocusImageList() {}
};
