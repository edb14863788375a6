// Worker threads started with _beginthreadex, as the pages' workers are.
#pragma once

#include <windows.h>

#include <functional>

namespace brisane::fw {

// Starts `body` on a new thread. Returns the thread handle (the caller owns it and may
// close it without waiting), or null when the thread could not be started.
HANDLE StartThread(std::function<void()> body);

// Runs `body` on a new thread and returns only when it has finished; for tests.
bool RunThreadAndWait(std::function<void()> body, DWORD timeoutMs = INFINITE);

}  // namespace brisane::fw
