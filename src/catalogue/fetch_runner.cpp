#include "catalogue/fetch_runner.h"

#include <vector>

#include "catalogue/item_files.h"
#include "framework/thread.h"
#include "util/file_helpers.h"

namespace brisane::catalogue {

std::uint32_t DownWrapperEngine::CreateTask(const TaskParams& params) {
  if (!engine_.CreateTask) return 0;
  std::vector<unsigned char> block(task_params::kSize);
  // An address, name or folder that does not fit would fetch or write something else.
  if (!EncodeTaskParams(params, block.data())) return 0;
  return engine_.CreateTask(block.data());
}

bool DownWrapperEngine::StartTask(std::uint32_t task) {
  return engine_.StartTask && engine_.StartTask(task) != 0;
}

void DownWrapperEngine::StopTask(std::uint32_t task) {
  if (engine_.StopTask) engine_.StopTask(task);
}

void DownWrapperEngine::DeleteTask(std::uint32_t task) {
  if (engine_.DeleteTask) engine_.DeleteTask(task);
}

bool DownWrapperEngine::QueryTaskInfo(std::uint32_t task, TaskSnapshot& info) {
  if (!engine_.QueryTaskInfo) return false;
  std::vector<unsigned char> record(task_info::kSize, 0);
  EncodeTaskInfo(TaskSnapshot{}, record.data());  // state 2 and zero sizes until filled
  if (!engine_.QueryTaskInfo(task, record.data())) return false;
  info = DecodeTaskInfo(record.data());
  return true;
}

namespace {

// Sleeps until the time is up, the runner wakes it (pause, cancel) or the page's workers
// are stopped (then false).
class EventClock : public FetchClock {
 public:
  EventClock(HANDLE wake, HANDLE groupStop) : wake_(wake), groupStop_(groupStop) {}
  bool Sleep(unsigned ms) override {
    const HANDLE objects[2] = {groupStop_ ? groupStop_ : wake_, wake_};
    return ::WaitForMultipleObjects(groupStop_ ? 2 : 1, objects, FALSE, ms) != WAIT_OBJECT_0 || !groupStop_;
  }

 private:
  HANDLE wake_;
  HANDLE groupStop_;
};

}  // namespace

FetchRunner::FetchRunner()
    : wake_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), done_(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
  check_ = [](COnlinefileinfo& item, const std::wstring& written, DigestProgress& calculator) {
    return VerifyDownloaded(item, &calculator, written) != 0;
  };
}

FetchRunner::~FetchRunner() {
  Cancel();
}

void FetchRunner::Start(std::vector<COnlinefileinfo*> items, DownWrapper* engine,
                        const std::vector<CFileLinkInfo>& links, std::wstring downloadDir, int maxRetry) {
  Cancel();
  engine_ = engine ? std::make_unique<DownWrapperEngine>(*engine) : nullptr;
  downloadDir_ = downloadDir;
  maxRetry_ = maxRetry;
  calculator_.cancel = false;
  watched_ = {};
  shortfall_ = {};
  {
    std::lock_guard lock(noticesMutex_);
    notices_.clear();
  }
  const bool unavailable = !items.empty() && !engine_;
  fetcher_.Configure(engine_.get(), links, std::move(downloadDir));
  fetcher_.Begin(std::move(items));
  if (unavailable)
    ::PostMessageW(page_, kFetchMessage, kFetchFailed, static_cast<LPARAM>(kFetchCodeEngineUnavailable));
  else
    ::PostMessageW(page_, kFetchMessage, kFetchGo, 0);
}

PackageFetcher::Step FetchRunner::OnFetchMessage(WPARAM event, LPARAM code) {
  if (fetcher_.State() == kFetchRunning) JoinWatcher();  // it posted its last word
  const PackageFetcher::Step step = Follow(fetcher_.OnEvent(static_cast<int>(event), static_cast<int>(code)));
  if (step == PackageFetcher::Step::kRequiredFailed && fetcher_.FailedCode() == kErrDiskFull) {
    // The engine's last report has the size; the free space is looked at now, as the user
    // will see it.
    shortfall_ = SpaceShortfall{watched_.total, watched_.done, std::nullopt};
    ULARGE_INTEGER available{};
    if (::GetDiskFreeSpaceExW(downloadDir_.c_str(), &available, nullptr, nullptr))
      shortfall_.freeBytes = available.QuadPart;
  }
  return step;
}

