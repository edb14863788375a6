// The package fetcher shared by every page that downloads catalogue items: a queue of
// items, each fetched through the download engine from its links in turn (starting at
// the item's cursor), a watcher that polls the running task once a second, the stall
// limit, the size floor, the move to the item's path and the check afterwards. Required
// items that fail on every link end the run; optional ones are skipped.
//
// Portable: the engine, the files and the clock are interfaces. The page's window thread
// drives PackageFetcher with the events the watcher posts it (event, code); the watcher
// (WatchTask) runs on its own thread and only reads the shared run state.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/download_task_record.h"
#include "catalogue/online_file_info.h"

namespace brisane::catalogue {

// The events a watcher posts (the page's private message, wParam) ...
enum FetchEvent : int {
  kFetchGo = 0,        // go on with the current item (or the next one after a skip)
  kFetchFailed = 1,    // the current task failed; the code says why
  kFetchEnded = 2,     // the engine ended the task without finishing; the code is the engine's
  kFetchItemDone = 4,  // the current item's file is in place and checked
};
// ... and the codes beside them (lParam). Other codes are the engine's own.
inline constexpr int kFetchCodeEngineUnavailable = -1;
inline constexpr int kFetchCodeNoOtherLink = kErrDiskFull;  // the engine's "no other address can help"
inline constexpr int kFetchCodeBadFile = 6;                 // finished file missing, or rejected by its check
inline constexpr int kFetchCodeStalled = 0x40;              // no data for the stall limit
inline constexpr int kFetchCodeTooSmall = 0x41;             // finished file under kFetchMinimumFileSize (deleted)

// A finished OS image or installer environment under this size is taken as damaged; extras
// and other support files may be smaller.
inline constexpr std::uint64_t kFetchMinimumFileSize = 5242880;
bool HasSizeFloor(const COnlinefileinfo& item);
// The engine is asked for the item's file under this longer name: a finished file keeps it
// while it is checked and takes its final name only once accepted, so that a program ended
// during the check never leaves an unchecked file under the final name.
inline constexpr const wchar_t* kUncheckedSuffix = L".unchecked";

// The engine's task operations.
class FetchEngine {
 public:
  virtual ~FetchEngine() = default;
  virtual std::uint32_t CreateTask(const TaskParams& params) = 0;  // 0 when refused
  virtual bool StartTask(std::uint32_t task) = 0;
  virtual void StopTask(std::uint32_t task) = 0;
  virtual void DeleteTask(std::uint32_t task) = 0;
  // False when the engine gave no answer this time.
  virtual bool QueryTaskInfo(std::uint32_t task, TaskSnapshot& info) = 0;
};

// The file operations around a finished download, and the check the page wants.
class FetchFiles {
 public:
  virtual ~FetchFiles() = default;
  virtual std::wstring ItemPath(const COnlinefileinfo& item) = 0;
  virtual std::optional<std::uint64_t> FileSize(const std::wstring& path) = 0;  // none when missing
  virtual void Delete(const std::wstring& path) = 0;
  // The check after a download of the file at `written`: true when it is accepted and now
  // under ItemPath (a rejected file is deleted by the check).
  virtual bool CheckDownloaded(COnlinefileinfo& item, const std::wstring& written) = 0;
};

class FetchClock {
 public:
  virtual ~FetchClock() = default;
  // Waits `ms` milliseconds; may return early when the run is stopped. False: the page's
  // workers are being stopped, the watcher ends at once.
  virtual bool Sleep(unsigned ms) = 0;
};

// What the watcher saw, for the page's texts. Called on the watcher thread.
class FetchObserver {
 public:
  virtual ~FetchObserver() = default;
  struct Progress {
    const COnlinefileinfo* item = nullptr;
    int percent = 0;  // 0..100
    std::uint64_t total = 0, done = 0;
    std::int32_t speed = 0;  // bytes per second; 0 while waiting for data
    std::int32_t sources = 0, sources2 = 0;
    bool waiting = false;  // no data flowing (state 5, or state 3 at speed 0)
  };
  virtual void OnProgress(const Progress& /*progress*/) {}
  virtual void OnTaskEnded(const COnlinefileinfo& /*item*/) {}     // first state-2 report
  virtual void OnTaskComplete(const COnlinefileinfo& /*item*/) {}  // first state-4 report
  virtual void OnChecking(const COnlinefileinfo& /*item*/, bool /*started*/) {}
};

// Shared run state: written by the window thread, read by the watcher once a pass.
enum FetchRunState : int { kFetchIdle = 0, kFetchRunning = 1, kFetchPaused = 2 };

// The decisions of one watcher on the reports of one task.
class TaskWatch {
 public:
  struct Outcome {
    int event = kFetchGo;
    int code = 0;
    // The task's size and the bytes it had when it failed (for the disk-full words).
    std::uint64_t total = 0, done = 0;
    bool operator==(const Outcome& o) const { return event == o.event && code == o.code; }
  };

