#include "reinstall/reboot_dlg.h"

#include <optional>
#include <vector>

#include "backup/keep_data.h"
#include "catalogue/item_files.h"
#include "pages/hub_messages.h"
#include "reinstall/app_boot.h"
#include "reinstall/app_protection.h"
#include "reinstall/boot_redirection.h"
#include "reinstall/instruction_file.h"
#include "state/app_state.h"
#include "text/stored_text.h"
#include "ui/message_box.h"
#include "util/ini_file.h"  // WritePeChoice, CanProtect

namespace {

const RECT kStatusRect{210, 300, 610, 320};
const RECT kFailureRect{100, 290, 720, 360};  // room for a failure in two or three lines

// The first value of the job the installer environment would read wrongly (it reads them
// through the code page), or none.
std::optional<std::wstring> UnprotectableValue(const std::wstring& peFileName, const std::wstring& iniPassword,
                                               const brisane::reinstall::InstructionInputs* instructions) {
  std::vector<std::wstring> values{peFileName, iniPassword};
  if (instructions) {
    for (const auto& entry : brisane::reinstall::ReinstallInstructionEntries(*instructions))
      values.push_back(entry.value);
  }
  for (const std::wstring& value : values)
    if (!CanProtect(value)) return value;
  return std::nullopt;
}

}  // namespace

CRebootDlg::CRebootDlg(CBrisaneApp& app) : CPageBase(brisane::pages::kTemplateReboot, app) {
  // The page base paints the grey of every page: the busy pictures are drawn on that grey too.
  OnMessage(kMsgStart, [this](WPARAM, LPARAM) { return LRESULT{StartRebootWorker() ? 1 : 0}; });
  OnMessage(kMsgWorkerReport, [this](WPARAM report, LPARAM) { return OnWorkerReport(report); });
  OnCommand(kIdRetry, [this] { Retry(); });
  OnCommand(kIdBack, [this] { Back(); });
}

CRebootDlg::~CRebootDlg() {
  m_workers.Shutdown();  // the worker writes into this page's controls
}

BOOL CRebootDlg::OnInitDialog() {
  m_animation.Create(m_hWnd, kIdAnimation, RECT{370, 180, 450, 260}, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW);
  m_animation.Load(LW("busy.gif"), LW("busy_ok.png"), LW("busy_fail.png"));
  m_textStatus.Create(m_hWnd, kIdStatus, LW("正在准备系统安装环境…"), kStatusRect,
                      WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE);
  m_textStatus.SetTextColor(0x333333);
  m_textStatus.SetHasBackground(false);
  m_textStatus.SetPointFont(110, LW("Microsoft YaHei"));
  m_btnRetry.Create(m_hWnd, kIdRetry, LW("重试"), RECT{295, 380, 405, 416}, WS_CHILD);
  m_btnBack.Create(m_hWnd, kIdBack, LW("返回"), RECT{415, 380, 525, 416}, WS_CHILD);
  for (brisane::ui::CColorButton* b : {&m_btnRetry, &m_btnBack}) b->SetPointFont(110, LW("Microsoft YaHei"), false);
  return TRUE;
}

CRebootDlg::Job CRebootDlg::TakeJob() const {
  const CBrisaneApp& app = m_app;
  Job job;
  job.peKnown = app.m_nPeIndex >= 0 && static_cast<std::size_t>(app.m_nPeIndex) < app.m_arrPe.size();
  if (job.peKnown) job.pe = app.m_arrPe[static_cast<std::size_t>(app.m_nPeIndex)];
  job.writeInstructions = !app.m_bDirectDownload;
  job.imageKnown = app.m_nSelOs >= 0 && static_cast<std::size_t>(app.m_nSelOs) < app.m_arrOs.size();
  if (job.imageKnown) {
    const COnlinefileinfo& os = app.m_arrOs[static_cast<std::size_t>(app.m_nSelOs)];
    job.inputs.osSelectOption = app.m_nOsSelectOption;
    job.inputs.flags = app.m_reinstallOptions.flags;
    job.inputs.imageFileName = os.fileName;
    job.inputs.imageOption = os.intOption1;
  }
  return job;
}

