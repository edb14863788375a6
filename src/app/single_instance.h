// One running instance: a named mutex, and a registered window message with which a
// starting second instance asks the running one to come to the front.
#pragma once

#include <windows.h>

#include <string>

namespace brisane::app {

// The activation message for an application title (the same on every call and process).
UINT ActivationMessage(const std::wstring& title);

enum class InstanceClaim {
  First,          // we hold the mutex
  OtherAnswered,  // another instance runs and came to the front: end without a window
  OtherSilent,    // the mutex exists but no window answered in time: start normally
};

// Creates (and owns) the mutex `name`. When it already existed, the handle is closed and
// every top-level window is asked with `activationMessage`, each with `timeoutMs`.
// `mutexOut` receives the mutex handle, or null when it was not ours.
InstanceClaim ClaimSingleInstance(const std::wstring& name, UINT activationMessage, DWORD timeoutMs, HANDLE* mutexOut);

// The running instance's answer to the activation message: restore the window when it is
// minimised, bring it to the front, and return the message id as the "I am here" reply.
LRESULT AnswerActivation(HWND window, UINT activationMessage);

}  // namespace brisane::app
