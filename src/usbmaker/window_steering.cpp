#include "usbmaker/window_steering.h"

#include "framework/handles.h"
#include "text/stored_text.h"

namespace brisane::usbmaker {
namespace {

bool SameText(const wchar_t* a, const std::wstring& b) {
  return ::CompareStringOrdinal(a, -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

BOOL CALLBACK FindProc(HWND hwnd, LPARAM data) {
  auto* lists = reinterpret_cast<WindowLists*>(data);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid != lists->processId) return TRUE;
  wchar_t title[260] = {}, cls[260] = {};
  ::GetWindowTextW(hwnd, title, 259);
  ::GetClassNameW(hwnd, cls, 259);
  if (SameText(title, LW("Brisane 启动盘写入工具 - 正在写入"))) {  // a progress window of the tool: kept out of sight
    LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    style = (style & ~(WS_VISIBLE | WS_SIZEBOX)) | 0x80;
    ::SetWindowLongW(hwnd, GWL_STYLE, style);
    ::ShowWindow(hwnd, SW_SHOW);
    ::ShowWindow(hwnd, SW_HIDE);
  }
  if (SameText(cls, lists->wantedClass) && SameText(title, lists->wantedTitle)) {
    lists->mainWindow = hwnd;  // the caller moves it to the confirmation window for pass 1
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectProc(HWND hwnd, LPARAM data) {
  auto* lists = reinterpret_cast<WindowLists*>(data);
  wchar_t cls[64] = {};
  ::GetClassNameW(hwnd, cls, 64);
  if (SameText(cls, LW("ComboBox"))) {
    lists->combos.push_back(hwnd);
  } else if (SameText(cls, LW("Static"))) {
    lists->statics.push_back(hwnd);
  } else if (SameText(cls, LW("Button"))) {
    lists->buttons.push_back(hwnd);
  }
  lists->all.push_back(hwnd);
  return TRUE;
}

// Chooses `item` as a user would and tells the tool; false when the combo box refused it.
bool Select(HWND main, HWND combo, int item) {
  if (::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0) != item) return false;
  const int id = ::GetDlgCtrlID(combo);
  ::SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  ::SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  return ::SendMessageW(combo, CB_GETCURSEL, 0, 0) == item;
}

// The tool's windows are kept out of sight while we look for them (a tool may show itself
// whatever it was started with).
BOOL CALLBACK HideProc(HWND hwnd, LPARAM data) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid == static_cast<DWORD>(data) && ::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

void HideWindowsOf(DWORD processId) {
  ::EnumWindows(&HideProc, static_cast<LPARAM>(processId));
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[257] = {};
  ::GetWindowTextW(hwnd, text, 256);
  return text;
}

}  // namespace

void ResetWindowLists(WindowLists& lists) {
  lists.combos.clear();
  lists.buttons.clear();
  lists.statics.clear();
  lists.all.clear();
}

HWND FindToolWindow(WindowLists& lists, int pass) {
  HWND saved = lists.mainWindow;
  lists.mainWindow = nullptr;
  ::EnumWindows(&FindProc, reinterpret_cast<LPARAM>(&lists));
  HWND found = lists.mainWindow;
  if (pass == 1) {
    lists.confirmWindow = found;
    lists.mainWindow = saved;
  }
  return found;
}

void CollectChildWindows(WindowLists& lists, HWND parent) {
  ::EnumChildWindows(parent, &CollectProc, reinterpret_cast<LPARAM>(&lists));
}

int FindDiskItem(HWND combo, int diskNumber) {
  const LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == static_cast<LRESULT>(diskNumber))
      return static_cast<int>(i);
  }
  return -1;
}

WriterOutcome SteerWritingTool(const std::wstring& tool, const std::wstring& arguments, int diskNumber,
                               bool showWindows, const std::function<void(const std::wstring&)>& status) {
  std::wstring line = L"\"" + tool + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = showWindows ? SW_SHOW : SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &pi))
    return WriterOutcome::kNotStarted;
  fw::UniqueHandle process(pi.hProcess), thread(pi.hThread);

  WindowLists lists;
  lists.processId = pi.dwProcessId;
  lists.wantedClass = LW("BrisaneUsbWriter");
  lists.wantedTitle = LW("Brisane 启动盘写入工具");
  HWND main = nullptr;
  // Five looks, 500 ms apart; in between the tool's windows are hidden as soon as they appear.
  for (int attempt = 0; attempt < 5 && !main; ++attempt) {
    for (int slice = 0; slice < 10; ++slice) {
      if (!showWindows) HideWindowsOf(pi.dwProcessId);
      ::Sleep(50);
    }
    main = FindToolWindow(lists, 0);
  }
  if (!main) return WriterOutcome::kNotStarted;
  if (!showWindows) ::ShowWindow(main, SW_HIDE);
  auto close = [&](WriterOutcome outcome) {
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(process.Get(), 10000);
    return outcome;
  };

  ResetWindowLists(lists);
  CollectChildWindows(lists, main);
  if (lists.combos.size() != 4 || lists.buttons.size() != 6 || lists.statics.empty())
    return close(WriterOutcome::kNotSteered);
  HWND target = lists.combos[3];
  const int item = FindDiskItem(target, diskNumber);
  if (item < 0) {
    status(LW("写入工具的列表中没有所选的U盘"));
    return close(WriterOutcome::kDiskNotListed);
  }
  // The disk, the boot-disk method and the write mode, each taken only when the tool took it.
  if (!Select(main, target, item) || !Select(main, lists.combos[2], 4) || !Select(main, lists.combos[0], 0))
    return close(WriterOutcome::kNotSteered);
  auto onTarget = [&] {
    const LRESULT now = ::SendMessageW(target, CB_GETCURSEL, 0, 0);
    return now != CB_ERR &&
           ::SendMessageW(target, CB_GETITEMDATA, static_cast<WPARAM>(now), 0) == static_cast<LRESULT>(diskNumber);
  };
  if (!onTarget()) return close(WriterOutcome::kNotSteered);

  ::SendMessageW(lists.buttons[3], BM_CLICK, 0, 0);
  lists.wantedClass = LW("BrisaneUsbWriterConfirm");
  lists.wantedTitle = LW("确认写入");
  for (int attempt = 0; attempt < 10 && !lists.confirmWindow; ++attempt) {
    ::Sleep(300);
    FindToolWindow(lists, 1);
  }
  if (!lists.confirmWindow) return close(WriterOutcome::kNotSteered);
  WindowLists confirm;
  CollectChildWindows(confirm, lists.confirmWindow);
  if (!showWindows) ::ShowWindow(lists.confirmWindow, SW_HIDE);
  // The choice is read once more before the write is confirmed.
  if (confirm.buttons.empty() || !onTarget()) {
    if (confirm.buttons.size() > 1) ::SendMessageW(confirm.buttons[1], BM_CLICK, 0, 0);
    return close(WriterOutcome::kNotSteered);
  }
  ::SendMessageW(confirm.buttons[0], BM_CLICK, 0, 0);

  // Watched to its end: a write is never cut short.
  HWND statusLine = lists.statics.back();
  HWND stopButton = lists.buttons[4];
  WriterOutcome outcome = WriterOutcome::kFailed;
  ::Sleep(1000);
  for (;;) {
    const std::wstring text = TextOf(statusLine);
    status(std::wstring(LW("写入工具：")) + text);
    if (SameText(text.c_str(), LW("写入成功"))) {
      outcome = WriterOutcome::kWritten;
      break;
    }
    if (!::IsWindowEnabled(stopButton) || ::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) {
      status(LW("写入工具没有完成写入"));
      break;
    }
    ::Sleep(1000);
  }
  return close(outcome);
}

}  // namespace brisane::usbmaker