bool CRebootDlg::StartRebootWorker() {
  if (m_started.exchange(true)) return false;
  m_job = TakeJob();
  ShowFailureView(false);
  if (StartWorker([this] { RebootWorker(); })) return true;
  m_started = false;
  return false;
}

bool CRebootDlg::FailureShown() const {
  return ::IsWindowVisible(m_btnRetry.Hwnd()) != FALSE;
}

void CRebootDlg::ShowFailureView(bool show) {
  const RECT& rc = show ? kFailureRect : kStatusRect;
  LONG_PTR style = ::GetWindowLongPtrW(m_textStatus.Hwnd(), GWL_STYLE);
  style = show ? style & ~static_cast<LONG_PTR>(SS_CENTERIMAGE) : style | SS_CENTERIMAGE;
  ::SetWindowLongPtrW(m_textStatus.Hwnd(), GWL_STYLE, style);
  ::SetWindowPos(m_textStatus.Hwnd(), nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(m_btnRetry.Hwnd(), show ? SW_SHOW : SW_HIDE);
  ::ShowWindow(m_btnBack.Hwnd(), show ? SW_SHOW : SW_HIDE);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);  // the status line has no background of its own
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
    case kFailed:
      m_workers.StopAndJoin();
      m_animation.Stop();
      m_animation.SetDisplay(2);
      m_textStatus.SetText(m_strFailure);
      ShowFailureView(true);
      m_started = false;
      // The home button leads to the home page again, not back to this failure.
      ::SendMessageW(::GetParent(m_hWnd), kMsgChainFailed, 0, 0);
      Ask(MB_ICONERROR, m_strFailure);
      break;
    default:
      break;
  }
  return 0;
}

void CRebootDlg::Retry() {
  if (m_started.load()) return;
  StepChain(0);  // the chain stands here again
  StartRebootWorker();
}

void CRebootDlg::Back() {
  if (m_started.load()) return;
  ShowFailureView(false);
  m_animation.SetDisplay(0);
  m_textStatus.SetText(LW("正在准备系统安装环境…"));
  StepChain(-2);
}

void CRebootDlg::Fail(const std::wstring& what) {
  m_strFailure = what;
  Post(kMsgWorkerReport, kFailed);
}

std::wstring CRebootDlg::InstructionPath() const {
  return m_app.m_strDownloadDir + brisane::reinstall::InstructionSeparator() + m_app.m_strInstructionName;
}

