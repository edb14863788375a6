// USB maker page. PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/page_roles.h"

class CUsbMaker : public CPageBase, public IUsbPage {
 public:
  explicit CUsbMaker(CBrisaneApp& app);
  bool IsRunInProgress() const override { return false; }
  void RefreshDiskList() override {}
  void SetDefaultImagePath() override {}
  void StopDownloadTask() override {}
};