PackageFetcher::Step FetchRunner::Follow(PackageFetcher::Step step) {
  if (step == PackageFetcher::Step::kWatch) StartWatcher();
  return step;
}

bool FetchRunner::Pause() {
  if (checking_.load() || !fetcher_.Pause()) return false;
  ::SetEvent(wake_.Get());
  JoinWatcher();
  return true;
}

PackageFetcher::Step FetchRunner::Resume() {
  return Follow(fetcher_.Resume());
}

void FetchRunner::Cancel() {
  fetcher_.Cancel();
  calculator_.cancel = true;  // a check under way ends early; its file stays
  if (wake_) ::SetEvent(wake_.Get());
  JoinWatcher();
}

void FetchRunner::StartWatcher() {
  JoinWatcher();
  COnlinefileinfo* item = fetcher_.CurrentItem();
  const std::uint32_t task = fetcher_.Task();
  FetchEngine* engine = engine_.get();
  if (!item || !engine) return;
  ::ResetEvent(wake_.Get());
  ::ResetEvent(done_.Get());
  calculator_.cancel = false;
  HWND page = page_;
  HANDLE groupStop = workers_ ? workers_->StopEvent() : nullptr;
  auto body = [this, item, task, engine, page, groupStop] {
    EventClock clock(wake_.Get(), groupStop);
    TaskWatch watch(*item, downloadDir_, maxRetry_, *this, this);
    const auto outcome = WatchTask(*engine, task, watch, clock, fetcher_.RunState());
    if (outcome) {
      watched_ = *outcome;
      ::PostMessageW(page, kFetchMessage, static_cast<WPARAM>(outcome->event), outcome->code);
    }
    ::SetEvent(done_.Get());  // the last thing it does with the runner
  };
  watching_ = workers_ ? workers_->Start(body) : static_cast<bool>(watcher_ = brisane::fw::StartThread(body));
  if (!watching_) {
    // No thread: the task cannot be watched, so it counts as a failed link.
    ::SetEvent(done_.Get());
    ::PostMessageW(page_, kFetchMessage, kFetchFailed, 0);
  }
}

void FetchRunner::JoinWatcher() {
  if (!watching_) return;
  // A watcher never sends to a window, but the page's check may; answer it while waiting.
  brisane::fw::WaitHandlingSentMessages(done_.Get(), INFINITE);
  if (watcher_) watcher_.Join();
  watching_ = false;
}

std::vector<FetchNotice> FetchRunner::TakeNotices() {
  std::lock_guard lock(noticesMutex_);
  std::vector<FetchNotice> taken;
  taken.swap(notices_);
  return taken;
}

void FetchRunner::Notify(FetchNotice notice) {
  bool first = false;
  {
    std::lock_guard lock(noticesMutex_);
    // Progress that the page has not read yet is only replaced.
    if (notice.kind == FetchNotice::kProgress && !notices_.empty() && notices_.back().kind == FetchNotice::kProgress)
      notices_.back() = notice;
    else
      notices_.push_back(notice);
    first = notices_.size() == 1;
  }
  if (first) ::PostMessageW(page_, kFetchNoticeMessage, 0, 0);
}

void FetchRunner::OnProgress(const Progress& progress) {
  Notify({FetchNotice::kProgress, progress.item, progress});
}

void FetchRunner::OnTaskEnded(const COnlinefileinfo& item) {
  Notify({FetchNotice::kTaskEnded, &item, {}});
}

void FetchRunner::OnTaskComplete(const COnlinefileinfo& item) {
  Notify({FetchNotice::kTaskComplete, &item, {}});
}

void FetchRunner::OnChecking(const COnlinefileinfo& item, bool started) {
  checking_ = started;
  Notify({started ? FetchNotice::kCheckStarted : FetchNotice::kCheckEnded, &item, {}});
}

std::wstring FetchRunner::ItemPath(const COnlinefileinfo& item) {
  return catalogue::ItemPath(item);
}

std::optional<std::uint64_t> FetchRunner::FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void FetchRunner::Delete(const std::wstring& path) {
  ForceDeleteFile(path.c_str());
}

bool FetchRunner::CheckDownloaded(COnlinefileinfo& item, const std::wstring& written) {
  return check_ ? check_(item, written, calculator_) : true;
}

}  // namespace brisane::catalogue
