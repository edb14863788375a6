// diskpanel: the windowed disk panel of the USB page's tools menu. Shows a disk's partition
// table or whether the disk would start, and does its few writes through the boot-sector tool.
//
//   diskpanel.exe /tool=BOOTICE /disk=N [/icon=FILE] (/partitions | /boottest) [/force]
//
// Window: class BrisaneDiskPanel, title "Brisane 磁盘工具" (set once every child exists). Children
// in creation order: the caption (Static), the report (read-only Edit), in /partitions the
// partition list (ComboBox), then the buttons and last the status line (Static).
//   /partitions  buttons 设为活动分区, 写入主引导代码, 刷新, 关闭; each write asks first
//   /boottest    runs "BOOTICE /device=N /check" and shows its report; buttons 重新检测, 关闭
// A disk that is not removable is refused by the boot-sector tool unless /force is given.
#include <windows.h>
// before the other Windows headers, which need it

#include <shellapi.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/disk_access.h"
#include "core/disk_panel.h"
#include "core/mbr.h"
#include "core/tool_common.h"
#include "win/win_text.h"

namespace brisane::disktools {
namespace {

constexpr wchar_t kClass[] = L"BrisaneDiskPanel";
constexpr wchar_t kTitle[] = L"Brisane 磁盘工具";
constexpr UINT kToolDoneMessage = WM_APP + 1;  // lParam: ToolResult*, owned by the receiver

enum ControlId {
  kCaption = 100,
  kReport,
  kPartitionList,
  kActivate = 200,
  kBootCode,
  kRefresh,
  kCheckAgain,
  kClose,
  kStatus = 399
};

struct ToolResult {
  int exitCode = -1;
  std::string output;  // standard output and error, UTF-8
  bool check = false;  // the boot check (else a write, followed by a refresh)
};

struct State {
  PanelRequest request;
  HWND window = nullptr, report = nullptr, list = nullptr, status = nullptr;
  std::thread worker;
  std::atomic<bool> working{false};
  HFONT font = nullptr, reportFont = nullptr;
} g;

void SetStatus(const std::wstring& text) {
  SetWindowTextW(g.status, text.c_str());
}

// The report control wants Windows line ends.
void ShowReport(const std::string& text) {
  std::wstring wide = Widen(text), shown;
  for (wchar_t c : wide) {
    if (c == L'\n') shown += L'\r';
    shown += c;
  }
  SetWindowTextW(g.report, shown.c_str());
}

// Runs the boot-sector tool without a window and collects what it prints.
ToolResult RunTool(const std::string& arguments) {
  ToolResult result;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    result.output = SystemErrorText("cannot make a pipe", GetLastError());
    return result;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring line = L"\"" + Widen(g.request.tool) + L"\" " + Widen(arguments);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  const DWORD startError = GetLastError();
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    result.output = SystemErrorText("cannot start " + g.request.tool, startError);
    return result;
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) result.output.append(buffer, got);
  CloseHandle(readEnd);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(pi.hProcess, &code)) result.exitCode = static_cast<int>(code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return result;
}

void EnableActions(bool enable) {
  for (int id : {kActivate, kBootCode, kRefresh, kCheckAgain}) {
    if (HWND button = GetDlgItem(g.window, id)) EnableWindow(button, enable);
  }
}

void JoinWorker() {
  if (g.worker.joinable()) g.worker.join();
}

// One tool run at a time, off the window's thread so the window keeps answering.
void StartTool(const std::string& arguments, bool check, const std::wstring& status) {
  if (g.working) return;
  JoinWorker();
  g.working = true;
  EnableActions(false);
  SetStatus(status);
  g.worker = std::thread([arguments, check] {
    auto result = std::make_unique<ToolResult>(RunTool(arguments));
    result->check = check;
    PostMessageW(g.window, kToolDoneMessage, 0, reinterpret_cast<LPARAM>(result.release()));
  });
}

void CheckBoot() {
  StartTool(CheckArguments(g.request), true, L"正在检测，请稍候 . . .");
}

// The partition table, read directly (reading never needs the tool).
void RefreshPartitions() {
  SendMessageW(g.list, CB_RESETCONTENT, 0, 0);
  std::string error;
  bool refused = false;
  auto disk = OpenToolDisk(DiskRequest{g.request.disk, false, g.request.force}, error, refused);
  Mbr mbr;
  if (!disk || !ReadMbr(*disk, mbr)) {
    ShowReport("无法读取磁盘 " + std::to_string(g.request.disk) + "：" + (disk ? disk->LastError() : error));
    SetStatus(L"读取失败");
    return;
  }
  ShowReport(FormatPartitionTable(g.request.disk, disk->SectorCount(), mbr));
  for (int i = 0; i < 4; ++i) {
    if (!mbr.entries[i].Used()) continue;
    const std::wstring item = L"分区 " + std::to_wstring(i + 1);
    const auto at = SendMessageW(g.list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    SendMessageW(g.list, CB_SETITEMDATA, static_cast<WPARAM>(at), i + 1);
  }
  SendMessageW(g.list, CB_SETCURSEL, 0, 0);
  SetStatus(L"就绪");
}

bool Confirm(const std::wstring& question) {
  return MessageBoxW(g.window, question.c_str(), kTitle, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void Activate() {
  const auto at = SendMessageW(g.list, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) {
    SetStatus(L"磁盘上没有可以设为活动的分区");
    return;
  }
  const int partition = static_cast<int>(SendMessageW(g.list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
  if (!Confirm(L"将把磁盘 " + std::to_wstring(g.request.disk) + L" 的分区 " + std::to_wstring(partition) +
               L" 设为唯一的活动分区。\r\n确定继续吗？"))
    return;
  StartTool(ActivateArguments(g.request, partition), false, L"正在设置活动分区 . . .");
}

void InstallBootCode() {
  if (!Confirm(L"将在磁盘 " + std::to_wstring(g.request.disk) +
               L" 的主引导记录中写入引导代码（分区表不变）。\r\n确定继续吗？"))
    return;
  StartTool(BootCodeArguments(g.request), false, L"正在写入主引导代码 . . .");
}

void OnToolDone(ToolResult* raw) {
  std::unique_ptr<ToolResult> result(raw);
  JoinWorker();
  g.working = false;
  EnableActions(true);
  if (result->check) {
    const BootReport report = FormatBootReport(result->exitCode, result->output);
    ShowReport(report.text);
    SetStatus(report.canStart ? L"检测完成：可以启动" : L"检测完成：无法启动");
    return;
  }
  RefreshPartitions();
  SetStatus(result->exitCode == kExitOk ? L"完成" : L"失败：" + Widen(TranslateToolReport(result->output)));
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kActivate:
          Activate();
          return 0;
        case kBootCode:
          InstallBootCode();
          return 0;
        case kRefresh:
          RefreshPartitions();
          return 0;
        case kCheckAgain:
          CheckBoot();
          return 0;
        case kClose:
          PostMessageW(hwnd, WM_CLOSE, 0, 0);
          return 0;
      }
      break;
    case kToolDoneMessage:
      OnToolDone(reinterpret_cast<ToolResult*>(lp));
      return 0;
    case WM_CLOSE:
      // A write in progress finishes first: the tool is never cut off mid-write.
      JoinWorker();
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND Make(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id, HFONT font) {
  HWND hwnd = CreateWindowExW(cls == std::wstring(L"Edit") ? WS_EX_CLIENTEDGE : 0, cls, text,
                              WS_CHILD | WS_VISIBLE | style, x, y, w, h, g.window,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return hwnd;
}

void Layout() {
  const bool partitions = g.request.mode == PanelMode::kPartitions;
  const std::wstring caption =
      std::wstring(partitions ? L"分区与引导：磁盘 " : L"启动检测：磁盘 ") + std::to_wstring(g.request.disk);
  Make(L"Static", caption.c_str(), 0, 16, 12, 480, 20, kCaption, g.font);
  g.report = Make(L"Edit", L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, 16, 38, 480, 220, kReport,
                  g.reportFont);
  int x = 16;
  auto button = [&](const wchar_t* text, int id, int width) {
    Make(L"Button", text, BS_PUSHBUTTON | WS_TABSTOP, x, 270, width, 28, id, g.font);
    x += width + 8;
  };
  if (partitions) {
    g.list =
        Make(L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, x, 273, 90, 200, kPartitionList, g.font);
    x += 98;
    button(L"设为活动分区", kActivate, 100);
    button(L"写入主引导代码", kBootCode, 110);
    button(L"刷新", kRefresh, 60);
  } else {
    button(L"重新检测", kCheckAgain, 90);
  }
  button(L"关闭", kClose, 60);
  g.status = Make(L"Static", L"就绪", 0, 16, 310, 480, 20, kStatus, g.font);
}

}  // namespace

int ToolMain(const std::vector<std::string>& argv) {
  std::string error;
  if (!ParsePanelArgs(argv, g.request, error)) {
    MessageBoxW(nullptr, Widen("diskpanel: " + error).c_str(), kTitle, MB_ICONERROR);
    return kExitUsage;
  }
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  if (!g.request.iconSource.empty()) wc.hIcon = ExtractIconW(instance, Widen(g.request.iconSource).c_str(), 0);
  if (!wc.hIcon || wc.hIcon == reinterpret_cast<HICON>(1)) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  RegisterClassW(&wc);
  g.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // The report mixes Chinese words and full-width punctuation with numbers: a font with both.
  g.reportFont =
      CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"Microsoft YaHei");
  // The title comes last: whoever looks for the window by class and title finds it complete.
  g.window = CreateWindowExW(0, kClass, L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                             CW_USEDEFAULT, 528, 380, nullptr, nullptr, instance, nullptr);
  if (!g.window) {
    WriteErr(SystemErrorText("diskpanel: cannot open the window", GetLastError()) + "\n");
    return kExitFailed;
  }
  Layout();
  if (g.request.mode == PanelMode::kPartitions) {
    RefreshPartitions();
  } else {
    CheckBoot();
  }
  SetWindowTextW(g.window, kTitle);
  ShowWindow(g.window, SW_SHOWDEFAULT);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(g.window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  JoinWorker();
  if (g.reportFont) DeleteObject(g.reportFont);
  return kExitOk;
}

}  // namespace brisane::disktools
