// USB maker page. PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/page_base.h"

class CUsbMaker : public CPageBase {
 public:
  explicit CUsbMaker(CBrisaneApp& app);
  // 1 while a run is in progress.
  virtual bool IsRunInProgress() const { return false; }
  // Re-reads the removable disks (device arrivals and removals).
  virtual void RefreshDiskList() {}
  // The navigation button was enabled: default image path and local boot entry state.
  virtual void SetDefaultImagePath() {}
  // The user quits during a run: stop its downloads.
  virtual void StopDownloadTask() {}
};
