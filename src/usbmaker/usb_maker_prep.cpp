// The preparation phase of a USB maker run: the packages the run needs are checked on a
// worker, the missing or damaged ones are fetched one after the other through the shared
// package fetcher, and when the list is done the work chosen by runKind starts.
#include <algorithm>
#include <cmath>

#include "catalogue/fetch_failure_text.h"
#include "catalogue/item_files.h"
#include "state/app_state.h"
#include "text/stored_text.h"
#include "usbmaker/usb_maker.h"
#include "util/file_helpers.h"
#include "util/text_helpers.h"

using namespace brisane::usbmaker;
using brisane::catalogue::PackageFetcher;

namespace {

std::wstring Percent(std::uint64_t done, std::uint64_t total) {
  const long percent = total ? std::lround(static_cast<double>(done) / static_cast<double>(total) * 100.0) : 0;
  return std::to_wstring(std::clamp(percent, 0L, 100L)) + L'%';
}

}  // namespace

void CUsbMaker::PrepareRun() {
  SetStatusLine1(LW("正在检查制作所需的文件，请稍候 . . ."));
  RunEntryRequest request;
  request.runKind = runKind;
  request.scheme = scheme;
  request.secondFlow = secondFlow != 0;
  request.imageFileExists = FileExists(imagePath);
  request.packageCount = static_cast<int>(m_app.m_arrPe.size());
  request.usbPackageIndex = m_app.m_nUsbPeIndex;
  std::vector<COnlinefileinfo*> missing, optional;
  for (const RunEntry& e : ChooseRunEntries(request)) {
    if (m_workers.StopRequested()) return;
    COnlinefileinfo& entry = m_app.m_arrPe[static_cast<size_t>(e.index)];
    if (!NeedsDownload(entry)) continue;
    missing.push_back(&entry);
    if (e.optional) optional.push_back(&entry);
  }
  // The engine comes out of the tool package: its first use may wait for the unpacking.
  if (!missing.empty()) m_app.EnsureDownloadEngine();
  {
    std::lock_guard<std::mutex> lock(m_prepLock);
    m_collected = std::move(missing);
    m_optional = std::move(optional);
  }
  Post(kCollectedMessage);
}

bool CUsbMaker::NeedsDownload(COnlinefileinfo& entry) {
  if (entry.state != 0 && entry.state != 1) return false;  // found valid earlier
  SetStatusLine1(std::wstring(LW("正在检查 ")) + entry.title + LW(" . . ."));
  m_checkingEntry = &entry;
  checking = 1;
  const bool needed = brisane::catalogue::FindValidCopy(entry, &m_checkCalculator);
  checking = 0;
  return needed;
}

bool CUsbMaker::VerifyDownloadedFile(COnlinefileinfo& entry, const std::wstring& written, DigestProgress& calculator) {
  if (!FileExists(written)) return false;
  if (brisane::catalogue::VerifyDownloaded(entry, &calculator, written) != 1) return false;
  // An unchecked package gets its digest recorded too (under its final name).
  if (entry.checkMode == 0) brisane::catalogue::RecordDigest(entry, brisane::catalogue::FileStore().digestFile);
  return true;
}

void CUsbMaker::OnCollected() {
  std::vector<COnlinefileinfo*> items;
  {
    std::lock_guard<std::mutex> lock(m_prepLock);
    items = m_collected;
  }
  if (!runInProgress) return;
  downloadActive = 1;
  m_queued = items;
  if (m_app.m_bDebugMode && !items.empty()) {
    std::wstring list = LW("需要下载：");
    for (const COnlinefileinfo* item : items) list += std::wstring(LW("\r\n")) + item->title;
    Ask(MB_ICONINFORMATION, list);
  }
  StartFetch(std::move(items));
}

void CUsbMaker::StartFetch(std::vector<COnlinefileinfo*> items) {
  m_fetch.Start(std::move(items), m_app.m_pDownWrapper.get(), m_app.m_arrLinks, m_app.m_strDownloadDir,
                m_app.m_nMaxRetry);
}

