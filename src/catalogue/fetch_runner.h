// The Windows side of the package fetcher, owned by a page: the engine's task operations
// over DownWrapper, the files around a finished download, and the watcher thread. The
// watcher never touches the page's controls: it posts the page kFetchMessage with its
// outcome (event, code) and kFetchNoticeMessage when there is news for the page's texts
// (TakeNotices). So the page can always stop and join the watcher from its window thread.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <vector>

#include "catalogue/down_wrapper.h"
#include "catalogue/fetch_failure_text.h"
#include "catalogue/package_fetcher.h"
#include "framework/handles.h"
#include "framework/thread.h"
#include "framework/worker_group.h"
#include "util/file_digest.h"

namespace brisane::catalogue {

inline constexpr UINT kFetchMessage = WM_USER + 200;        // wParam event, lParam code
inline constexpr UINT kFetchNoticeMessage = WM_USER + 201;  // news waiting in TakeNotices

// The engine's seven operations as the fetcher uses them; entry points that are missing
// are skipped.
class DownWrapperEngine : public FetchEngine {
 public:
  explicit DownWrapperEngine(DownWrapper& engine) : engine_(engine) {}
  std::uint32_t CreateTask(const TaskParams& params) override;
  bool StartTask(std::uint32_t task) override;
  void StopTask(std::uint32_t task) override;
  void DeleteTask(std::uint32_t task) override;
  bool QueryTaskInfo(std::uint32_t task, TaskSnapshot& info) override;

 private:
  DownWrapper& engine_;
};

// What the watcher saw, in the order it saw it.
struct FetchNotice {
  enum Kind { kProgress, kTaskEnded, kTaskComplete, kCheckStarted, kCheckEnded };
  Kind kind = kProgress;
  const COnlinefileinfo* item = nullptr;
  FetchObserver::Progress progress;  // kProgress only
};

class FetchRunner : private FetchObserver, private FetchFiles {
 public:
  // The check after a download (the file at `written` exists and is large enough); true
  // when accepted and given the item's final name. `calculator` is the runner's, whose counters the page may show.
  using Check = std::function<bool(COnlinefileinfo& item, const std::wstring& written, DigestProgress& calculator)>;

  FetchRunner();
  ~FetchRunner();  // cancels and joins
  FetchRunner(const FetchRunner&) = delete;
  FetchRunner& operator=(const FetchRunner&) = delete;

  // The window that receives the messages; set when the page's window exists. With the
  // page's `workers`, the watcher is one of them: stopping the group ends it, and the main
  // window's shutdown of the group joins it.
  void Attach(HWND page, brisane::fw::WorkerGroup* workers = nullptr) {
    page_ = page;
    workers_ = workers;
  }
  // Replaces the check (default: VerifyDownloaded with the runner's calculator).
  void SetCheck(Check check) { check_ = std::move(check); }

  // Starts a run over `items` and posts the page its first message: (0, 0), or (1, -1)
  // when there is something to fetch and no engine. `engine` and `links` must outlive the run.
  void Start(std::vector<COnlinefileinfo*> items, DownWrapper* engine, const std::vector<CFileLinkInfo>& links,
             std::wstring downloadDir, int maxRetry);
  // The page's kFetchMessage: joins the watcher that posted it, advances the queue and
  // starts the next watcher when a task was started.
  PackageFetcher::Step OnFetchMessage(WPARAM event, LPARAM code);
  // Refused while a finished file is being checked.
  bool Pause();
  PackageFetcher::Step Resume();
  // Stops and deletes the task and joins the watcher; files already fetched stay.
  void Cancel();

  std::vector<FetchNotice> TakeNotices();
  const PackageFetcher& Fetcher() const { return fetcher_; }
  // After a required item failed for want of disk space: what it needed and what the
  // download folder's disk had left (for FetchFailureText).
  const SpaceShortfall& Shortfall() const { return shortfall_; }
  int State() const { return fetcher_.State(); }
  bool Checking() const { return checking_.load(); }
  DigestProgress& Calculator() { return calculator_; }
  bool WatcherRunning() const { return watching_; }

 private:
  PackageFetcher::Step Follow(PackageFetcher::Step step);
  void StartWatcher();
  void JoinWatcher();
  void Notify(FetchNotice notice);

  // FetchObserver (watcher thread)
  void OnProgress(const Progress& progress) override;
  void OnTaskEnded(const COnlinefileinfo& item) override;
  void OnTaskComplete(const COnlinefileinfo& item) override;
  void OnChecking(const COnlinefileinfo& item, bool started) override;
  // FetchFiles (watcher thread)
  std::wstring ItemPath(const COnlinefileinfo& item) override;
  std::optional<std::uint64_t> FileSize(const std::wstring& path) override;
  void Delete(const std::wstring& path) override;
  bool CheckDownloaded(COnlinefileinfo& item, const std::wstring& written) override;

  HWND page_ = nullptr;
  brisane::fw::WorkerGroup* workers_ = nullptr;
  PackageFetcher fetcher_;
  TaskWatch::Outcome watched_;  // the last watcher's outcome; read once it is joined
  SpaceShortfall shortfall_;
  std::unique_ptr<DownWrapperEngine> engine_;
  std::wstring downloadDir_;
  int maxRetry_ = 20;
  Check check_;
  DigestProgress calculator_;
  std::atomic<bool> checking_{false};
  brisane::fw::UniqueResource<HANDLE, brisane::fw::KernelHandleTraits> wake_;  // ends the watcher's sleep
  brisane::fw::UniqueResource<HANDLE, brisane::fw::KernelHandleTraits> done_;  // set as the watcher ends
  brisane::fw::Thread watcher_;  // the watcher, when the page gave no worker group
  bool watching_ = false;

  std::mutex noticesMutex_;
  std::vector<FetchNotice> notices_;
};

}  // namespace brisane::catalogue
