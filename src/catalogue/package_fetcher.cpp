/*
 * Downloads a queue of catalogue items. PackageFetcher, on the window thread, walks the queue: it
 * starts one engine task per link and moves to the next link, the next item or the end of the run
 * as events arrive. WatchTask, on a watcher thread, polls that task once a second through a
 * TaskWatch, which turns each report into progress callbacks or a final outcome. The threads share
 * only runState_, and the watcher stops without an outcome once it leaves kFetchRunning. A
 * completed file must pass its size and its check before the item counts as done.
 */
#include "catalogue/package_fetcher.h"

#include "catalogue/catalogue.h"
#include "text/stored_text.h"

namespace brisane::catalogue {
namespace {

// A zero total gives 0, and the result is clamped to 0..100. For example, 3 of 8 bytes gives 37.
int Percent(const TaskSnapshot& info) {
  if (info.total == 0) return 0;
  const double p = static_cast<double>(info.done) * 100.0 / static_cast<double>(info.total);
  return p < 0 ? 0 : p > 100 ? 100 : static_cast<int>(p);
}

}  // namespace

bool HasSizeFloor(const COnlinefileinfo& item) {
  // Images are required and not support files; environments are support files of the "pe"
  // category. Extras are optional.
  return item.required != 0 && (item.isSupport == 0 || item.categories == LW("pe"));
}

std::optional<TaskWatch::Outcome> TaskWatch::OnReport(const TaskSnapshot& info) {
  switch (info.state) {
    case TaskState::kFailed:
      // The total and done counts travel with the failure for the caller's texts.
      return Outcome{kFetchFailed, info.error, info.total, info.done};
    case TaskState::kEnded:
      // The observer hears of the end only once per watch.
      if (!seenEnded_ && observer_) observer_->OnTaskEnded(item_);
      seenEnded_ = true;
      return Outcome{kFetchEnded, info.error};
    case TaskState::kDownloading: {
      // The limit is checked before this report is counted. With maxRetry 3, three reports at
      // speed 0 bring the count to 3, and the fourth report fails whatever its speed. Any report
      // with data resets the count to 0.
      if (stall_ >= maxRetry_) return Outcome{kFetchFailed, kFetchCodeStalled};
      FetchObserver::Progress p{&item_,     Percent(info),      info.total,          info.done,
                                info.speed, info.activeSources, info.allowedSources, info.speed == 0};
      stall_ = info.speed == 0 ? stall_ + 1 : 0;
      if (observer_) observer_->OnProgress(p);
      return std::nullopt;
    }
    case TaskState::kComplete:
      return Complete(info);
    case TaskState::kWaiting: {
      // The first report only arms the count: connecting is not yet stalling.
      if (!seenWaiting_) {
        seenWaiting_ = true;
        stall_ = 0;
      } else if (++stall_ >= maxRetry_) {
        return Outcome{kFetchFailed, kFetchCodeStalled};
      }
      if (observer_) {
        FetchObserver::Progress p{&item_, Percent(info),      info.total,          info.done,
                                  0,      info.activeSources, info.allowedSources, true};
        observer_->OnProgress(p);
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<TaskWatch::Outcome> TaskWatch::Complete(const TaskSnapshot& info) {
  // The observer's completion callbacks run only on the first completed report.
  if (!seenComplete_ && observer_) {
    FetchObserver::Progress p{&item_, 100, info.total, info.total, 0, 0, 0, false};
    observer_->OnProgress(p);
    observer_->OnTaskComplete(item_);
  }
  seenComplete_ = true;
  // The engine names its file relative to the save folder; only a bare name is taken.
  const std::wstring name(info.fileName.begin(), info.fileName.end());
  // A bare name becomes the save folder + "\\" + the name. Any other name falls back to the item's
  // own path.
  const std::wstring written = IsBareFileName(name) ? downloadDir_ + LW("\\") + name : files_.ItemPath(item_);
  const std::optional<std::uint64_t> size = files_.FileSize(written);
  if (!size) return Outcome{kFetchFailed, kFetchCodeBadFile};
  // Only items with a size floor are held to the minimum. A file under it is deleted first.
  if (*size < kFetchMinimumFileSize && HasSizeFloor(item_)) {
    files_.Delete(written);
    return Outcome{kFetchFailed, kFetchCodeTooSmall};
  }
  if (observer_) observer_->OnChecking(item_, true);
  const bool accepted = files_.CheckDownloaded(item_, written);
  if (observer_) observer_->OnChecking(item_, false);
  if (!accepted) return Outcome{kFetchFailed, kFetchCodeBadFile};
  return Outcome{kFetchItemDone, info.error};
}

std::optional<TaskWatch::Outcome> WatchTask(FetchEngine& engine, std::uint32_t task, TaskWatch& watch,
                                            FetchClock& clock, const std::atomic<int>& runState) {
  while (runState.load() == kFetchRunning) {
    TaskSnapshot info;  // state 2 and zero sizes until the engine fills it
    // The state is read again after the query, so a report that arrives during a pause or cancel
    // is dropped.
    if (engine.QueryTaskInfo(task, info) && runState.load() == kFetchRunning) {
      if (auto outcome = watch.OnReport(info)) return outcome;
    }
    // False from Sleep ends the watch with no outcome to post.
    if (!clock.Sleep(1000)) break;
  }
  return std::nullopt;
}

void PackageFetcher::Begin(std::vector<COnlinefileinfo*> items) {
  items_ = std::move(items);
  // Cursors go back to 0 so every link of every item is tried from the first.
  for (COnlinefileinfo* item : items_) item->linkCursor = 0;
  current_ = items_.empty() ? -1 : 0;
  task_ = 0;
  failedItem_ = nullptr;
  failedCode_ = 0;
  pending_.reset();
  runState_ = kFetchRunning;
}

COnlinefileinfo* PackageFetcher::CurrentItem() const {
  if (current_ < 0 || current_ >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<std::size_t>(current_)];
}

PackageFetcher::Step PackageFetcher::OnEvent(int event, int code) {
  const int state = runState_.load();
  // While paused, any event other than go is stored and a later one replaces it. Resume acts on
  // it.
  if (state == kFetchPaused && event != kFetchGo) {
    pending_ = TaskWatch::Outcome{event, code};  // the watcher's last word before the pause
    return Step::kNothing;
  }
  if (state != kFetchRunning) return Step::kNothing;
  if (event == kFetchFailed) {
    if (code == kFetchCodeEngineUnavailable) {
      runState_ = kFetchIdle;
      return Step::kEngineUnavailable;
    }
    // The "no other link" code fails the item at once. Any other code tries the item's next link.
    return FailCurrent(code, code != kFetchCodeNoOtherLink);
  }
  if (event == kFetchEnded) return FailCurrent(code, true);
  if (event == kFetchItemDone) {
    // The file is in place; the engine's finished task is only released.
    if (task_ && engine_) engine_->DeleteTask(task_);
    task_ = 0;
    ++current_;
  }
  return StartCurrent();
}

PackageFetcher::Step PackageFetcher::StartCurrent() {
  DropTask();
  COnlinefileinfo* item = CurrentItem();
  // Past the end of the queue the run ends as all done.
  if (!item) {
    current_ = -1;
    runState_ = kFetchIdle;
    return Step::kAllDone;
  }
  if (StartNextLink(*item)) return Step::kWatch;
  // No link could be started, so the item fails without trying more links.
  return FailCurrent(0, false);
}

bool PackageFetcher::StartNextLink(COnlinefileinfo& item) {
  if (!engine_ || !links_) return false;
  while (item.linkCursor < item.linkCount) {
    // The cursor moves on before any check, so a refused or missing link is never tried again.
    // With linkIndex 10 and linkCount 3, links 10, 11 and 12 are tried.
    const long long index = static_cast<long long>(item.linkIndex) + item.linkCursor;
    ++item.linkCursor;
    if (item.linkIndex < 0 || index >= static_cast<long long>(links_->size())) continue;
    const std::wstring& url = (*links_)[static_cast<std::size_t>(index)].url;
    const std::wstring name = item.fileName + kUncheckedSuffix;
    TaskParams params{std::u16string(url.begin(), url.end()), std::u16string(name.begin(), name.end()),
                      std::u16string(downloadDir_.begin(), downloadDir_.end())};
    const std::uint32_t task = engine_->CreateTask(params);
    if (!task) continue;
    if (engine_->StartTask(task)) {
      task_ = task;
      return true;
    }
    // A task that will not start is stopped and deleted, and the loop tries the next link.
    engine_->StopTask(task);
    engine_->DeleteTask(task);
  }
  return false;
}

PackageFetcher::Step PackageFetcher::FailCurrent(int code, bool moreLinks) {
  DropTask();
  COnlinefileinfo* item = CurrentItem();
  // With no current item, StartCurrent ends the run.
  if (!item) return StartCurrent();
  if (moreLinks && StartNextLink(*item)) return Step::kWatch;
  // A required item ends the run and is kept with its code for FailedItem and FailedCode.
  if (item->required) {
    runState_ = kFetchIdle;
    failedItem_ = item;
    failedCode_ = code;
    return Step::kRequiredFailed;
  }
  ++current_;  // optional: go on without it
  return StartCurrent();
}

void PackageFetcher::DropTask() {
  if (task_ && engine_) {
    engine_->StopTask(task_);
    engine_->DeleteTask(task_);
  }
  task_ = 0;
}

bool PackageFetcher::Pause() {
  // Pausing needs a running run with a live task.
  if (runState_.load() != kFetchRunning || !task_) return false;
  runState_ = kFetchPaused;
  if (engine_) engine_->StopTask(task_);
  return true;
}

PackageFetcher::Step PackageFetcher::Resume() {
  if (runState_.load() != kFetchPaused) return Step::kNothing;
  runState_ = kFetchRunning;
  // The stored outcome is replayed only after the state is back to running, so OnEvent acts on it.
  if (pending_) {
    const TaskWatch::Outcome outcome = *pending_;
    pending_.reset();
    return OnEvent(outcome.event, outcome.code);
  }
  if (engine_ && task_ && engine_->StartTask(task_)) return Step::kWatch;
  // When the engine will not restart the task, this counts as a link failure with code 0.
  return OnEvent(kFetchFailed, 0);
}

void PackageFetcher::Cancel() {
  // Setting idle first makes any watcher stop without posting.
  runState_ = kFetchIdle;
  pending_.reset();
  DropTask();
  current_ = -1;
}

}  // namespace brisane::catalogue
