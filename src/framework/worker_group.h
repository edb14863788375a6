// The workers of one page: a stop request they watch, waits that end early when it comes,
// and a join of them all before the page goes away.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <vector>

#include "framework/handles.h"
#include "framework/thread.h"

namespace brisane::fw {

enum class WaitResult { Signalled, Stopped, TimedOut, Failed };

class WorkerGroup {
 public:
  WorkerGroup();
  // Stops and joins whatever still runs (owners should have done so already: by the time
  // this runs, the members of the class that holds the group are gone).
  ~WorkerGroup();
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  // Starts `body` on a new thread of the group. False when the thread could not start or
  // the group was shut down.
  bool Start(std::function<void()> body);

  // --- for the workers (any thread) ---
  bool StopRequested() const;
  // Sleeps `ms`; returns false at once when a stop is requested (true: the time passed).
  bool SleepUnlessStopped(DWORD ms) const;
  // Waits for `object` or the stop request, whichever comes first.
  WaitResult Wait(HANDLE object, DWORD timeoutMs = INFINITE) const;
  // Manual-reset event set by the stop request, for waits on several objects.
  HANDLE StopEvent() const { return m_stop.Get(); }

  // --- for the owner (the UI thread) ---
  // Asks every worker to stop; does not wait.
  void RequestStop();
  // Asks the workers to stop, waits for all of them, then accepts new workers again.
  void StopAndJoin();
  // Stops and joins for good: later Start calls fail. The main window does this before
  // the pages are destroyed.
  void Shutdown();
  // Workers started and not yet finished.
  size_t Running() const;

 private:
  void JoinAll();

  UniqueHandle m_stop;
  mutable std::mutex m_lock;
  std::vector<Thread> m_threads;
  bool m_shutDown = false;
};

}  // namespace brisane::fw