  TaskWatch(COnlinefileinfo& item, std::wstring downloadDir, int maxRetry, FetchFiles& files, FetchObserver* observer)
      : item_(item), downloadDir_(std::move(downloadDir)), maxRetry_(maxRetry), files_(files), observer_(observer) {}

  // One report of the engine; an outcome ends the watch.
  std::optional<Outcome> OnReport(const TaskSnapshot& info);
  int StallCount() const { return stall_; }

 private:
  std::optional<Outcome> Complete(const TaskSnapshot& info);

  COnlinefileinfo& item_;
  const std::wstring downloadDir_;
  const int maxRetry_;
  FetchFiles& files_;
  FetchObserver* observer_;
  int stall_ = 0;
  bool seenEnded_ = false, seenComplete_ = false, seenWaiting_ = false, totalKnown_ = false;
};

// The watcher's loop: once a second while the run is running, ask the engine and act.
// Returns the outcome to post, or none when the run stopped (nothing is posted then).
std::optional<TaskWatch::Outcome> WatchTask(FetchEngine& engine, std::uint32_t task, TaskWatch& watch,
                                            FetchClock& clock, const std::atomic<int>& runState);

// The queue, on the window thread.
class PackageFetcher {
 public:
  // What the page has to do after an event.
  enum class Step {
    kNothing,            // the event was ignored (not running)
    kWatch,              // a task was started: start a watcher for Task()
    kAllDone,            // every item is in place (or skipped): the run is over
    kEngineUnavailable,  // the run ended: the engine cannot be used
    kRequiredFailed,     // the run ended: FailedItem() could not be fetched, FailedCode() says why
  };

  PackageFetcher() = default;
  PackageFetcher(FetchEngine* engine, const std::vector<CFileLinkInfo>& links, std::wstring downloadDir)
      : engine_(engine), links_(&links), downloadDir_(std::move(downloadDir)) {}

  // The engine, the catalogue's link table (items name their links by index) and the
  // folder the engine saves into; set before Begin.
  void Configure(FetchEngine* engine, const std::vector<CFileLinkInfo>& links, std::wstring downloadDir) {
    engine_ = engine;
    links_ = &links;
    downloadDir_ = std::move(downloadDir);
  }
  void SetEngine(FetchEngine* engine) { engine_ = engine; }

  // Starts a run over `items` (the items stay owned by the caller): every cursor back to 0.
  void Begin(std::vector<COnlinefileinfo*> items);
  // The page's private message: (event, code) from a watcher or from the page itself.
  // While paused, a watcher's outcome is kept and acted on at Resume.
  Step OnEvent(int event, int code);
  // Pause: stops the running task and keeps it. Resume: starts it again; when the engine
  // refuses, the link counts as failed (the returned step says what comes next).
  bool Pause();
  Step Resume();
  // Stops and deletes the running task; the run ends. Files already fetched stay.
  void Cancel();

  const std::atomic<int>& RunState() const { return runState_; }
  int State() const { return runState_.load(); }
  int CurrentIndex() const { return current_; }
  COnlinefileinfo* CurrentItem() const;
  const std::vector<COnlinefileinfo*>& Items() const { return items_; }
  std::uint32_t Task() const { return task_; }
  COnlinefileinfo* FailedItem() const { return failedItem_; }
  int FailedCode() const { return failedCode_; }

 private:
  Step StartCurrent();  // links from the cursor on; the next item after skips
  bool StartNextLink(COnlinefileinfo& item);
  Step FailCurrent(int code, bool moreLinks);
  void DropTask();

  FetchEngine* engine_ = nullptr;
  const std::vector<CFileLinkInfo>* links_ = nullptr;
  std::wstring downloadDir_;
  std::vector<COnlinefileinfo*> items_;
  int current_ = -1;
  std::uint32_t task_ = 0;
  std::atomic<int> runState_{kFetchIdle};
  COnlinefileinfo* failedItem_ = nullptr;
  int failedCode_ = 0;
  std::optional<TaskWatch::Outcome> pending_;  // posted by the watcher just before a pause
};

}  // namespace brisane::catalogue