void CUsbMaker::OnPrepStep(WPARAM wParam, LPARAM lParam) {
  if (!downloadActive) return;
  switch (m_fetch.OnFetchMessage(wParam, lParam)) {
    case PackageFetcher::Step::kNothing:
      return;
    case PackageFetcher::Step::kWatch:
      if (const COnlinefileinfo* item = m_fetch.Fetcher().CurrentItem()) {
        SetStatusLine1(std::wstring(LW("正在下载 ")) + item->title + LW(" . . ."));
        SetStatusLine2(L"");
      }
      return;
    case PackageFetcher::Step::kAllDone:
      downloadActive = 0;
      SetStatusLine2(L"");
      StartFlowByRunKind();
      return;
    case PackageFetcher::Step::kEngineUnavailable:
      EndPreparation(brisane::catalogue::FetchFailureText(nullptr, brisane::catalogue::kFetchCodeEngineUnavailable));
      return;
    case PackageFetcher::Step::kRequiredFailed: {
      COnlinefileinfo* failed = m_fetch.Fetcher().FailedItem();
      const int code = m_fetch.Fetcher().FailedCode();
      bool optional;
      {
        std::lock_guard<std::mutex> lock(m_prepLock);
        optional = std::find(m_optional.begin(), m_optional.end(), failed) != m_optional.end();
      }
      if (optional && code != brisane::catalogue::kFetchCodeNoOtherLink) {
        // The run can do without it: go on with the packages after it.
        const std::vector<COnlinefileinfo*>& items = m_fetch.Fetcher().Items();
        auto at = std::find(items.begin(), items.end(), failed);
        std::vector<COnlinefileinfo*> rest(at == items.end() ? items.end() : at + 1, items.end());
        StartFetch(std::move(rest));
        return;
      }
      EndPreparation(brisane::catalogue::FetchFailureText(failed, code, m_fetch.Shortfall()));
      return;
    }
  }
}

void CUsbMaker::EndPreparation(const std::wstring& message) {
  downloadActive = 0;
  Ask(MB_ICONERROR, message);
  ShowView(kDiskView, false);
}

void CUsbMaker::StopDownloadTask() {
  if (!downloadActive) return;
  downloadActive = 0;
  m_fetch.Cancel();
}

void CUsbMaker::OnPrepNotices() {
  for (const brisane::catalogue::FetchNotice& n : m_fetch.TakeNotices()) {
    if (!n.item) continue;
    switch (n.kind) {
      case brisane::catalogue::FetchNotice::kProgress:
        SetStatusLine1(std::wstring(LW("正在下载 ")) + n.item->title + LW("，已完成 ") +
                       std::to_wstring(n.progress.percent) + L'%');
        SetStatusLine2(n.progress.waiting
                           ? std::wstring(LW("正在连接服务器 . . ."))
                           : FormatByteSize(n.progress.done) + LW(" / ") + FormatByteSize(n.progress.total) +
                                 LW("    ") + FormatByteCount(static_cast<std::uint64_t>(n.progress.speed)) + LW("/s"));
        break;
      case brisane::catalogue::FetchNotice::kTaskComplete:
        SetStatusLine1(n.item->title + LW(" 下载完成"));
        SetStatusLine2(L"");
        break;
      case brisane::catalogue::FetchNotice::kCheckStarted:
        SetStatusLine1(std::wstring(LW("正在校验 ")) + n.item->title + LW(" . . ."));
        break;
      default:
        break;
    }
  }
}

// Once a second while the progress view shows: the percentage of a digest being taken.
void CUsbMaker::OnCheckingTimer() {
  const COnlinefileinfo* entry = nullptr;
  DigestProgress* calculator = nullptr;
  if (checking) {
    entry = m_checkingEntry;
    calculator = &m_checkCalculator;
  } else if (m_fetch.Checking()) {
    entry = m_fetch.Fetcher().CurrentItem();
    calculator = &m_fetch.Calculator();
  }
  if (!entry || !calculator) return;
  const std::uint64_t total = calculator->total.load(), done = calculator->done.load();
  if (total) {
    SetStatusLine1(entry->title + LW("，正在校验 ") + Percent(done, total));
  } else if (!busy) {
    SetStatusLine1(entry->title + LW("，正在校验文件 . . ."));
  }
}

std::vector<const COnlinefileinfo*> CUsbMaker::QueuedEntries() const {
  return {m_queued.begin(), m_queued.end()};
}
