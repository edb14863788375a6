// The fetcher's Windows side with the real engine against the loopback test server: a
// window plays the page, the runner's watcher posts it, the files land in a temporary
// download folder and are checked against their digests.
#include "catalogue/fetch_runner.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>

#include "catalogue/item_files.h"
#include "download_folder.h"
#include "support/loopback_server.h"
#include "support/message_pump.h"

namespace brisane::catalogue {
namespace {

namespace fs = std::filesystem;
using test::ExeDir;
using test::GenDigest;
using test::Server;
using Step = PackageFetcher::Step;

constexpr std::uint64_t kSize = 6 * 1024 * 1024;

std::wstring Gen(std::uint64_t seed, const std::wstring& query = L"") {
  return test::GenUrl(kSize, seed, query);
}

// The page: a plain window that hands the runner its messages and counts notices.
class PageWindow {
 public:
  explicit PageWindow(FetchRunner& runner) : runner_(runner) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &PageWindow::Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FetchRunnerTestPage";
    ::RegisterClassW(&wc);
    hwnd_ = ::CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    EXPECT_NE(hwnd_, nullptr);
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    runner_.Attach(hwnd_);
  }
  ~PageWindow() { ::DestroyWindow(hwnd_); }

  // Pumps until the run ends (or `until` says stop); returns the last step.
  Step Pump(int seconds, const std::function<bool()>& until = nullptr) {
    const bool ended = brisane::test::PumpUntil(
        [&] { return (last_ != Step::kWatch && last_ != Step::kNothing) || (until && until()); }, seconds * 1000);
    if (!ended) ADD_FAILURE() << "the run did not end";
    return last_;
  }

  Step last_ = Step::kNothing;
  int progressNotices = 0, completeNotices = 0, checkNotices = 0;
  int maxPercent = 0;

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<PageWindow*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
    if (self && m == kFetchMessage) {
      self->last_ = self->runner_.OnFetchMessage(w, l);
      return 0;
    }
    if (self && m == kFetchNoticeMessage) {
      for (const FetchNotice& n : self->runner_.TakeNotices()) {
        self->progressNotices += n.kind == FetchNotice::kProgress;
        self->completeNotices += n.kind == FetchNotice::kTaskComplete;
        self->checkNotices += n.kind == FetchNotice::kCheckStarted;
        if (n.kind == FetchNotice::kProgress) self->maxPercent = std::max(self->maxPercent, n.progress.percent);
      }
      return 0;
    }
    return ::DefWindowProcW(h, m, w, l);
  }

  FetchRunner& runner_;
  HWND hwnd_;
};

class FetchRunnerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(EnsureDownloadEngine(engine_, ExeDir() + L"\\" + DownloadEngineFileName()), 1);
  }
  static void TearDownTestSuite() {
    if (engine_ && engine_->UnInit) engine_->UnInit();
    engine_.reset();
  }
  void SetUp() override { dir_ = test::FreshDownloadFolder(L"fetch-runner"); }
  void TearDown() override {
    test::CloseItemFiles(Queue());
    fs::remove_all(fs::path(dir_));
  }

  // An item whose good content is /gen/kSize/<seed>, fetched from `urls` in turn.
  COnlinefileinfo& Item(const std::wstring& name, std::uint64_t seed, std::vector<std::wstring> urls) {
    COnlinefileinfo item;
    item.key = L"OS_" + name;
    item.fileName = name;
    item.checkMode = 2;
    item.state = 1;
    item.expectedDigest = GenDigest(kSize, seed);
    item.linkIndex = static_cast<int>(links_.size());
    item.linkCount = static_cast<int>(urls.size());
    for (auto& u : urls) links_.push_back({0, u});
    items_.push_back(item);
    return items_.back();
  }
  std::vector<COnlinefileinfo*> Queue() {
    std::vector<COnlinefileinfo*> q;
    for (auto& i : items_) q.push_back(&i);
    return q;
  }
  bool Present(const COnlinefileinfo& item) { return fs::exists(fs::path(dir_ + L"\\" + item.fileName)); }
  // The digest record holds the file's digest (a fresh record, so it is read from disk).
  bool Recorded(const COnlinefileinfo& item) {
    COnlinefileinfo fresh = item;
    fresh.storedDigests.clear();
    return StoredDigestMatches(fresh, item.expectedDigest);
  }

  static std::unique_ptr<DownWrapper> engine_;
  std::wstring dir_;
  std::vector<CFileLinkInfo> links_;
  std::deque<COnlinefileinfo> items_;
};
std::unique_ptr<DownWrapper> FetchRunnerTest::engine_;

