// Download page (position 3 of the home chain): finds which of the chosen image, its
// installer environment and the extra items are missing or damaged, fetches them one after
// another through the shared fetcher, shows progress, speed, remaining time and sizes, lets
// the user pause, resume or cancel, and hands over to the reboot page.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/fetch_runner.h"
#include "pages/page_roles.h"
#include "ui/color_button.h"
#include "ui/labels.h"
#include "ui/picture_controls.h"
#include "util/file_digest.h"

class COsDownloadDlg : public CPageBase, public IDownloadPage {
 public:
  // Control ids.
  static constexpr UINT kIdInstallNow = 10109;
  static constexpr UINT kIdBack = 10112;
  static constexpr UINT kIdPause = 10113;
  static constexpr UINT kIdAutoInstall = 10114;
  static constexpr UINT kIdProgress = 10120;
  static constexpr UINT kIdFolderLink = 10121;
  static constexpr UINT kIdFirstLabel = 10130;  // fifteen labels from here
  // The page's own messages besides the fetcher's.
  static constexpr UINT kMsgQueueReady = WM_USER + 202;     // wParam: 1 engine ready
  static constexpr UINT kMsgCheckProgress = WM_USER + 203;  // wParam: percent

  explicit COsDownloadDlg(CBrisaneApp& app);
  ~COsDownloadDlg() override;

  // 0 idle, 1 running (the local copies' check included), 2 paused.
  int RunState() const override;
  void ShowDownloadFolder(const std::wstring& folder) override;
  bool StartPreparation() override;
  void StopDownload() override;

  // For tests and the end-to-end driver.
  const std::vector<COnlinefileinfo*>& Queue() const { return m_queue; }
  std::wstring StatusText() const;
  std::wstring TitleText() const;
  brisane::catalogue::FetchRunner& Fetch() { return m_fetch; }
  int ProgressPos() const { return m_nProgressPos; }
  bool InstallNowEnabled() const;

 protected:
  BOOL OnInitDialog() override;

 public:
  enum Label {
    kTitle,
    kStatus,
    kSpeedCaption,
    kSpeed,
    kRemainCaption,
    kRemain,
    kDoneCaption,
    kDone,
    kTotalCaption,
    kTotal,
    kFolderCaption,
    kTip,
    kItemCaption,
    kItem,
    kChecking,
    kLabelCount
  };
  std::wstring LabelText(Label label) const;

 private:
  // Worker side.
  void PreparationWorker();
  bool Examine(COnlinefileinfo& item, std::vector<COnlinefileinfo*>& queue);
  void StartDigestProgress(DigestProgress* calculator);
  // Window side.
  LRESULT OnQueueReady(WPARAM engineReady);
  LRESULT OnFetch(WPARAM event, LPARAM code);
  LRESULT OnNotices();
  void FollowStep(brisane::catalogue::PackageFetcher::Step step);
  void ShowItem(const COnlinefileinfo& item);
  void ShowProgress(const brisane::catalogue::FetchObserver::Progress& p);
  void RunEnded(bool complete);
  void ShowFailure(const COnlinefileinfo* item, int code);
  void InstallNow();
  void BackOrCancel();
  void PauseOrResume();
  void SetProgress(int percent);
  void SetLabel(Label label, const std::wstring& text);
  void ShowActionButtons(bool show);
  void SetRunningTexts(bool running);

  brisane::catalogue::FetchRunner m_fetch;
  std::vector<COnlinefileinfo*> m_queue;  // built by the preparation worker
  const COnlinefileinfo* m_shownItem = nullptr;
  bool m_bImageMode = true;
  bool m_bTotalShown = false;
  std::atomic<bool> m_checking{false};
  std::atomic<bool> m_preparing{false};  // the local copies are being checked before the run
  DigestProgress m_calculator;           // the preparation's checks
  int m_nProgressLow = 0, m_nProgressHigh = 100, m_nProgressPos = 0;
  std::wstring m_strFolder;
  std::wstring m_strSubject;  // what the title names: the image, else the environment

  brisane::ui::CColorText_Static m_labels[kLabelCount];
  brisane::ui::CMyProgressCtrl m_progress;
  brisane::ui::CHyperLink m_folderLink;
  brisane::ui::CColorButton m_btnInstall, m_btnBack, m_btnPause;
  brisane::ui::CMyRadioButton m_autoInstall;
};
