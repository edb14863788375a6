// Owned threads and the page worker group: joins, stop requests that wake waiting workers,
// and joins that keep answering the joined worker's sent messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "framework/dialog.h"
#include "framework/handles.h"
#include "framework/thread.h"
#include "framework/worker_group.h"

using namespace brisane::fw;

namespace {

constexpr UINT kReport = WM_APP + 21;

// Runs `body` on its own thread and says whether it ended within the time: a hang in the
// code under test fails the test instead of stalling the run.
bool EndsWithin(DWORD ms, std::function<void()> body) {
  return RunThreadAndWait(std::move(body), ms);
}

}  // namespace

TEST(Thread, OwnerJoinsOnDestructionAndReleaseHandsTheHandleOver) {
  std::atomic<bool> done{false};
  {
    Thread t = StartThread([&] {
      ::Sleep(100);
      done = true;
    });
    ASSERT_TRUE(t.Joinable());
  }
  EXPECT_TRUE(done);  // the owner waited

  std::atomic<bool> release{false};
  Thread t = StartThread([&] {
    while (!release) ::Sleep(5);
  });
  EXPECT_FALSE(t.Join(0));  // still running: the owner keeps it
  EXPECT_TRUE(t.Joinable());
  UniqueHandle raw(t.Release());
  EXPECT_FALSE(t.Joinable());
  release = true;
  EXPECT_EQ(::WaitForSingleObject(raw.Get(), 5000), WAIT_OBJECT_0);
}

TEST(WorkerGroup, StopWakesSleepingAndWaitingWorkersAndJoinsThem) {
  WorkerGroup group;
  UniqueHandle never(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> started{0};
  std::atomic<bool> sleeperSawStop{false};
  std::atomic<WaitResult> waiterResult{WaitResult::Failed};
  ASSERT_TRUE(group.Start([&] {
    ++started;
    sleeperSawStop = !group.SleepUnlessStopped(INFINITE);
  }));
  ASSERT_TRUE(group.Start([&] {
    ++started;
    waiterResult = group.Wait(never.Get());
  }));
  while (started < 2) ::Sleep(5);
  EXPECT_EQ(group.Running(), 2u);
  EXPECT_TRUE(EndsWithin(10000, [&] { group.StopAndJoin(); }));
  EXPECT_TRUE(sleeperSawStop);
  EXPECT_EQ(waiterResult, WaitResult::Stopped);
  EXPECT_EQ(group.Running(), 0u);

  // After StopAndJoin the page may start new work; its waits see no stale stop.
  std::atomic<WaitResult> again{WaitResult::Failed};
  UniqueHandle ready(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
  ASSERT_TRUE(group.Start([&] { again = group.Wait(ready.Get(), 5000); }));
  for (int i = 0; i < 500 && again == WaitResult::Failed; ++i) ::Sleep(10);
  group.Shutdown();
  EXPECT_EQ(again, WaitResult::Signalled);
  EXPECT_FALSE(group.Start([] {}));  // shut down for good
}

TEST(WorkerGroup, WaitTellsSignalledTimedOutAndStopApart) {
  WorkerGroup group;
  UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_EQ(group.Wait(event.Get(), 10), WaitResult::TimedOut);
  EXPECT_TRUE(group.SleepUnlessStopped(1));
  ::SetEvent(event.Get());
  EXPECT_EQ(group.Wait(event.Get(), 10), WaitResult::Signalled);
  group.RequestStop();
  EXPECT_TRUE(group.StopRequested());
  EXPECT_EQ(group.Wait(event.Get(), 10), WaitResult::Stopped);  // a stop wins over a signal
  EXPECT_FALSE(group.SleepUnlessStopped(INFINITE));
}

// A worker reporting to its window with SendMessage while the window's thread joins it:
// a plain WaitForSingleObject would wait forever for a worker that waits for it.
TEST(WorkerGroup, JoinAnswersMessagesTheWorkerSends) {
  Dialog window(300);
  ASSERT_TRUE(window.Create(nullptr));
  std::atomic<int> answered{0};
  window.OnMessage(kReport, [&](WPARAM w, LPARAM) {
    answered = static_cast<int>(w);
    return LRESULT{1};
  });
  WorkerGroup group;
  std::atomic<bool> waiting{false};
  std::atomic<LRESULT> reply{0};
  const HWND hwnd = window.Hwnd();
  ASSERT_TRUE(group.Start([&] {
    waiting = true;
    group.SleepUnlessStopped(INFINITE);
    reply = ::SendMessageW(hwnd, kReport, 9, 0);  // the last report after the stop
  }));
  while (!waiting) ::Sleep(5);
  group.Shutdown();  // on the window's thread, as the main window does
  EXPECT_EQ(answered, 9);
  EXPECT_EQ(reply, 1);
}

TEST(WorkerGroup, DestructionStopsAndJoinsWhatStillRuns) {
  std::atomic<bool> ended{false};
  EXPECT_TRUE(EndsWithin(10000, [&] {
    WorkerGroup group;
    group.Start([&] {
      while (group.SleepUnlessStopped(50)) {
      }
      ended = true;
    });
  }));
  EXPECT_TRUE(ended);
}
