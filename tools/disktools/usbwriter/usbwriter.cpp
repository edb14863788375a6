// usbwriter: the windowed writing tool. Writes an image file to a removable disk.
//
//   usbwriter.exe [/force] <image file>
//
// Window (class BrisaneUsbWriter, title "Brisane 启动盘写入工具"), children in this order:
//   combo boxes: 1 write mode, 2 hidden partition, 3 write method (item 4: bootable stick),
//                4 target disk ("E:\ ..." items; disk number as item data)
//   buttons:     1 browse, 2 refresh, 3 check, 4 start, 5 stop (enabled only while writing), 6 close
//   statics:     the labels, the image path and last the status line
// Start asks in a confirmation window (class BrisaneUsbWriterConfirm, title "确认写入", first
// button 确定). The status line reads "写入成功" when the write succeeded; on failure it gives the
// reason and the stop button is disabled.
#include <windows.h>
// before the other Windows headers, which need it

#include <commdlg.h>
#include <winioctl.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "core/disk_access.h"
#include "core/iso_reader.h"
#include "core/mbr.h"
#include "core/mbr_code.h"
#include "core/stick_writer.h"
#include "core/tool_common.h"
#include "win/win_text.h"

namespace brisane::disktools {
namespace {

constexpr wchar_t kClass[] = L"BrisaneUsbWriter";
constexpr wchar_t kTitle[] = L"Brisane 启动盘写入工具";
constexpr wchar_t kConfirmClass[] = L"BrisaneUsbWriterConfirm";
constexpr wchar_t kConfirmTitle[] = L"确认写入";
constexpr wchar_t kDone[] = L"写入成功";
constexpr UINT kProgressMessage = WM_APP + 1;  // wParam: percent
constexpr UINT kFinishedMessage = WM_APP + 2;  // wParam: 1 success

enum ControlId {
  kModeCombo = 100,
  kHiddenCombo,
  kMethodCombo,
  kDiskCombo,
  kBrowse = 200,
  kRefresh,
  kCheck,
  kStart,
  kStop,
  kClose,
  kImageText = 300,
  kStatus = 399,
};
enum Method { kRaw = 0, kRawVerify, kFilesOnly, kErase, kBootable };

struct State {
  HWND window = nullptr, confirm = nullptr;
  HWND combos[4]{}, stop = nullptr, start = nullptr, status = nullptr, image = nullptr;
  std::wstring imagePath;
  bool force = false;
  std::thread worker;
  std::atomic<bool> cancel{false};
  std::string error;
} g;

void SetStatus(const std::wstring& text) {
  SetWindowTextW(g.status, text.c_str());
}

HWND Make(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id, HWND parent) {
  HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  return hwnd;
}

void AddItems(HWND combo, std::initializer_list<const wchar_t*> items, int selected) {
  for (const wchar_t* item : items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Removable disks with a drive letter: from the disk map when there is one, else the system's.
void FillDisks() {
  HWND combo = g.combos[3];
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  std::string error;
  bool failed = false;
  if (const auto map = LoadDiskMapFromEnvironment(error, failed)) {
    for (const MappedLetter& letter : map->letters) {
      for (const MappedDisk& disk : map->disks) {
        if (disk.number != letter.disk || !disk.facts.removable) continue;
        const std::wstring text =
            std::wstring(1, static_cast<wchar_t>(letter.letter)) + L":\\ (磁盘 " + std::to_wstring(disk.number) + L")";
        const auto at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), disk.number);
      }
    }
  } else if (!failed) {
    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
      if (!(drives & (1u << (letter - L'A')))) continue;
      const std::wstring root = std::wstring(1, letter) + L":\\";
      if (GetDriveTypeW(root.c_str()) != DRIVE_REMOVABLE) continue;
      const std::wstring device = L"\\\\.\\" + std::wstring(1, letter) + L":";
      HANDLE h = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      STORAGE_DEVICE_NUMBER number{};
      DWORD got = 0;
      const BOOL ok =
          DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &got, nullptr);
      CloseHandle(h);
      if (!ok) continue;
      const std::wstring text = root + L" (磁盘 " + std::to_wstring(number.DeviceNumber) + L")";
      const auto at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), number.DeviceNumber);
    }
  }
  if (failed) SetStatus(Widen(error));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

bool VerifyRaw(BlockDevice& disk, const std::wstring& image, std::string& error) {
  HANDLE h = CreateFileW(image.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = SystemErrorText("cannot open " + Narrow(image), GetLastError());
    return false;
  }
  std::vector<std::uint8_t> a(1 << 20), b(1 << 20);
  bool same = true;
  for (std::uint64_t lba = 0;; lba += a.size() / kSectorSize) {
    DWORD got = 0;
    if (!ReadFile(h, a.data(), static_cast<DWORD>(a.size()), &got, nullptr) || got == 0) break;
    const std::uint32_t sectors = (got + kSectorSize - 1) / kSectorSize;
    std::fill(a.begin() + got, a.end(), 0);
    if (!disk.Read(lba, sectors, b.data()) ||
        std::memcmp(a.data(), b.data(), std::size_t{sectors} * kSectorSize) != 0) {
      same = false;
      break;
    }
  }
  CloseHandle(h);
  if (!same) error = "the disk does not hold what was written";
  return same;
}

