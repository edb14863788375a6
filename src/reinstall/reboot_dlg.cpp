#include "app/pages/reboot_dlg.h"

#include "app/brisane_app.h"
#include "app/hub_rules.h"
#include "app/main_window.h"
#include "backup/keep_data.h"
#include "catalogue/item_files.h"
#include "reinstall/app_boot.h"
#include "reinstall/instruction_file.h"
#include "text/stored_text.h"
#include "ui/message_box.h"
#include "util/ini_file.h"  // WritePeChoice

using brisane::reinstall::InstructionInputs;

CRebootDlg::CRebootDlg(CBrisaneApp& app) : CPageBase(brisane::app::kTemplateReboot, app) {
  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) { return OnPaint(); });
  OnMessage(kMsgStart, [this](WPARAM, LPARAM) { return LRESULT{StartRebootWorker() ? 1 : 0}; });
  OnMessage(kMsgWorkerReport, [this](WPARAM report, LPARAM) { return OnWorkerReport(report); });
}

CRebootDlg::~CRebootDlg() {
  m_workers.Shutdown();  // the worker writes into this page's controls
}

BOOL CRebootDlg::OnInitDialog() {
  m_animation.Create(m_hWnd, static_cast<UINT>(-1), RECT{370, 180, 450, 260}, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW);
  m_animation.Load(LW("busy.gif"), LW("busy_ok.png"), LW("busy_fail.png"));
  m_textStatus.Create(m_hWnd, kIdStatus, LW("正在准备系统安装环境…"), RECT{210, 300, 610, 320},
                      WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE);
  m_textStatus.SetTextColor(0x333333);
  m_textStatus.SetHasBackground(false);
  m_textStatus.SetPointFont(110, LW("Microsoft YaHei"));
  return TRUE;
}

LRESULT CRebootDlg::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  const RECT rc = ClientRect();
  HDC memory = ::CreateCompatibleDC(dc);
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, rc.right - rc.left, rc.bottom - rc.top);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::FillRect(memory, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::BitBlt(dc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

bool CRebootDlg::StartRebootWorker() {
  if (m_started.exchange(true)) return false;
  if (StartWorker([this] { RebootWorker(); })) return true;
  m_started = false;
  return false;
}

LRESULT CRebootDlg::OnWorkerReport(WPARAM report) {
  switch (report) {
    case kAnimationStart:
      m_animation.SetDisplay(0);
      m_animation.Start();
      break;
    case kAnimationStop:
      m_animation.Stop();
      m_animation.SetDisplay(1);
      break;
    case kBootNotRedirected:
      m_animation.Stop();
      m_animation.SetDisplay(2);
      ShowMessageBox(MB_ICONERROR, FALSE, brisane::reinstall::BootNotRedirectedText(), 0);
      break;
    default:
      break;
  }
  return 0;
}

void CRebootDlg::RebootWorker() {
  CBrisaneApp& app = m_app;
  Post(kMsgWorkerReport, kAnimationStart);
  m_textStatus.SetText(LW("正在准备系统安装环境，请稍候…"));
  const bool peKnown = app.m_nPeIndex >= 0 && static_cast<std::size_t>(app.m_nPeIndex) < app.m_arrPe.size();
  if (peKnown) {
    const COnlinefileinfo& pe = app.m_arrPe[static_cast<std::size_t>(app.m_nPeIndex)];
    WritePeChoice(app.m_strDownloadDir, app.m_strSettingsName, app.m_strSettingsKey, pe.fileName);
  }
  if (m_workers.StopRequested()) return;
  // The data-keeping step copies the ticked personal data before the boot is touched.
  KeepDataHooks hooks;
  hooks.status = [this](const std::wstring& text) { m_textStatus.SetText(text); };
  hooks.stopRequested = [this] { return m_workers.StopRequested(); };
  hooks.ask = [](UINT type, const std::wstring& text) { return ShowMessageBox(type, FALSE, text.c_str(), 0); };
  if (!RunKeepDataStep(app, hooks)) {
    m_textStatus.SetText(LW("已停止，电脑不会重启"));
    Post(kMsgWorkerReport, kAnimationStop);
    return;
  }
  if (!peKnown ||
      !brisane::reinstall::RedirectNextBoot(app, brisane::catalogue::ItemPath(app.m_arrPe[static_cast<std::size_t>(app.m_nPeIndex)]))) {
    m_textStatus.SetText(LW("无法引导到系统安装环境，电脑不会重启"));
    Post(kMsgWorkerReport, kBootNotRedirected);
    return;
  }
  if (!app.m_bDirectDownload) {
    m_textStatus.SetText(LW("正在写入系统安装信息…"));
    WriteInstructions();
  }
  m_textStatus.SetText(LW("准备完成，正在重启电脑…"));
  Post(kMsgWorkerReport, kAnimationStop);
  if (m_workers.StopRequested()) return;
  ::SendMessageW(::GetParent(m_hWnd), kMsgRestartNow, 0, 0);
}

void CRebootDlg::WriteInstructions() {
  CBrisaneApp& app = m_app;
  brisane::reinstall::WriteReinstallMarker(app.m_strSysDrive);
  if (app.m_nSelOs < 0 || static_cast<std::size_t>(app.m_nSelOs) >= app.m_arrOs.size()) return;
  const COnlinefileinfo& os = app.m_arrOs[static_cast<std::size_t>(app.m_nSelOs)];
  InstructionInputs inputs;
  inputs.osSelectOption = app.m_nOsSelectOption;
  inputs.flags = app.m_reinstallOptions.flags;
  inputs.imageFileName = os.fileName;
  inputs.imageOption = os.intOption1;
  brisane::reinstall::WriteReinstallInstructions(
      app.m_strDownloadDir + brisane::reinstall::InstructionSeparator() + app.m_strInstructionName, inputs,
      app.m_strIniPassword);
}

void StartRebootPage(HWND mainWindow) {
  for (HWND child = ::GetWindow(mainWindow, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (dynamic_cast<CRebootDlg*>(brisane::fw::Window::FromHandle(child))) {
      ::PostMessageW(child, CRebootDlg::kMsgStart, 0, 0);
      return;
    }
  }
}
