/*
 * Runs the download page in two phases. A worker started by StartPreparation checks the chosen
 * image, its environment and the extra items on disk, collects those that need fetching in m_queue
 * and posts kMsgQueueReady. On the window thread, OnQueueReady hands the queue to m_fetch. The
 * fetcher then reports through kFetchMessage, which goes through FollowStep, and
 * kFetchNoticeMessage, which goes through OnNotices, until RunEnded or ShowFailure. m_preparing
 * and m_checking are atomics shared by the two threads: the first marks the local check before a
 * run, the second keeps a digest-progress worker polling.
 */
#include "catalogue/os_download_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "catalogue/download_figures.h"
#include "catalogue/fetch_failure_text.h"
#include "catalogue/item_files.h"
#include "pages/hub_messages.h"
#include "reinstall/app_protection.h"
#include "reinstall/reboot_dlg.h"
#include "state/app_state.h"
#include "text/stored_text.h"
#include "ui/message_box.h"
#include "util/text_helpers.h"

using brisane::catalogue::FetchNotice;
using brisane::catalogue::FetchObserver;
using brisane::catalogue::kFetchCodeEngineUnavailable;
using brisane::catalogue::kFetchIdle;
using brisane::catalogue::kFetchMessage;
using brisane::catalogue::kFetchNoticeMessage;
using brisane::catalogue::kFetchPaused;
using brisane::catalogue::kFetchRunning;
using brisane::catalogue::PackageFetcher;

namespace {

constexpr COLORREF kText = 0x333333;
constexpr COLORREF kGrey = 0x777777;

}  // namespace

COsDownloadDlg::COsDownloadDlg(CBrisaneApp& app) : CPageBase(brisane::pages::kTemplateDownload, app) {
  // The fetcher's two messages and the page's own two messages are routed here; kMsgCheckProgress
  // comes from the digest-progress worker and carries a percent in wParam.
  OnMessage(kFetchMessage, [this](WPARAM w, LPARAM l) { return OnFetch(w, l); });
  OnMessage(kFetchNoticeMessage, [this](WPARAM, LPARAM) { return OnNotices(); });
  OnMessage(kMsgQueueReady, [this](WPARAM w, LPARAM) { return OnQueueReady(w); });
  OnMessage(kMsgCheckProgress, [this](WPARAM w, LPARAM) {
    SetProgress(static_cast<int>(w));
    return LRESULT{0};
  });
  OnCommand(kIdInstallNow, [this] { InstallNow(); });
  OnCommand(kIdBack, [this] { BackOrCancel(); });
  OnCommand(kIdPause, [this] { PauseOrResume(); });
}

COsDownloadDlg::~COsDownloadDlg() {
  // m_checking is cleared first so that the progress loop's condition fails at its next test while
  // the workers are shut down; the fetch is cancelled last.
  m_checking = false;
  m_workers.Shutdown();
  m_fetch.Cancel();
}

