// System image backup and restore page. PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/choice_placeholder.h"

class CGhostDlg : public CChoicePlaceholder<IImagePage> {
 public:
  explicit CGhostDlg(CBrisaneApp& app);
  bool IsWorking() const override { return false; }
  void RefreshDefaultTarget() override {}
  void CancelWork() override {}
};