// The opened disk, failing every write once the user pressed stop.
class StoppableDevice : public BlockDevice {
 public:
  explicit StoppableDevice(BlockDevice& base) : base_(base) {}
  std::uint64_t SectorCount() const override { return base_.SectorCount(); }
  bool Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) override { return base_.Read(lba, count, out); }
  bool Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* data) override {
    return !Stopped() && base_.Write(lba, count, data);
  }
  bool WriteTable(const std::uint8_t* sector) override { return !Stopped() && base_.WriteTable(sector); }
  bool Flush() override { return base_.Flush(); }
  std::string LastError() const override { return g.cancel ? "the write was stopped" : base_.LastError(); }

 private:
  bool Stopped() const { return g.cancel.load(); }
  BlockDevice& base_;
};

void Work(std::uint32_t disk, int method) {
  std::string error;
  bool refused = false;
  bool ok = false;
  auto raw = OpenToolDisk(DiskRequest{disk, true, g.force}, error, refused);
  const auto progress = [](std::uint64_t done, std::uint64_t total) {
    PostMessageW(g.window, kProgressMessage, total ? static_cast<WPARAM>(done * 100 / total) : 100, 0);
  };
  if (raw) {
    StoppableDevice device(*raw);
    BlockDevice* opened = &device;
    {
      const std::filesystem::path image(g.imagePath);
      StickWriteOptions options;
      options.mbrCode.assign(kSyslinuxMbr, kSyslinuxMbr + sizeof kSyslinuxMbr);
      switch (method) {
        case kRaw:
          ok = WriteRawImage(*opened, image, error, progress);
          break;
        case kRawVerify:
          ok = WriteRawImage(*opened, image, error, progress) && VerifyRaw(*opened, g.imagePath, error);
          break;
        case kFilesOnly:
          options.mbrCode.clear();
          ok = WriteImageToStick(*opened, image, options, error, progress);
          break;
        case kErase: {
          std::vector<std::uint8_t> zeros(2048 * kSectorSize, 0);
          ok = opened->Write(0, 2048, zeros.data()) && opened->Flush();
          if (!ok) error = opened->LastError();
          break;
        }
        default:
          ok = WriteImageToStick(*opened, image, options, error, progress);
          break;
      }
    }
    if (!ok && g.cancel) error = "the write was stopped";
  }
  g.error = error;
  PostMessageW(g.window, kFinishedMessage, ok ? 1 : 0, 0);
}

void JoinWorker() {
  if (g.worker.joinable()) {
    g.cancel = true;
    g.worker.join();
  }
}