BOOL COsDownloadDlg::OnInitDialog() {
  // The fetcher is attached before any preparation can start, so it can post to this window and
  // use the page's workers.
  m_fetch.Attach(m_hWnd, &m_workers);
  struct Place {
    int left, top, right, bottom;
    const wchar_t* text;
  };
  const Place places[kLabelCount] = {
      {40, 20, 760, 52, LW("正在准备下载")},  // title
      {40, 60, 760, 84, L""},                 // status
      {40, 140, 120, 164, LW("下载速度：")},
      {120, 140, 400, 164, L"-"},
      {420, 140, 500, 164, LW("剩余时间：")},
      {500, 140, 760, 164, L"-"},
      {40, 172, 120, 196, LW("已经下载：")},
      {120, 172, 400, 196, L"-"},
      {420, 172, 500, 196, LW("文件大小：")},
      {500, 172, 760, 196, L"-"},
      {40, 214, 120, 238, LW("保存位置：")},
      {40, 300, 760, 324, LW("下载完成后将校验文件，校验通过才会用于安装。")},
      {40, 246, 120, 270, LW("当前文件：")},
      {120, 246, 760, 270, L"-"},
      {40, 270, 760, 294, L""},
  };
  // Places are indexed by the Label enum, so their order must stay that of the enum.
  for (int i = 0; i < kLabelCount; ++i) {
    const Place& p = places[i];
    // Titles from the catalogue can be any length: a label ends one in "…" rather than cut a glyph.
    m_labels[i].Create(m_hWnd, kIdFirstLabel + i, p.text, RECT{p.left, p.top, p.right, p.bottom},
                       WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_ENDELLIPSIS);
    m_labels[i].SetBackgroundColor(kPageColour);
    // Captions sit at even indices and are grey; values, the title, the status and the tip stay
    // dark. By this test the checking line (index 14) is grey too.
    m_labels[i].SetTextColor(i == kTitle ? kText : i % 2 == 0 && i != kTip && i != kStatus ? kGrey : kText);
    m_labels[i].SetPointFont(i == kTitle ? 140 : 100, LW("Microsoft YaHei"), false);
  }
  m_progress.Create(m_hWnd, kIdProgress, RECT{40, 96, 760, 124});
  m_progress.SetRange(m_nProgressLow, m_nProgressHigh);
  m_progress.SetShowText(true);
  m_folderLink.Create(m_hWnd, kIdFolderLink, m_strFolder, RECT{120, 214, 760, 238});
  m_folderLink.SetBackgroundColor(kPageColour);
  // ShowDownloadFolder may run before the window exists; the folder it stored is applied here.
  if (!m_strFolder.empty()) m_folderLink.SetFolderTarget(m_strFolder);
  m_autoInstall.Create(m_hWnd, kIdAutoInstall, LW("下载完成后自动安装"), RECT{40, 380, 300, 404},
                       WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
  m_autoInstall.SetBackgroundColor(kPageColour);
  // The auto-install box starts checked, so a completed run goes straight to InstallNow unless the
  // user unticks it.
  SetChecked(kIdAutoInstall, true);
  m_btnInstall.Create(m_hWnd, kIdInstallNow, LW("立即安装"), RECT{400, 372, 520, 408});
  m_btnPause.Create(m_hWnd, kIdPause, LW("暂停下载"), RECT{530, 372, 640, 408});
  m_btnBack.Create(m_hWnd, kIdBack, LW("返回"), RECT{650, 372, 760, 408});
  for (brisane::ui::CColorButton* b : {&m_btnInstall, &m_btnPause, &m_btnBack})
    b->SetPointFont(110, LW("Microsoft YaHei"), false);
  // Install stays disabled and Pause hidden until a run reaches them.
  EnableControl(kIdInstallNow, false);
  ::ShowWindow(m_btnPause.Hwnd(), SW_HIDE);
  return TRUE;
}

int COsDownloadDlg::RunState() const {
  // A paused download is still a run: leaving or closing asks about it like a running one,
  // and so is the check of the local copies before it (a large image takes a while).
  if (m_fetch.State() == kFetchPaused) return 2;
  // Examples: paused gives 2 even with no preparation; preparing with the fetcher idle gives 1;
  // idle with no preparation gives 0.
  return m_preparing.load() || m_fetch.State() != kFetchIdle ? 1 : 0;
}

void COsDownloadDlg::ShowDownloadFolder(const std::wstring& folder) {
  m_strFolder = folder;
  // Before OnInitDialog the link has no window, so only the stored folder is kept.
  if (!m_folderLink.Hwnd()) return;
  m_folderLink.SetText(folder);
  m_folderLink.SetFolderTarget(folder);
}

std::wstring COsDownloadDlg::StatusText() const {
  return m_labels[kStatus].GetText();
}

std::wstring COsDownloadDlg::TitleText() const {
  return m_labels[kTitle].GetText();
}

std::wstring COsDownloadDlg::LabelText(Label label) const {
  return m_labels[label].GetText();
}

bool COsDownloadDlg::InstallNowEnabled() const {
  return ::IsWindowEnabled(m_btnInstall.Hwnd()) != FALSE;
}

void COsDownloadDlg::SetLabel(Label label, const std::wstring& text) {
  m_labels[label].SetText(text);
}

void COsDownloadDlg::SetProgress(int percent) {
  // Out-of-range values are pinned to the bar's range: 130 shows 100 and -5 shows 0.
  m_nProgressPos = std::clamp(percent, m_nProgressLow, m_nProgressHigh);
  m_progress.SetPos(m_nProgressPos);
}

void COsDownloadDlg::ShowActionButtons(bool show) {
  ::ShowWindow(m_btnPause.Hwnd(), show ? SW_SHOW : SW_HIDE);
  ::ShowWindow(m_btnBack.Hwnd(), show ? SW_SHOW : SW_HIDE);
}

void COsDownloadDlg::SetRunningTexts(bool running) {
  m_btnPause.SetText(running ? LW("暂停下载") : LW("继续下载"));
  ::InvalidateRect(m_btnPause.Hwnd(), nullptr, TRUE);
}

// ---- preparation (a worker of the page) ----

bool COsDownloadDlg::Examine(COnlinefileinfo& item, std::vector<COnlinefileinfo*>& queue) {
  // Only states 0 and 1 are checked; items at 2 or 3 were found or fetched already and are neither
  // checked again nor queued.
  if (item.state != 0 && item.state != 1) return false;  // found valid earlier in this run
  SetLabel(kItem, item.title);
  SetLabel(kStatus, FormatText(LW("正在检查本地文件：%ls"), item.title.c_str()));
  // StopDownload sets cancel; it is reset here so that the next check is not cancelled at once.
  m_calculator.cancel = false;
  m_checking = true;
  StartDigestProgress(&m_calculator);
  // A true result means no valid copy was found and the item goes into the queue. m_checking must
  // be cleared after the call so the progress loop ends and posts its final 100.
  const bool needed = brisane::catalogue::FindValidCopy(item, &m_calculator);
  m_checking = false;
  if (needed) queue.push_back(&item);
  return needed;
}

void COsDownloadDlg::StartDigestProgress(DigestProgress* calculator) {
  // The loop runs while a digest is being taken, on either the preparation's calculator or the
  // fetcher's.
  StartWorker([this, calculator] {
    // Every second while the digest runs: its share done. At the end: full.
    while (m_checking.load() && m_workers.SleepUnlessStopped(1000)) {
      const std::uint64_t total = calculator->total.load();
      // The share is done×100/total, for example 300 MB of 1,200 MB gives 25. A total of 0 is
      // skipped so nothing is divided by zero.
      if (calculator->running.load() && total > 0)
        Post(kMsgCheckProgress, static_cast<WPARAM>(calculator->done.load() * 100 / total));
    }
    // A stopped worker posts nothing more to a page that may be closing.
    if (!m_workers.StopRequested()) Post(kMsgCheckProgress, 100);
  });
}

bool COsDownloadDlg::StartPreparation() {
  if (RunState() != 0) return false;  // a run is going: it is not started twice
  // m_preparing is set before the worker starts, so RunState reports 1 at once and a second call
  // is refused.
  m_preparing = true;
  // What an earlier run found ready is looked at again before it can be installed.
  EnableControl(kIdInstallNow, false);
  if (StartWorker([this] { PreparationWorker(); })) return true;
  // No worker could be started, so the page falls back to idle.
  m_preparing = false;
  return false;
}

void COsDownloadDlg::PreparationWorker() {
  struct EndUnlessHandedOver {  // a stopped preparation is no longer running work
    std::atomic<bool>& preparing;
    bool handedOver = false;
    // Every early return from the worker clears m_preparing; after a successful post, OnQueueReady
    // clears it instead.
    ~EndUnlessHandedOver() {
      if (!handedOver) preparing = false;
    }
  } running{m_preparing};
  CBrisaneApp& app = m_app;
  // In direct-download mode no image is fetched, only the installer environment and nothing extra.
  m_bImageMode = !app.m_bDirectDownload;
  SetLabel(kTitle, m_bImageMode ? LW("正在准备下载系统镜像") : LW("正在准备下载安装环境"));
  SetLabel(kStatus, LW("正在检查本地文件…"));
  ShowActionButtons(false);
  m_strSubject.clear();
  std::vector<COnlinefileinfo*> queue;
  COnlinefileinfo* image = nullptr;
  // An out-of-range selection leaves image null, so the environment becomes the subject.
  if (m_bImageMode && app.m_nSelOs >= 0 && app.m_nSelOs < static_cast<int>(app.m_arrOs.size())) {
    image = &app.m_arrOs[static_cast<std::size_t>(app.m_nSelOs)];
    m_strSubject = image->title;
    SetLabel(kTitle, FormatText(LW("正在下载：%ls"), image->title.c_str()));
    Examine(*image, queue);
  }
  // Each check can take long on a large file, so a stop is looked for between them.
  if (m_workers.StopRequested()) return;
  if (app.m_nPeIndex >= 0 && app.m_nPeIndex < static_cast<int>(app.m_arrPe.size())) {
    COnlinefileinfo& pe = app.m_arrPe[static_cast<std::size_t>(app.m_nPeIndex)];
    if (!image) {
      m_strSubject = pe.title;
      SetLabel(kTitle, FormatText(LW("正在下载：%ls"), pe.title.c_str()));
    }
    Examine(pe, queue);
  }
  if (m_workers.StopRequested()) return;
  if (image) {
    // The extra items are looked at only together with an image. The first needs the image's
    // includeExtra and a key; the second needs a key and the second reinstall option flag.
    if (image->includeExtra && !app.m_infoB.key.empty()) Examine(app.m_infoB, queue);
    if (!app.m_infoC.key.empty() && app.m_reinstallOptions.flags[1]) Examine(app.m_infoC, queue);
  }
  if (m_workers.StopRequested()) return;
  // An empty queue needs no engine, so it counts as ready without EnsureDownloadEngine being
  // called.
  const bool engineReady = queue.empty() || app.EnsureDownloadEngine() != 0;
  m_queue = std::move(queue);
  // If the post fails, handedOver stays false and the guard clears m_preparing.
  running.handedOver = Post(kMsgQueueReady, engineReady ? 1 : 0) != FALSE;  // the run takes over from here
}

// ---- the run (window thread) ----

LRESULT COsDownloadDlg::OnQueueReady(WPARAM engineReady) {
  // StopDownload clears m_preparing; a queue that arrives after that finds false here and is
  // dropped without starting a run.
  if (!m_preparing.exchange(false)) return 0;  // stopped meanwhile (the user quit)
  m_shownItem = nullptr;
  m_bTotalShown = false;
  SetProgress(0);
  for (Label l : {kSpeed, kRemain, kDone, kTotal}) SetLabel(l, L"-");  // nothing of an earlier run
  EnableControl(kIdInstallNow, false);
  m_btnBack.SetText(LW("取消下载"));
  SetRunningTexts(true);
  ShowActionButtons(true);
  // When the engine is not ready the fetcher gets a null engine, and its reply comes back through
  // OnFetch.
  m_fetch.Start(m_queue, engineReady ? m_app.m_pDownWrapper.get() : nullptr, m_app.m_arrLinks, m_app.m_strDownloadDir,
                m_app.m_nMaxRetry);
  return 0;
}

LRESULT COsDownloadDlg::OnFetch(WPARAM event, LPARAM code) {
  // The fetcher turns each raw event into a step, and FollowStep turns the step into what the page
  // shows.
  FollowStep(m_fetch.OnFetchMessage(event, code));
  return 0;
}

void COsDownloadDlg::FollowStep(PackageFetcher::Step step) {
  switch (step) {
    case PackageFetcher::Step::kNothing:
      return;
    case PackageFetcher::Step::kWatch:
      // kWatch means the fetcher moved on to an item; a null current item changes nothing.
      if (const COnlinefileinfo* item = m_fetch.Fetcher().CurrentItem()) ShowItem(*item);
      return;
    case PackageFetcher::Step::kAllDone:
      RunEnded(true);
      return;
    case PackageFetcher::Step::kEngineUnavailable:
      ShowFailure(nullptr, kFetchCodeEngineUnavailable);
      return;
    case PackageFetcher::Step::kRequiredFailed:
      ShowFailure(m_fetch.Fetcher().FailedItem(), m_fetch.Fetcher().FailedCode());
      return;
  }
}

void COsDownloadDlg::ShowItem(const COnlinefileinfo& item) {
  // Items are told apart by address: the same item keeps its figures, and a new one starts from 0
  // and "-".
  if (m_shownItem != &item) {  // a new item: progress and sizes start again
    m_shownItem = &item;
    m_bTotalShown = false;
    SetProgress(0);
    for (Label l : {kSpeed, kRemain, kDone, kTotal}) SetLabel(l, L"-");
  }
  SetLabel(kItem, item.title);
  SetLabel(kStatus, FormatText(LW("正在连接下载服务器：%ls"), item.title.c_str()));
}

void COsDownloadDlg::ShowProgress(const FetchObserver::Progress& p) {
  // Progress notices that were queued before a pause or stop are ignored.
  if (m_fetch.State() != kFetchRunning) return;
  SetProgress(p.percent);
  SetLabel(kSpeed, brisane::catalogue::SpeedText(p.speed, p.sources, p.sources2));
  if (p.speed == 0) {
    SetLabel(kRemain, LW("等待数据…"));
  } else {
    // Remaining seconds are (total−done)/speed; for example 1,000 MB total, 400 MB done at 10 MB/s
    // gives 60. When done exceeds total the result is 0 rather than an unsigned wrap.
    SetLabel(kRemain, FormatDuration((p.total > p.done ? p.total - p.done : 0) / static_cast<std::uint64_t>(p.speed)));
    // With no speed the downloaded size keeps its last value.
    SetLabel(kDone, FormatByteCount(p.done));
  }
  if (!m_bTotalShown) {
    SetLabel(kTotal, FormatByteCount(p.total));
    // An unknown size of 0 is shown but not marked as shown, so a later notice with a real size
    // replaces it.
    m_bTotalShown = p.total != 0;
  }
  if (p.item) SetLabel(kStatus, FormatText(LW("正在下载：%ls"), p.item->title.c_str()));
}

LRESULT COsDownloadDlg::OnNotices() {
  // All pending notices are taken at once and handled in the order they came.
  for (const FetchNotice& n : m_fetch.TakeNotices()) {
    switch (n.kind) {
      case FetchNotice::kProgress:
        ShowProgress(n.progress);
        break;
      case FetchNotice::kTaskEnded:
        SetLabel(kStatus, FormatText(LW("下载中断，正在换用其他下载地址：%ls"), n.item->title.c_str()));
        break;
      case FetchNotice::kTaskComplete:
        SetProgress(100);
        SetLabel(kStatus, FormatText(LW("下载完成：%ls"), n.item->title.c_str()));
        ShowActionButtons(false);  // nothing to pause while the file is checked
        break;
      case FetchNotice::kCheckStarted:
        SetLabel(kStatus, FormatText(LW("正在校验文件：%ls"), n.item->title.c_str()));
        SetLabel(kChecking, LW("正在校验文件完整性，请稍候…"));
        m_checking = true;
        // The fetcher's own calculator drives the bar during the downloaded file's check.
        StartDigestProgress(&m_fetch.Calculator());
        break;
      case FetchNotice::kCheckEnded:
        m_checking = false;
        SetLabel(kChecking, L"");
        // Pause and Back come back only if the run goes on; after a stop or failure they stay as
        // RunEnded left them.
        if (m_fetch.State() == kFetchRunning) ShowActionButtons(true);
        break;
    }
  }
  return 0;
}

void COsDownloadDlg::RunEnded(bool complete) {
  // m_checking is cleared so any progress worker stops polling.
  m_checking = false;
  ::ShowWindow(m_btnPause.Hwnd(), SW_HIDE);
  ::ShowWindow(m_btnBack.Hwnd(), SW_SHOW);
  m_btnBack.SetText(LW("返回"));
  ::InvalidateRect(m_btnBack.Hwnd(), nullptr, TRUE);
  // Nothing runs any more: no speed, no time left.
  SetLabel(kSpeed, L"-");
  SetLabel(kRemain, L"-");
  if (!complete) {
    if (!m_strSubject.empty()) SetLabel(kTitle, FormatText(LW("下载未完成：%ls"), m_strSubject.c_str()));
    return;
  }
  SetProgress(100);
  // The figures of the whole run, not those of its last file.
  if (const brisane::catalogue::RunTotals totals = brisane::catalogue::TotalsOfRun(m_queue); totals.files > 0) {
    SetLabel(kDone, FormatByteCount(totals.bytes));
    SetLabel(kTotal, FormatByteCount(totals.bytes));
    SetLabel(kItem, totals.titles);
  }
  // The title said what was being fetched; now it says that it is here.
  if (!m_strSubject.empty())
    SetLabel(kTitle, FormatText(m_queue.empty() ? LW("已准备就绪：%ls") : LW("下载完成：%ls"), m_strSubject.c_str()));
  SetLabel(kStatus, m_queue.empty() ? LW("所需文件已在本地找到，校验通过，可以开始安装。")
                                    : LW("全部文件下载完成，校验通过，可以开始安装。"));
  EnableControl(kIdInstallNow, true);
  // The automatic install goes through the same checks as a press of the button.
  if (IsChecked(kIdAutoInstall)) InstallNow();
}

void COsDownloadDlg::ShowFailure(const COnlinefileinfo* item, int code) {
  // RunEnded resets the page first; then the failure text replaces its status and is also shown in
  // a box.
  RunEnded(false);
  const std::wstring text = brisane::catalogue::FetchFailureText(item, code, m_fetch.Shortfall());
  SetLabel(kStatus, text);
  Ask(MB_ICONERROR, text);
}

void COsDownloadDlg::InstallNow() {
  // Nothing is installed while a preparation or fetch is still going or paused.
  if (RunState() != 0) return;
  // The question restarts the machine on yes: never asked over another page.
  if (!::IsWindowVisible(m_hWnd)) return;
  std::wstring question = LW("系统镜像和安装环境已准备就绪。\n");
  if (brisane::reinstall::SystemDriveEncrypted(m_app))
    question += brisane::reinstall::EncryptedSystemDriveReinstallNotice() + L"\n";
  question += LW("现在开始安装会重启电脑，确定立即安装吗？");
  if (Ask(MB_YESNO | MB_ICONQUESTION, question) != IDYES) return;
  const HWND mainWindow = ::GetParent(m_hWnd);
  ::SendMessageW(mainWindow, kMsgChainStep, brisane::pages::kTemplateDownload, 1);
  StartRebootPage(mainWindow);
}

void COsDownloadDlg::BackOrCancel() {
  // Only an active or paused run asks for confirmation; an idle page goes back straight away.
  if (m_fetch.State() != kFetchIdle) {
    if (Ask(MB_YESNO | MB_ICONQUESTION, LW("正在下载，确定要取消下载吗？\n已下载的部分会保留。")) != IDYES) return;
    StopDownload();
    RunEnded(false);
    SetLabel(kStatus, LW("下载已取消。"));
  }
  // Direct-download mode goes back three steps in the chain, the image flow one.
  StepChain(m_app.m_bDirectDownload ? -3 : -1);
}

void COsDownloadDlg::StopDownload() {
  m_checking = false;
  // The cancel flag stops a local copy's digest that is under way; clearing m_preparing makes
  // OnQueueReady drop a queue still in flight.
  m_calculator.cancel = true;  // a local copy being checked
  m_preparing = false;
  m_fetch.Cancel();
}

void COsDownloadDlg::PauseOrResume() {
  if (m_fetch.State() == kFetchRunning) {
    // Pause fails while a finished file is being checked.
    if (!m_fetch.Pause()) {
      // A finished file's check is not paused (the button hides for it, but a press may
      // still arrive): say so rather than ignore the press.
      const COnlinefileinfo* item = m_fetch.Fetcher().CurrentItem();
      if (m_fetch.Checking())
        SetLabel(kStatus,
                 FormatText(LW("正在校验文件：%ls，校验完成后才能暂停下载。"), item ? item->title.c_str() : L""));
      return;
    }
    SetLabel(kStatus, LW("下载已暂停"));
    SetLabel(kSpeed, L"-");
    SetLabel(kRemain, L"-");
    if (!m_strSubject.empty()) SetLabel(kTitle, FormatText(LW("已暂停：%ls"), m_strSubject.c_str()));
    SetRunningTexts(false);
  } else if (m_fetch.State() == kFetchPaused) {
    SetRunningTexts(true);
    if (!m_strSubject.empty()) SetLabel(kTitle, FormatText(LW("正在下载：%ls"), m_strSubject.c_str()));
    SetLabel(kStatus, LW("正在继续下载…"));
    // Resume can itself end the run or report a failure, so its step goes through FollowStep like
    // a fetcher event.
    FollowStep(m_fetch.Resume());
  }
}
