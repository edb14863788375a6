// Home page (PC summary), position 0 of the home chain. PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/choice_placeholder.h"

class COsinfoDlg : public CChoicePlaceholder<IHomePage> {
 public:
  explicit COsinfoDlg(CBrisaneApp& app);
  void ShowNotice() override {}
};
