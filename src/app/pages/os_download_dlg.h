// Download page (position 3 of the home chain). PLACEHOLDER: the hub's side only.
#pragma once

#include <string>

#include "app/pages/page_base.h"

class COsDownloadDlg : public CPageBase {
 public:
  explicit COsDownloadDlg(CBrisaneApp& app);
  // 1 while a download runs.
  virtual int RunState() const { return 0; }
  // Shows the download folder in the folder link.
  virtual void ShowDownloadFolder(const std::wstring& /*folder*/) {}
  // The preparation worker's body (runs on the thread the main window starts).
  virtual void PreparationWorker() {}
  // Receives the handle of that thread; the page owns it.
  virtual void SetWorkerThread(HANDLE thread) {
    if (thread) ::CloseHandle(thread);
  }
  // The user quits while downloading: stop and remove the running task.
  virtual void StopDownload() {}
};
