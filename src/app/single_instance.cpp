#include "app/single_instance.h"

namespace brisane::app {
namespace {

struct Search {
  UINT message;
  DWORD timeoutMs;
  HWND answered;
};

BOOL CALLBACK AskWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD_PTR reply = 0;
  const LRESULT ok =
      ::SendMessageTimeoutW(window, search->message, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, search->timeoutMs, &reply);
  if (ok && reply == search->message) {
    search->answered = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

UINT ActivationMessage(const std::wstring& title) {
  return ::RegisterWindowMessageW(title.c_str());
}

InstanceClaim ClaimSingleInstance(const std::wstring& name, UINT activationMessage, DWORD timeoutMs, HANDLE* mutexOut) {
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name.c_str());
  const DWORD error = ::GetLastError();
  *mutexOut = mutex;
  if (error != ERROR_ALREADY_EXISTS) return InstanceClaim::First;
  if (mutex) ::CloseHandle(mutex);
  *mutexOut = nullptr;
  Search search{activationMessage, timeoutMs, nullptr};
  ::EnumWindows(&AskWindow, reinterpret_cast<LPARAM>(&search));
  return search.answered ? InstanceClaim::OtherAnswered : InstanceClaim::OtherSilent;
}

LRESULT AnswerActivation(HWND window, UINT activationMessage) {
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::SetForegroundWindow(window);
  return static_cast<LRESULT>(activationMessage);
}

}  // namespace brisane::app