// (The stall limit with the real engine is shown end to end; here it would only cost time.)
TEST_F(FetchRunnerTest, DeadAndDamagedLinksGiveWayToGoodOnes) {
  links_.reserve(16);
  COnlinefileinfo& dead = Item(L"dead-first.iso", 11, {Server() + L"/gen/1/1?status=404", Gen(11)});
  COnlinefileinfo& damaged = Item(L"damaged-first.wim", 12, {Gen(99), Gen(12)});
  FetchRunner runner;
  PageWindow page(runner);
  runner.Start(Queue(), engine_.get(), links_, dir_, 3);
  EXPECT_EQ(page.Pump(90), Step::kAllDone);
  for (COnlinefileinfo* item : {&dead, &damaged}) {
    EXPECT_TRUE(Present(*item)) << item->fileName;
    EXPECT_EQ(item->state, 3) << item->fileName;
    EXPECT_EQ(FileMd5Hex((dir_ + L"\\" + item->fileName).c_str()), item->expectedDigest) << item->fileName;
    EXPECT_TRUE(Recorded(*item)) << item->fileName;
  }
  EXPECT_EQ(damaged.linkCursor, 2);
  EXPECT_GT(page.progressNotices, 0);
  EXPECT_EQ(page.completeNotices, 3);  // the damaged file was complete too
  EXPECT_EQ(page.checkNotices, 3);
  EXPECT_FALSE(runner.WatcherRunning());
}

TEST_F(FetchRunnerTest, TheOnlyLinkDamagedEndsTheRunAndKeepsNothingDamaged) {
  Item(L"only.iso", 21, {Gen(22)});
  COnlinefileinfo& after = Item(L"after.iso", 23, {Gen(23)});
  FetchRunner runner;
  PageWindow page(runner);
  runner.Start(Queue(), engine_.get(), links_, dir_, 20);
  EXPECT_EQ(page.Pump(60), Step::kRequiredFailed);
  EXPECT_EQ(runner.Fetcher().FailedCode(), kFetchCodeBadFile);
  EXPECT_EQ(runner.Fetcher().FailedItem(), &items_[0]);
  EXPECT_FALSE(Present(items_[0]));
  EXPECT_FALSE(Present(after));
}

TEST_F(FetchRunnerTest, CancelAndPageGoingAwayJoinTheWatcherAndKeepThePartialFile) {
  Item(L"slow.iso", 31, {Gen(31, L"?rate=500000")});
  {
    FetchRunner runner;
    PageWindow page(runner);
    runner.Start(Queue(), engine_.get(), links_, dir_, 20);
    page.Pump(30, [&] { return page.maxPercent >= 10; });
    ASSERT_TRUE(runner.WatcherRunning());
    ASSERT_TRUE(runner.Pause());
    EXPECT_FALSE(runner.WatcherRunning());
    EXPECT_EQ(runner.Resume(), Step::kWatch);
    EXPECT_TRUE(runner.WatcherRunning());
    const auto begin = std::chrono::steady_clock::now();
    runner.Cancel();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    EXPECT_FALSE(runner.WatcherRunning());
    EXPECT_EQ(runner.State(), kFetchIdle);
  }
  {
    FetchRunner runner;  // goes away while its watcher runs: the destructor joins
    PageWindow page(runner);
    runner.Start(Queue(), engine_.get(), links_, dir_, 20);
    page.Pump(30, [&] { return runner.WatcherRunning(); });
  }
  // Something of the file was kept beside it for the next try.
  bool partial = false;
  for (const auto& e : fs::directory_iterator(fs::path(dir_)))
    partial |= e.path().filename().wstring().rfind(L"slow.iso", 0) == 0;
  EXPECT_TRUE(partial);
  // The next run finishes it.
  items_[0].linkCursor = 0;
  links_[0].url = Gen(31);
  FetchRunner runner;
  PageWindow page(runner);
  runner.Start(Queue(), engine_.get(), links_, dir_, 20);
  EXPECT_EQ(page.Pump(60), Step::kAllDone);
  EXPECT_TRUE(Present(items_[0]));
}

TEST_F(FetchRunnerTest, NoEngineGivesTheUnavailableStep) {
  Item(L"x.iso", 41, {Gen(41)});
  FetchRunner runner;
  PageWindow page(runner);
  runner.Start(Queue(), nullptr, links_, dir_, 20);
  EXPECT_EQ(page.Pump(10), Step::kEngineUnavailable);
}

}  // namespace
}  // namespace brisane::catalogue