LRESULT CALLBACK ConfirmProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    const bool go = LOWORD(wp) == IDOK;
    EnableWindow(g.window, TRUE);
    DestroyWindow(hwnd);
    g.confirm = nullptr;
    if (!go) {
      SetStatus(L"已取消");
      return 0;
    }
    const auto at = SendMessageW(g.combos[3], CB_GETCURSEL, 0, 0);
    const auto disk = static_cast<std::uint32_t>(SendMessageW(g.combos[3], CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    const int method = static_cast<int>(SendMessageW(g.combos[2], CB_GETCURSEL, 0, 0));
    JoinWorker();
    g.cancel = false;
    EnableWindow(g.start, FALSE);
    EnableWindow(g.stop, TRUE);
    SetStatus(L"正在写入 0%");
    g.worker = std::thread(Work, disk, method);
    return 0;
  }
  if (msg == WM_CLOSE) return ConfirmProc(hwnd, WM_COMMAND, IDCANCEL, 0);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void AskToStart() {
  if (SendMessageW(g.combos[3], CB_GETCURSEL, 0, 0) == CB_ERR) {
    SetStatus(L"没有可写入的移动磁盘");
    return;
  }
  if (g.imagePath.empty() || GetFileAttributesW(g.imagePath.c_str()) == INVALID_FILE_ATTRIBUTES) {
    SetStatus(L"找不到镜像文件");
    return;
  }
  g.confirm =
      CreateWindowExW(WS_EX_DLGMODALFRAME, kConfirmClass, L"", WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                      CW_USEDEFAULT, 320, 150, g.window, nullptr, GetModuleHandleW(nullptr), nullptr);
  Make(L"Button", L"确定", BS_DEFPUSHBUTTON | WS_TABSTOP, 60, 70, 80, 26, IDOK, g.confirm);
  Make(L"Button", L"取消", BS_PUSHBUTTON | WS_TABSTOP, 170, 70, 80, 26, IDCANCEL, g.confirm);
  Make(L"Static", L"目标磁盘上的所有数据都将被清除，是否继续？", 0, 16, 20, 280, 40, -1, g.confirm);
  SetWindowTextW(g.confirm, kConfirmTitle);  // complete before it can be found
  ShowWindow(g.confirm, SW_SHOW);
  EnableWindow(g.window, FALSE);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kStart:
          AskToStart();
          return 0;
        case kStop:
          g.cancel = true;
          return 0;
        case kClose:
          PostMessageW(hwnd, WM_CLOSE, 0, 0);
          return 0;
        case kRefresh:
          FillDisks();
          return 0;
        case kBrowse: {
          wchar_t file[MAX_PATH] = {};
          OPENFILENAMEW ofn{};
          ofn.lStructSize = sizeof ofn;
          ofn.hwndOwner = hwnd;
          ofn.lpstrFile = file;
          ofn.nMaxFile = MAX_PATH;
          ofn.lpstrFilter = L"镜像文件 (*.iso;*.img)\0*.iso;*.img\0所有文件\0*.*\0";
          if (GetOpenFileNameW(&ofn)) {
            g.imagePath = file;
            SetWindowTextW(g.image, file);
          }
          return 0;
        }
        case kCheck: {
          const bool iso = IsIsoImage(std::filesystem::path(g.imagePath));
          SetStatus(iso ? L"ISO 镜像：将制作为可启动的 U 盘" : L"磁盘镜像：将原样写入");
          return 0;
        }
      }
      break;
    case kProgressMessage:
      SetStatus(L"正在写入 " + std::to_wstring(wp) + L"%");
      return 0;
    case kFinishedMessage:
      JoinWorker();
      // The status first, then the stop button: a watcher reads the text once the button goes.
      SetStatus(wp ? std::wstring(kDone) : L"写入失败：" + Widen(g.error));
      EnableWindow(g.stop, FALSE);
      EnableWindow(g.start, TRUE);
      return 0;
    case WM_CLOSE:
      JoinWorker();
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void Layout(HWND w) {
  const wchar_t* labels[] = {L"写入模式:", L"隐藏分区:", L"写入方式:", L"目标磁盘:"};
  for (int i = 0; i < 4; ++i) {
    Make(L"Static", labels[i], 0, 16, 20 + 34 * i, 80, 20, -1, w);
    g.combos[i] = Make(L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 100, 16 + 34 * i, 300, 200,
                       kModeCombo + i, w);
  }
  AddItems(g.combos[0], {L"USB-HDD", L"USB-ZIP", L"USB-FDD"}, 0);
  AddItems(g.combos[1], {L"无", L"隐藏"}, 0);
  AddItems(g.combos[2], {L"原样写入", L"原样写入并校验", L"仅复制文件", L"清空磁盘", L"启动盘 (UEFI+BIOS)"}, 4);
  Make(L"Static", L"镜像文件:", 0, 16, 156, 80, 20, -1, w);
  g.image = Make(L"Static", g.imagePath.c_str(), SS_PATHELLIPSIS, 100, 156, 300, 20, kImageText, w);
  const wchar_t* buttons[] = {L"浏览...", L"刷新", L"检查镜像", L"开始写入", L"停止", L"关闭"};
  for (int i = 0; i < 6; ++i) {
    HWND b = Make(L"Button", buttons[i], BS_PUSHBUTTON | WS_TABSTOP, 16 + 66 * i, 190, 60, 28, kBrowse + i, w);
    if (i == 3) g.start = b;
    if (i == 4) g.stop = b;
  }
  EnableWindow(g.stop, FALSE);
  g.status = Make(L"Static", L"就绪", 0, 16, 232, 384, 20, kStatus, w);
  FillDisks();
}

}  // namespace

int ToolMain(const std::vector<std::string>& argv) {
  const ToolArgs args = ParseToolArgs(argv);
  g.force = args.Has("force");
  if (!args.positional.empty()) g.imagePath = Widen(args.positional.back());
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  wc.lpfnWndProc = ConfirmProc;
  wc.lpszClassName = kConfirmClass;
  RegisterClassW(&wc);
  // The title comes last: whoever looks for the window by class and title finds it complete.
  g.window = CreateWindowExW(0, kClass, L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                             CW_USEDEFAULT, 430, 300, nullptr, nullptr, instance, nullptr);
  if (!g.window) {
    WriteErr(SystemErrorText("usbwriter: cannot open the window", GetLastError()) + "\n");
    return kExitFailed;
  }
  Layout(g.window);
  SetWindowTextW(g.window, kTitle);
  // Shown as its starter asked: a program that steers it starts it hidden.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  ShowWindow(g.window, (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(g.confirm ? g.confirm : g.window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  JoinWorker();
  return kExitOk;
}

}  // namespace brisane::disktools
