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

void Select(HWND main, HWND combo, WPARAM item) {
  if (::SendMessageW(combo, CB_SETCURSEL, item, 0) == CB_ERR) return;
  const int id = ::GetDlgCtrlID(combo);
  ::SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  ::SendMessageW(main, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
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

bool SteerWritingTool(const std::wstring& tool, const std::wstring& arguments, const std::wstring& selectedDiskText,
                      bool showWindows, const std::function<void(const std::wstring&)>& status,
                      const std::function<bool()>& stopRequested) {
  std::wstring line = L"\"" + tool + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = showWindows ? SW_SHOW : SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &pi)) return false;
  fw::UniqueHandle process(pi.hProcess), thread(pi.hThread);

  WindowLists lists;
  lists.processId = pi.dwProcessId;
  lists.wantedClass = LW("BrisaneUsbWriter");
  lists.wantedTitle = LW("Brisane 启动盘写入工具");
  HWND main = nullptr;
  for (int attempt = 0; attempt < 5 && !main; ++attempt) {
    ::Sleep(500);
    main = FindToolWindow(lists, 0);
  }
  int result = 0;
  if (main) {
    ResetWindowLists(lists);
    CollectChildWindows(lists, main);
    if (!showWindows) ::ShowWindow(main, SW_HIDE);
    if (lists.combos.size() == 4 && lists.buttons.size() == 6) {
      HWND target = lists.combos[3];
      wchar_t current[64] = {};
      const LRESULT cur = ::SendMessageW(target, CB_GETCURSEL, 0, 0);
      if (cur != CB_ERR && ::SendMessageW(target, CB_GETLBTEXTLEN, cur, 0) < 63)
        ::SendMessageW(target, CB_GETLBTEXT, cur, reinterpret_cast<LPARAM>(current));
      const std::wstring wanted = selectedDiskText.substr(0, 2) + LW("\\");
      if (std::wstring(current).substr(0, 3) != wanted) {
        const LRESULT item = ::SendMessageW(target, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(wanted.c_str()));
        if (item != CB_ERR) Select(main, target, static_cast<WPARAM>(item));
      }
    }
    if (lists.combos.size() > 2) Select(main, lists.combos[2], 4);  // the boot-disk method
    if (!lists.combos.empty()) Select(main, lists.combos[0], 0);
    if (lists.buttons.size() > 3 && lists.statics.size() > 3) {
      ::SendMessageW(lists.buttons[3], BM_CLICK, 0, 0);
      lists.wantedClass = LW("BrisaneUsbWriterConfirm");
      lists.wantedTitle = LW("确认写入");
      for (int attempt = 0; attempt < 10 && !lists.confirmWindow; ++attempt) {
        ::Sleep(300);
        FindToolWindow(lists, 1);
      }
      if (lists.confirmWindow) {
        WindowLists confirm;
        CollectChildWindows(confirm, lists.confirmWindow);
        ::ShowWindow(lists.confirmWindow, SW_HIDE);
        if (!confirm.buttons.empty()) ::SendMessageW(confirm.buttons[0], BM_CLICK, 0, 0);
      }
    }
    if (lists.buttons.size() > 4 && !lists.statics.empty()) {
      HWND statusLine = lists.statics.back();
      HWND stopButton = lists.buttons[4];
      ::Sleep(1000);
      for (;;) {
        const std::wstring text = TextOf(statusLine);
        status(std::wstring(LW("写入工具：")) + text);
        if (SameText(text.c_str(), LW("写入成功"))) {
          result = 1;
          break;
        }
        if (!::IsWindowEnabled(stopButton) || stopRequested()) {
          status(LW("写入工具没有完成写入"));
          break;
        }
        ::Sleep(1000);
      }
    }
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(process.Get(), 10000);
  }
  return result == 1;
}

}  // namespace brisane::usbmaker
