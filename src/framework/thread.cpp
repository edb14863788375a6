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

HANDLE StartThread(std::function<void()> body) {
  auto* heapBody = new std::function<void()>(std::move(body));
  uintptr_t h = _beginthreadex(nullptr, 0, &ThreadEntry, heapBody, 0, nullptr);
  if (h == 0) {
    delete heapBody;
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(h);
}

bool RunThreadAndWait(std::function<void()> body, DWORD timeoutMs) {
  HANDLE h = StartThread(std::move(body));
  if (!h) return false;
  const bool done = ::WaitForSingleObject(h, timeoutMs) == WAIT_OBJECT_0;
  ::CloseHandle(h);
  return done;
}

}  // namespace brisane::fw
