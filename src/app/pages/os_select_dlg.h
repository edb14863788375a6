// OS selection page (position 2 of the home chain). PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/choice_placeholder.h"

class COsSelectDlg : public CChoicePlaceholder<IOsSelectPage> {
 public:
  explicit COsSelectDlg(CBrisaneApp& app);
  void FillImageList() override {}
  void CollectInstallOptions() override {}
  int CurrentTab() const override { return 1; }
  void FocusImageList() override {}
};
