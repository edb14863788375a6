#include "framework/thread.h"

#include <process.h>

#include <memory>

namespace brisane::fw {
namespace {

unsigned __stdcall ThreadEntry(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return 0;
}

}  // namespace

DWORD WaitHandlingSentMessages(HANDLE object, DWORD timeoutMs) {
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    DWORD left = INFINITE;
    if (timeoutMs != INFINITE) {
      const ULONGLONG spent = ::GetTickCount64() - start;
      left = spent >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - spent);
    }
    const DWORD got = ::MsgWaitForMultipleObjects(1, &object, FALSE, left, QS_SENDMESSAGE);
    if (got != WAIT_OBJECT_0 + 1) return got;
    // Peeking dispatches the messages other threads sent; nothing is removed from the queue.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

bool Thread::Finished() const {
  return !m_handle || ::WaitForSingleObject(m_handle.Get(), 0) == WAIT_OBJECT_0;
}

bool Thread::Join(DWORD timeoutMs) {
  if (!m_handle) return true;
  if (WaitHandlingSentMessages(m_handle.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
  m_handle.Reset();
  return true;
}

Thread StartThread(std::function<void()> body) {
  auto* heapBody = new std::function<void()>(std::move(body));
  uintptr_t h = _beginthreadex(nullptr, 0, &ThreadEntry, heapBody, 0, nullptr);
  if (h == 0) {
    delete heapBody;
    return Thread();
  }
  return Thread(reinterpret_cast<HANDLE>(h));
}

bool RunThreadAndWait(std::function<void()> body, DWORD timeoutMs) {
  Thread thread = StartThread(std::move(body));
  if (!thread) return false;
  if (thread.Join(timeoutMs)) return true;
  ::CloseHandle(thread.Release());  // still running: it finishes on its own
  return false;
}

}  // namespace brisane::fw
