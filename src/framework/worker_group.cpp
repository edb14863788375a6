#include "framework/worker_group.h"

#include <algorithm>

namespace brisane::fw {

WorkerGroup::WorkerGroup() : m_stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

WorkerGroup::~WorkerGroup() {
  Shutdown();
}

bool WorkerGroup::Start(std::function<void()> body) {
  std::lock_guard guard(m_lock);
  if (m_shutDown) return false;
  // Finished workers are let go here so that the list does not grow with every run.
  m_threads.erase(std::remove_if(m_threads.begin(), m_threads.end(), [](const Thread& t) { return t.Finished(); }),
                  m_threads.end());
  Thread thread = StartThread(std::move(body));
  if (!thread) return false;
  m_threads.push_back(std::move(thread));
  return true;
}

bool WorkerGroup::StopRequested() const {
  return ::WaitForSingleObject(m_stop.Get(), 0) == WAIT_OBJECT_0;
}

bool WorkerGroup::SleepUnlessStopped(DWORD ms) const {
  return ::WaitForSingleObject(m_stop.Get(), ms) == WAIT_TIMEOUT;
}

WaitResult WorkerGroup::Wait(HANDLE object, DWORD timeoutMs) const {
  // The stop comes first so that a stop and a signalled object together read as a stop.
  const HANDLE objects[] = {m_stop.Get(), object};
  switch (::WaitForMultipleObjects(2, objects, FALSE, timeoutMs)) {
    case WAIT_OBJECT_0:
      return WaitResult::Stopped;
    case WAIT_OBJECT_0 + 1:
      return WaitResult::Signalled;
    case WAIT_TIMEOUT:
      return WaitResult::TimedOut;
    default:
      return WaitResult::Failed;
  }
}

void WorkerGroup::RequestStop() {
  ::SetEvent(m_stop.Get());
}

void WorkerGroup::JoinAll() {
  // Workers may start more workers while we wait (a monitor beside a download): repeat until none is left.
  for (;;) {
    std::vector<Thread> threads;
    {
      std::lock_guard guard(m_lock);
      threads.swap(m_threads);
    }
    if (threads.empty()) return;
    for (Thread& thread : threads) thread.Join();
  }
}

void WorkerGroup::StopAndJoin() {
  RequestStop();
  JoinAll();
  std::lock_guard guard(m_lock);
  if (!m_shutDown) ::ResetEvent(m_stop.Get());
}

void WorkerGroup::Shutdown() {
  {
    std::lock_guard guard(m_lock);
    m_shutDown = true;
  }
  RequestStop();
  JoinAll();
}

size_t WorkerGroup::Running() const {
  std::lock_guard guard(m_lock);
  return static_cast<size_t>(
      std::count_if(m_threads.begin(), m_threads.end(), [](const Thread& t) { return !t.Finished(); }));
}

}  // namespace brisane::fw
