// A stand-in for a running or starting Brisane in the single-instance tests:
//   instance_probe first <name> <ready-event>   holds the mutex, answers activation, minimised
//   instance_probe hung  <name> <ready-event>   holds the mutex, has a window, never answers
//   instance_probe second <name> <timeout-ms>   exit code 0 first, 1 the other answered, 2 silent
#include <windows.h>

#include <cwchar>
#include <string>

#include "app/single_instance.h"

namespace {

UINT g_activation = 0;

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == g_activation && g_activation) return brisane::app::AnswerActivation(hwnd, g_activation);
  if (message == WM_DESTROY) ::PostQuitMessage(0);
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeWindow(const std::wstring& name) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &ProbeProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"BrisaneInstanceProbe";
  ::RegisterClassW(&wc);
  return ::CreateWindowExW(WS_EX_APPWINDOW, wc.lpszClassName, name.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                           300, 200, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 100;
  const std::wstring mode = argv[1];
  const std::wstring name = argv[2];
  g_activation = brisane::app::ActivationMessage(name);
  HANDLE mutex = nullptr;
  if (mode == L"second") {
    const DWORD timeout = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
    switch (brisane::app::ClaimSingleInstance(name, g_activation, timeout, &mutex)) {
      case brisane::app::InstanceClaim::First:
        return 0;
      case brisane::app::InstanceClaim::OtherAnswered:
        return 1;
      case brisane::app::InstanceClaim::OtherSilent:
        return 2;
    }
    return 101;
  }
  if (brisane::app::ClaimSingleInstance(name, g_activation, 1000, &mutex) != brisane::app::InstanceClaim::First) {
    return 102;
  }
  HWND window = MakeWindow(name);
  if (!window) return 103;
  HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
  if (mode == L"hung") {
    if (ready) ::SetEvent(ready);
    ::Sleep(60000);  // no message loop: the window never answers
    return 0;
  }
  ::ShowWindow(window, SW_MINIMIZE);
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  if (ready) ::SetEvent(ready);
  ::SetTimer(window, 1, 60000, nullptr);  // never outlive a failed test by long
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) break;
    ::DispatchMessageW(&msg);
  }
  return 0;
}
