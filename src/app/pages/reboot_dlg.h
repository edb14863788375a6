// Reboot page (position 4 of the home chain). PLACEHOLDER.
#pragma once

#include "app/pages/page_roles.h"

class CRebootDlg : public CPageBase, public IRebootPage {
 public:
  explicit CRebootDlg(CBrisaneApp& app);
};
