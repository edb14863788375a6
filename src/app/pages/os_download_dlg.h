// Download page (position 3 of the home chain). PLACEHOLDER: the hub's side only.
#pragma once

#include "app/pages/page_roles.h"

class COsDownloadDlg : public CPageBase, public IDownloadPage {
 public:
  explicit COsDownloadDlg(CBrisaneApp& app);
  int RunState() const override { return 0; }
  void ShowDownloadFolder(const std::wstring& /*folder*/) override {}
  void PreparationWorker() override {}
  void StopDownload() override {}
};