void CRebootDlg::RebootWorker() {
  CBrisaneApp& app = m_app;
  const Job& job = m_job;
  Post(kMsgWorkerReport, kAnimationStart);
  m_textStatus.SetText(LW("正在准备系统安装环境，请稍候…"));
  if (!job.peKnown) {
    Fail(LW("没有选定安装环境，电脑不会重启。请返回重新选择。"));
    return;
  }
  // Refused before anything is written or redirected.
  if (const auto unfit = UnprotectableValue(job.pe.fileName, app.m_strIniPassword,
                                            job.writeInstructions && job.imageKnown ? &job.inputs : nullptr)) {
    Fail(UnprotectableText(*unfit, false) + LW("\n电脑不会重启。"));
    return;
  }
  // An encrypted volume the restart or the new system cannot do with is asked about before
  // anything is done (the new system comes only with the instructions for an image).
  const std::vector<brisane::reinstall::Suspension> suspensions =
      brisane::reinstall::PendingSuspensions(app, false, job.writeInstructions && job.imageKnown);
  if (!suspensions.empty() &&
      Ask(MB_YESNO | MB_ICONWARNING, brisane::reinstall::SuspensionQuestionFor(app, suspensions)) != IDYES) {
    Fail(brisane::reinstall::SuspensionDeclinedText(suspensions));
    return;
  }
  WritePeChoice(app.m_strDownloadDir, app.m_strSettingsName, app.m_strSettingsKey, job.pe.fileName);
  if (m_workers.StopRequested()) return;
  // The data-keeping step copies the ticked personal data before the boot is touched.
  KeepDataHooks hooks;
  hooks.status = [this](const std::wstring& text) { m_textStatus.SetText(text); };
  hooks.stopRequested = [this] { return m_workers.StopRequested(); };
  hooks.ask = [this](UINT type, const std::wstring& text) { return Ask(type, text); };
  if (!RunKeepDataStep(app, hooks)) {
    if (!m_workers.StopRequested()) Fail(LW("资料保留已停止，电脑不会重启。"));
    return;
  }
  // The instructions come first: when they cannot be written, the boot is never touched.
  std::wstring failure;
  if (job.writeInstructions) {
    m_textStatus.SetText(LW("正在写入系统安装信息…"));
    if (!WriteInstructions(job, failure)) {
      Fail(failure + LW("\n电脑不会重启。"));
      return;
    }
  }
  if (m_workers.StopRequested()) {
    if (job.writeInstructions) brisane::reinstall::RemoveReinstallFiles(InstructionPath(), app.m_strSysDrive);
    return;
  }
  if (!suspensions.empty()) {
    m_textStatus.SetText(LW("正在暂停 BitLocker 保护…"));
    if (!brisane::reinstall::SuspendForRestart(app, suspensions, &failure)) {
      if (job.writeInstructions) brisane::reinstall::RemoveReinstallFiles(InstructionPath(), app.m_strSysDrive);
      Fail(failure);
      return;
    }
  }
  m_textStatus.SetText(LW("正在核对安装环境并设置启动项…"));
  brisane::reinstall::ReinstallBootResult made;
  if (!brisane::reinstall::RedirectNextBoot(app, job.pe, &made, &failure)) {
    brisane::reinstall::ResumeSuspensions(app);
    if (job.writeInstructions) brisane::reinstall::RemoveReinstallFiles(InstructionPath(), app.m_strSysDrive);
    Fail(failure);
    return;
  }
  const auto takeBack = [&] {
    brisane::reinstall::TakeBackNextBoot(app, made);
    brisane::reinstall::ResumeSuspensions(app);
    if (job.writeInstructions) brisane::reinstall::RemoveReinstallFiles(InstructionPath(), app.m_strSysDrive);
  };
  // Stopped (the window closes) between the redirection and the restart: the machine as before.
  if (m_workers.StopRequested()) {
    takeBack();
    return;
  }
  m_textStatus.SetText(LW("准备完成，正在重启电脑…"));
  Post(kMsgWorkerReport, kAnimationStop);
  // The main window refuses while it asks whether to quit or is closing: nothing may stay redirected.
  if (::SendMessageW(::GetParent(m_hWnd), kMsgRestartNow, 0, 0) != 0) return;
  takeBack();
  if (!m_workers.StopRequested())
    Fail(LW("电脑没有重启：重启时程序正在询问是否退出。启动项和安装信息已撤回，电脑保持原样；要继续安装请点“重试”。"));
}

bool CRebootDlg::WriteInstructions(const Job& job, std::wstring& failure) {
  CBrisaneApp& app = m_app;
  if (!brisane::reinstall::WriteReinstallMarker(app.m_strSysDrive, &failure)) return false;
  if (!job.imageKnown) return true;
  if (brisane::reinstall::WriteReinstallInstructions(InstructionPath(), job.inputs, app.m_strIniPassword, &failure))
    return true;
  brisane::reinstall::RemoveReinstallFiles(std::wstring(), app.m_strSysDrive);  // the marker alone
  return false;
}

void StartRebootPage(HWND mainWindow) {
  for (HWND child = ::GetWindow(mainWindow, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (dynamic_cast<CRebootDlg*>(brisane::fw::Window::FromHandle(child))) {
      ::PostMessageW(child, CRebootDlg::kMsgStart, 0, 0);
      return;
    }
  }
}
