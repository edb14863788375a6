// Home page (PC summary), position 0 of the home chain. PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/page_base.h"

class COsinfoDlg : public CEnvironmentChoicePage {
 public:
  explicit COsinfoDlg(CBrisaneApp& app);
  // Shows the catalogue's notice linked to the update address.
  virtual void ShowNotice() {}
};
