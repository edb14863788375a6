// Threads started with _beginthreadex, owned by a handle that joins them.
#pragma once

#include <windows.h>

#include <functional>

#include "framework/handles.h"

namespace brisane::fw {

// Owns a running thread. Destroying (or assigning over) a joinable Thread waits for it to
// finish; Release hands the raw handle to a caller that keeps it itself.
class Thread {
 public:
  Thread() = default;
  explicit Thread(HANDLE thread) : m_handle(thread) {}
  ~Thread() { Join(); }
  Thread(Thread&&) noexcept = default;
  Thread& operator=(Thread&& other) noexcept {
    if (this != &other) {
      Join();
      m_handle = std::move(other.m_handle);
    }
    return *this;
  }

  bool Joinable() const { return static_cast<bool>(m_handle); }
  explicit operator bool() const { return Joinable(); }
  HANDLE Get() const { return m_handle.Get(); }
  // True once the thread has finished (or when there is none).
  bool Finished() const;
  // Waits up to `timeoutMs`; when the thread has finished, closes the handle and returns
  // true. Incoming sent messages are handled meanwhile, so a thread that is sending to a
  // window of the joining thread cannot deadlock the join.
  bool Join(DWORD timeoutMs = INFINITE);
  HANDLE Release() { return m_handle.Release(); }

 private:
  UniqueHandle m_handle;
};

// Starts `body` on a new thread. The result is empty when the thread could not start.
Thread StartThread(std::function<void()> body);

// Runs `body` on a new thread and returns only when it has finished; for tests.
bool RunThreadAndWait(std::function<void()> body, DWORD timeoutMs = INFINITE);

// Waits for `object` up to `timeoutMs` while handling messages other threads send to this
// thread's windows (posted messages stay queued). Returns the WaitForSingleObject result.
DWORD WaitHandlingSentMessages(HANDLE object, DWORD timeoutMs);

}  // namespace brisane::fw
