// Reboot page (position 4 of the home chain). PLACEHOLDER.
#pragma once

#include "app/pages/page_base.h"

class CRebootDlg : public CPageBase {
 public:
  explicit CRebootDlg(CBrisaneApp& app);
};
