/*
 * Runs the system image page: the user picks a backup target or an image to restore, and Start
 * takes a job through stages that move between worker threads and the window thread by posted
 * messages. AcquisitionWorker checks the local copy of the job's installer-environment package and
 * posts kCheckedMessage; OnChecked then either goes straight on or starts the fetch runner, whose
 * steps come back as kFetchMessage. PreparationWorker writes the marker, companion and instruction
 * files, suspends BitLocker where the user agreed, redirects the next start-up and posts
 * kPreparedMessage. OnPrepared asks to restart and undoes everything through TakeBack when that
 * does not happen. m_nBusy, set by ShowView, locks every choice while a job runs, and m_cancelled,
 * set by CancelWork, stops the later stages.
 */
#include "backup/ghost_dlg.h"

#include <commdlg.h>

#include <vector>

#include "backup/data_copy.h"
#include "catalogue/fetch_failure_text.h"
#include "catalogue/item_files.h"
#include "framework/handles.h"
#include "framework/system_error.h"
#include "pages/hub_messages.h"
#include "pages/page_controls.h"
#include "reinstall/app_boot.h"
#include "reinstall/app_protection.h"
#include "reinstall/boot_redirection.h"
#include "state/app_state.h"
#include "text/stored_text.h"
#include "ui/message_box.h"
#include "util/file_helpers.h"
#include "util/ini_file.h"

using namespace brisane::backup;
using brisane::catalogue::PackageFetcher;

namespace {

// "名称 (*.EXT)\0*.EXT\0\0" for the file dialogs.
std::wstring FilterFor(const std::wstring& caption, const std::wstring& patterns) {
  // Each added L'\0' stays in the std::wstring as an embedded NUL: display text, NUL, pattern,
  // NUL, then one more NUL that ends the list of filters the dialog reads.
  std::wstring filter = caption + LW(" (") + patterns + LW(")");
  filter += L'\0';
  filter += patterns;
  filter += L'\0';
  filter += L'\0';
  return filter;
}

std::wstring FileDialog(HWND owner, bool save, const std::wstring& folder, const std::wstring& name, int format) {
  // 32768 characters leaves room for extended-length paths. A default name is copied in with its
  // last slot kept free for the terminating NUL, and a longer name is cut short.
  std::vector<wchar_t> path(32768, L'\0');
  if (!name.empty()) name.copy(path.data(), path.size() - 1);
  // The save dialog lists only the current format's extension; the open dialog accepts both
  // formats in one pattern joined by ';'.
  const std::wstring filter = save ? FilterFor(LW("系统镜像"), L"*" + ImageExtension(format))
                                   : FilterFor(LW("系统镜像"), L"*" + ImageExtension(kImageFormatFirst) + L";*" +
                                                                   ImageExtension(kImageFormatSecond));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = save ? LW("选择系统镜像的保存位置") : LW("选择要还原的系统镜像");
  // OFN_NOCHANGEDIR keeps the process's current directory unchanged; only the open dialog requires
  // the file to exist.
  dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | (save ? 0 : OFN_FILEMUSTEXIST);
  const BOOL chosen = save ? ::GetSaveFileNameW(&dialog) : ::GetOpenFileNameW(&dialog);
  // A cancel or a dialog error gives an empty string, which both callers take as no choice.
  return chosen ? std::wstring(path.data()) : std::wstring();
}

// Creates (or empties) a file; the system's error text on failure.
bool MakeEmptyFile(const std::wstring& path, std::wstring& error) {
  // CREATE_ALWAYS empties a file that is already there; the error text is prefixed with the path,
  // so the user sees which file failed.
  brisane::fw::UniqueFile file(::CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) error = path + LW("：") + brisane::fw::SystemErrorText(::GetLastError());
  return static_cast<bool>(file);
}

}  // namespace

// Only connects command ids and messages to their handlers; the controls are made later, in
// OnInitDialog.
CGhostDlg::CGhostDlg(CBrisaneApp& app) : CPageBase(brisane::pages::kTemplateImage, app) {
  OnCommand(kIdStartBackup, [this] { Start(ImageOperation::kBackup); });
  OnCommand(kIdStartRestore, [this] { Start(ImageOperation::kRestore); });
  OnCommand(kIdChooseTarget, [this] { ChooseTarget(); });
  OnCommand(kIdChooseImage, [this] { ChooseImage(); });
  OnCommand(kIdFormatFirst, [this] { OnFormat(kImageFormatFirst); });
  OnCommand(kIdFormatSecond, [this] { OnFormat(kImageFormatSecond); });
  // The three environment buttons have consecutive ids starting at kIdVariant, and each lambda
  // captures its own index.
  for (int variant = 0; variant < 3; ++variant)
    OnCommand(kIdVariant + variant, [this, variant] { OnVariant(variant); });
  // The two finish buttons only set m_restartWhenDone, which is read when the instruction file is
  // written.
  OnCommand(kIdRestartWhenDone, [this] { m_restartWhenDone = true; });
  OnCommand(kIdShutDownWhenDone, [this] { m_restartWhenDone = false; });
  OnMessage(kCheckedMessage, [this](WPARAM mustFetch, LPARAM) {
    OnChecked(mustFetch != 0);
    return LRESULT{0};
  });
  OnMessage(kFetchMessage, [this](WPARAM event, LPARAM code) {
    // Only while a fetch is running does the runner get the message and its step reach
    // OnFetchStep; after a cancel the message is ignored.
    if (m_nRunning) OnFetchStep(m_fetch.OnFetchMessage(event, code));
    return LRESULT{0};
  });
  OnMessage(kFetchNoticeMessage, [this](WPARAM, LPARAM) {
    OnFetchNotices();
    return LRESULT{0};
  });
  OnMessage(kPreparedMessage, [this](WPARAM ready, LPARAM) {
    OnPrepared(ready != 0);
    return LRESULT{0};
  });
  OnMessage(kTakenBackMessage, [this](WPARAM, LPARAM) {
    OnTakenBack();
    return LRESULT{0};
  });
  OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
    if (id == kCheckTimer) OnCheckTimer();
    return LRESULT{0};
  });
}

CGhostDlg::~CGhostDlg() {
  // The fetch and the local check are told to cancel before the workers are shut down.
  m_fetch.Cancel();
  m_checkProgress.cancel = true;
  m_workers.Shutdown();
  // Prepared, but the window went away before the restart was confirmed: the next start-up
  // must not go into a backup or restore nobody is told of.
  if (m_bootRedirected) TakeBack();
}

BOOL CGhostDlg::OnInitDialog() {
  CreateControls();
  // Attaching the runner to this window is what routes its kFetchMessage and notice messages here.
  m_fetch.Attach(m_hWnd);
  ShowView(kIdleView);
  return TRUE;
}

void CGhostDlg::CreateControls() {
  CreatePageGroup(m_hWnd, m_groupBackup, LW("备份系统"), {30, 10, 770, 160});
  CreatePageGroup(m_hWnd, m_groupRestore, LW("还原系统"), {30, 170, 770, 290});
  CreatePageGroup(m_hWnd, m_groupSettings, LW("选项"), {30, 300, 770, 400});

  CreatePageLabel(m_hWnd, m_labels[0], static_cast<UINT>(-1), LW("镜像保存到："), {55, 40, 150, 68});
  CreatePathEdit(m_hWnd, m_editTarget, kIdTarget, {150, 40, 600, 68});
  CreatePageButton(m_hWnd, m_btnChooseTarget, kIdChooseTarget, LW("…"), BS_PUSHBUTTON, {608, 37, 643, 72},
                   LW("btn_browse_small"));
  const wchar_t* const formats[2] = {LW("GHO 格式"), LW("WIM 格式")};
  for (int i = 0; i < 2; ++i) {
    // Each button sits 120 pixels right of the one before; WS_GROUP on the first starts a new
    // group, so auto-radio checking stays within these two.
    m_radioFormat[i].Create(m_hWnd, kIdFormatFirst + i, formats[i], {150 + i * 120, 90, 260 + i * 120, 114},
                            WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0));
    m_radioFormat[i].SetBackgroundColor(kPageColour);
  }
  // Matches the default m_nFormat.
  SetChecked(kIdFormatFirst, true);
  CreatePageButton(m_hWnd, m_btnBackup, kIdStartBackup, LW("开始备份"), BS_PUSHBUTTON, {590, 95, 740, 140},
                   LW("btn_backup"));

  CreatePageLabel(m_hWnd, m_labels[1], static_cast<UINT>(-1), LW("镜像文件："), {55, 200, 150, 228});
  CreatePathEdit(m_hWnd, m_editImage, kIdImage, {150, 200, 600, 228});
  CreatePageButton(m_hWnd, m_btnChooseImage, kIdChooseImage, LW("…"), BS_PUSHBUTTON, {608, 197, 643, 232},
                   LW("btn_browse_small"));
  CreatePageButton(m_hWnd, m_btnRestore, kIdStartRestore, LW("开始还原"), BS_PUSHBUTTON, {590, 237, 740, 282},
                   LW("btn_restore"));

  CreatePageLabel(m_hWnd, m_labels[2], static_cast<UINT>(-1), LW("启动环境："), {55, 325, 150, 349});
  const wchar_t* const variants[3] = {LW("Win7 内核"), LW("Win8 内核"), LW("Win10 内核")};
  for (int i = 0; i < 3; ++i) {
    m_radioVariant[i].Create(m_hWnd, kIdVariant + i, variants[i], {150 + i * 120, 325, 260 + i * 120, 349},
                             WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0));
    m_radioVariant[i].SetBackgroundColor(kPageColour);
    // Tips stored by SetPeRadioTip before the page existed are put on the buttons here.
    m_radioVariant[i].SetDisabledTip(m_variantTips[i]);
  }
  // The environment shown starts as the application's current choice.
  SetPeChoice(m_app.m_nPeIndex);
  CreatePageLabel(m_hWnd, m_labels[3], static_cast<UINT>(-1), LW("完成以后："), {55, 360, 150, 384});
  const wchar_t* const finishes[2] = {LW("重启电脑"), LW("关闭电脑")};
  for (int i = 0; i < 2; ++i) {
    m_radioFinish[i].Create(m_hWnd, kIdRestartWhenDone + i, finishes[i], {150 + i * 120, 360, 260 + i * 120, 384},
                            WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0));
    m_radioFinish[i].SetBackgroundColor(kPageColour);
  }
  // Matches the default of m_restartWhenDone.
  SetChecked(kIdRestartWhenDone, true);

  m_animation.Create(m_hWnd, 10710, {60, 405, 100, 445});  // its own id: the plain labels all have -1
  m_animation.Load(LW("busy.gif"));
  CreatePageLabel(m_hWnd, m_textStatus, kIdStatus, {}, {110, 410, 770, 440});
}

// --- choices ---

void CGhostDlg::RefreshDefaultTarget() {
  // Tries the image folder under the download folder, creating it when missing; if it still does
  // not exist, the download folder itself is used.
  std::wstring folder = JoinPath(m_app.m_strDownloadDir, ImageFolderName());
  if (!IsFolder(folder)) MakeFolderTree(folder);
  if (!IsFolder(folder)) folder = m_app.m_strDownloadDir;
  SetTargetText(DefaultImageTarget(folder, ImageNameTag(), m_app.m_strOsShortName, m_app.m_bWow64 != FALSE, m_nFormat));
}

std::wstring CGhostDlg::ImageNameTag() const {
  // The installer environment reads the image's path through the code page: a default name
  // it could not find would be refused at once.
  return CanProtect(m_app.m_strImageNameTag) ? m_app.m_strImageNameTag : std::wstring(LW("SystemBackup"));
}

void CGhostDlg::SetTargetText(const std::wstring& target) {
  m_strTarget = target;
  ShowPath(m_editTarget, m_targetColoured, target);
}

void CGhostDlg::OnFormat(int format) {
  // Clicking the format that is already selected does nothing. The target's extension is changed
  // before m_nFormat, because SwitchImageFormat needs both the old and the new format; an empty
  // target stays empty.
  if (format == m_nFormat) return;
  if (!m_strTarget.empty()) SetTargetText(SwitchImageFormat(m_strTarget, m_nFormat, format));
  m_nFormat = format;
}

void CGhostDlg::ChooseTarget() {
  // An empty folder makes FileDialog pass no initial directory.
  const std::wstring folder =
      m_app.m_nDownloadPlace == 3 ? std::wstring() : JoinPath(m_app.m_strDownloadDir, ImageFolderName());
  const std::wstring name =
      DefaultImageName(ImageNameTag(), m_app.m_strOsShortName, m_app.m_bWow64 != FALSE, m_nFormat);
  const std::wstring path =
      m_chooseFile ? m_chooseFile(true, folder, name) : FileDialog(m_hWnd, true, folder, name, m_nFormat);
  if (path.empty()) return;
  // A rejected path leaves the earlier target as it was.
  if (IsOnSystemDrive(path, m_app.m_strSysDrive)) {
    Ask(MB_ICONERROR,
        std::wstring(LW("系统镜像不能保存在系统盘（")) + m_app.m_strSysDrive + LW("）上，请选择其他分区。"));
    return;
  }
  // The chosen name is given the extension of the selected format.
  SetTargetText(WithImageExtension(path, m_nFormat));
}

void CGhostDlg::ChooseImage() {
  const std::wstring folder = JoinPath(m_app.m_strDownloadDir, ImageFolderName());
  const std::wstring path =
      m_chooseFile ? m_chooseFile(false, folder, {}) : FileDialog(m_hWnd, false, folder, {}, m_nFormat);
  if (path.empty()) return;
  if (IsOnSystemDrive(path, m_app.m_strSysDrive)) {
    Ask(MB_ICONERROR,
        std::wstring(LW("要还原的镜像不能位于系统盘（")) + m_app.m_strSysDrive + LW("）上，请先把它移到其他分区。"));
    return;
  }
  // Unlike the target, the restore image is stored exactly as chosen, with no extension change.
  m_strRestoreImage = path;
  ShowPath(m_editImage, m_imageColoured, path);
}

void CGhostDlg::OnVariant(int variant) {
  // The auto-radio button has already moved the check, so during a job it is moved back to
  // m_nVariant.
  if (IsWorking()) {
    // The running job keeps the environment it started with.
    SetChecked(kIdVariant + variant, false);
    SetChecked(kIdVariant + m_nVariant, true);
    return;
  }
  if (variant == m_nVariant) return;
  m_nVariant = variant;
  ::SendMessageW(::GetParent(m_hWnd), kMsgEnvironmentChoice, TemplateId(), variant);
}

void CGhostDlg::SetPeChoice(int choice) {
  // Choices outside 0 to 2 are ignored, as they are in the next two methods.
  if (choice < 0 || choice > 2) return;
  if (IsWorking()) {
    // -1 means nothing is pending; ShowView applies a pending choice when the page goes back to
    // idle.
    m_nPendingChoice = choice;  // shown once the job is over
    return;
  }
  m_nVariant = choice;
  for (int i = 0; i < 3; ++i) SetChecked(kIdVariant + i, i == choice);
}

void CGhostDlg::EnablePeRadio(int choice, bool enable) {
  if (choice < 0 || choice > 2) return;
  // The allowed flag is kept so ShowView can set the right state after a job; the button is
  // enabled only while the page is idle.
  m_variantAllowed[choice] = enable;
  EnableControl(kIdVariant + choice, enable && !IsWorking());
}

void CGhostDlg::SetPeRadioTip(int choice, const std::wstring& why) {
  if (choice < 0 || choice > 2) return;
  m_variantTips[choice] = why;  // kept for the button when the page is made later
  // Before CreateControls has made the button, the tip is only stored.
  if (m_radioVariant[choice].Hwnd()) m_radioVariant[choice].SetDisabledTip(why);
}

COnlinefileinfo* CGhostDlg::Environment() const {
  // During a job the index captured in Start is used, so a change on the page meanwhile does not
  // change the package; an index outside m_arrPe gives null.
  const int index = IsWorking() ? m_nJobEnvironment : m_app.m_nPeIndex;
  return index >= 0 && static_cast<size_t>(index) < m_app.m_arrPe.size() ? &m_app.m_arrPe[index] : nullptr;
}

std::wstring CGhostDlg::InstructionPath() const {
  return JoinPath(m_app.m_strDownloadDir, m_app.m_strInstructionName);
}

// --- the run ---

void CGhostDlg::Start(ImageOperation operation) {
  // A second start while a job runs is ignored.
  if (IsWorking()) return;
  if (operation == ImageOperation::kRestore && m_strRestoreImage.empty()) {
    Ask(MB_ICONERROR, LW("请先选择要还原的系统镜像文件。"));
    return;
  }
  const std::wstring& file = operation == ImageOperation::kRestore ? m_strRestoreImage : m_strTarget;
  // The default target too may lie on the system drive (no other partition had room).
  if (file.empty() || IsOnSystemDrive(file, m_app.m_strSysDrive)) {
    Ask(MB_ICONERROR,
        std::wstring(LW("系统镜像不能位于系统盘（")) + m_app.m_strSysDrive + LW("）上，请选择其他分区。"));
    return;
  }
  // The installer environment reads the path through the code page: it must come through whole.
  if (!CanProtect(file)) {
    Ask(MB_ICONERROR, UnprotectableText(file, true));
    return;
  }
  if (!Environment()) {
    Ask(MB_ICONERROR, LW("没有可用的启动环境。"));
    return;
  }
  // The environment reads the system partition it backs up, boots from the download folder's
  // volume, and a restored system has none of the old one's keys: an encrypted volume with
  // protection on among these needs the user's yes to suspend it.
  std::vector<brisane::reinstall::Suspension> suspensions = brisane::reinstall::PendingSuspensions(
      m_app, operation == ImageOperation::kBackup, operation == ImageOperation::kRestore);
  // When the user does not answer yes, the reason is shown and nothing is started.
  if (!suspensions.empty() &&
      Ask(MB_YESNO | MB_ICONWARNING, brisane::reinstall::SuspensionQuestionFor(m_app, suspensions)) != IDYES) {
    Ask(MB_ICONERROR, brisane::reinstall::SuspensionDeclinedText(suspensions));
    return;
  }
  // Kept only once agreed; PreparationWorker reads it later.
  m_suspensions = std::move(suspensions);
  m_operation = operation;
  m_nJobEnvironment = m_app.m_nPeIndex;
  // Clears a cancel left over from an earlier job.
  m_cancelled = false;
  // The view goes busy before the worker starts, so IsWorking is already true while it runs.
  ShowView(kBusyView);
  // If no worker can be started, the system's text for the last error is shown and the page goes
  // back to idle.
  if (!StartWorker([this] { AcquisitionWorker(); }))
    BackToIdle(brisane::fw::SystemErrorText(::GetLastError()), MB_ICONERROR);
}

void CGhostDlg::AcquisitionWorker() {
  SetStatus(LW("正在检查启动环境……"));
  COnlinefileinfo& environment = *Environment();
  bool mustFetch = false;
  // Only packages in state 0 or 1 are checked locally; any other state leaves mustFetch false, and
  // the job goes straight on to preparation.
  if (environment.state == 0 || environment.state == 1) {
    // Set before m_nCheckRunning, so the timer has the name as soon as it shows the check.
    m_strCheckedName = environment.title;  // the status line speaks of it by its title
    m_checkProgress.cancel = false;
    // While this is 1, OnCheckTimer reports progress from m_checkProgress.
    m_nCheckRunning = 1;
    mustFetch = brisane::catalogue::FindValidCopy(environment, &m_checkProgress);
    m_nCheckRunning = 0;
  }
  // A stop (the window closing) ends the worker without telling the page.
  if (m_workers.StopRequested()) return;
  Post(kCheckedMessage, mustFetch ? 1 : 0);
}

void CGhostDlg::OnChecked(bool mustFetch) {
  // Joins the check worker on the window thread before the job goes on.
  m_workers.StopAndJoin();                  // the check is over
  // A cancel or a return to idle while the check ran ends the job here.
  if (!IsWorking() || m_cancelled) return;  // cancelled meanwhile
  // From now on kFetchMessage reaches OnFetchStep.
  m_nRunning = 1;
  if (!mustFetch) {
    // Nothing to fetch: the same path a finished fetch takes.
    OnFetchStep(PackageFetcher::Step::kAllDone);
    return;
  }
  m_app.EnsureDownloadEngine();
  // The fetch list holds only the job's environment package.
  m_fetch.Start({Environment()}, m_app.m_pDownWrapper.get(), m_app.m_arrLinks, m_app.m_strDownloadDir,
                m_app.m_nMaxRetry);
}

void CGhostDlg::OnFetchStep(PackageFetcher::Step step) {
  switch (step) {
    case PackageFetcher::Step::kAllDone:
      m_nRunning = 0;
      // After a cancel the running flag is still cleared, but preparation does not start.
      if (m_cancelled) break;
      SetStatus(LW("启动环境已就绪。"));
      StartPreparation();
      break;
    case PackageFetcher::Step::kEngineUnavailable:
      m_nRunning = 0;
      BackToIdle(brisane::catalogue::FetchFailureText(nullptr, brisane::catalogue::kFetchCodeEngineUnavailable),
                 MB_ICONERROR);
      break;
    case PackageFetcher::Step::kRequiredFailed:
      m_nRunning = 0;
      // The failed item, its code and the shortfall from the runner go into the user's message.
      BackToIdle(brisane::catalogue::FetchFailureText(m_fetch.Fetcher().FailedItem(), m_fetch.Fetcher().FailedCode(),
                                                      m_fetch.Shortfall()),
                 MB_ICONERROR);
      break;
    // Other steps are intermediate; the fetch goes on and its messages keep coming.
    default:
      break;
  }
}

void CGhostDlg::OnFetchNotices() {
  for (const brisane::catalogue::FetchNotice& notice : m_fetch.TakeNotices()) {
    // A notice without an item is shown with an empty name.
    const std::wstring name = notice.item ? notice.item->title : std::wstring();
    if (notice.kind == brisane::catalogue::FetchNotice::kProgress) {
      SetStatus(std::wstring(LW("正在下载 ")) + name + LW("：") + std::to_wstring(notice.progress.percent) + L"%");
    } else if (notice.kind == brisane::catalogue::FetchNotice::kTaskComplete) {
      SetStatus(name + LW(" 下载完成，正在校验……"));
    }
  }
}

// Runs each second while busy; the local check takes precedence over the fetcher's own check.
void CGhostDlg::OnCheckTimer() {
  const DigestProgress* progress = nullptr;
  std::wstring name;
  if (m_nCheckRunning) {
    progress = &m_checkProgress;
    name = m_strCheckedName;
  } else if (m_fetch.Checking()) {
    progress = &m_fetch.Calculator();
    if (const COnlinefileinfo* item = m_fetch.Fetcher().CurrentItem()) name = item->title;
  }
  if (progress == nullptr) return;
  const std::uint64_t total = progress->total.load(), done = progress->done.load();
  // Example: done 300 of total 1200 gives 25%; a total of 0 shows 0% instead of dividing by zero.
  const unsigned percent = total ? static_cast<unsigned>(done * 100 / total) : 0;
  SetStatus(std::wstring(LW("正在校验 ")) + name + LW("：") + std::to_wstring(percent) + L"%");
}

void CGhostDlg::StartPreparation() {
  // Fails in the same way as the start of the acquisition.
  if (!StartWorker([this] { PreparationWorker(); }))
    BackToIdle(brisane::fw::SystemErrorText(::GetLastError()), MB_ICONERROR);
}

// The instruction file is written before the boot is redirected, so a failure at either
// step leaves the machine starting as before. A stop (the window closing) is honoured
// between the steps: what this run made is taken away before the worker ends.
void CGhostDlg::PreparationWorker() {
  SetStatus(LW("正在写入备份还原指令……"));
  // Cleared so that RemoveInstructions deletes only a companion file made by this run.
  m_strMadeCompanion.clear();
  if (!WriteInstructions()) {
    RemoveInstructions();  // what was written before the failure, so nothing half-prepared stays
    Post(kPreparedMessage, 0);
    return;
  }
  // A stop between the writing and the redirection removes this run's files and posts nothing.
  if (m_workers.StopRequested()) {
    RemoveInstructions();
    return;
  }
  if (!m_suspensions.empty()) {
    SetStatus(LW("正在暂停 BitLocker 保护……"));
    // On failure m_strFailure gets the message OnPrepared shows.
    if (!brisane::reinstall::SuspendForRestart(m_app, m_suspensions, &m_strFailure)) {
      RemoveInstructions();
      Post(kPreparedMessage, 0);
      return;
    }
  }
  SetStatus(LW("正在设置启动项……"));
  if (!RedirectBoot()) {
    // The redirection failed, so suspensions already made are resumed before the files go.
    brisane::reinstall::ResumeSuspensions(m_app);
    RemoveInstructions();
    Post(kPreparedMessage, 0);
    return;
  }
  if (m_workers.StopRequested()) {
    // A redirection made just before a stop is undone at once; nothing is posted because the
    // window is going away.
    TakeBack();
    return;
  }
  SetStatus(LW("准备完成，等待确认重启……"));
  Post(kPreparedMessage, 1);
}

// The package this job checked or fetched, whatever is chosen on the page meanwhile; the
// redirection checks once more that its file is the one accepted.
bool CGhostDlg::RedirectBoot() {
  // Preset, so the user still gets a message if the redirection fails without writing one.
  m_strFailure = brisane::reinstall::BootNotRedirectedText();
  // A new result for each run; TakeBack needs it to undo this redirection.
  m_madeBoot = std::make_unique<brisane::reinstall::ReinstallBootResult>();
  m_bootRedirected = m_redirectBoot(m_app, *Environment(), m_madeBoot.get(), &m_strFailure);
  return m_bootRedirected;
}

void CGhostDlg::TakeBack() {
  // The redirection is undone once; the flag is cleared so a later TakeBack, such as the
  // destructor's, does not undo it twice. Suspensions and files are dealt with each time.
  if (m_bootRedirected) {
    m_takeBackBoot(m_app, *m_madeBoot);
    m_bootRedirected = false;
  }
  brisane::reinstall::ResumeSuspensions(m_app);
  RemoveInstructions();
}

void CGhostDlg::RemoveInstructions() {
  ForceDeleteFile(InstructionPath().c_str());
  ForceDeleteFile((m_app.m_strSysDrive + ImageMarkerName()).c_str());
  // One left by an earlier backup beside its image stays with it.
  if (!m_strMadeCompanion.empty()) ForceDeleteFile(ExtendedLengthPath(m_strMadeCompanion).c_str());
}

bool CGhostDlg::WriteInstructions() {
  // The marker is made first; a failure at any step returns at once with m_strFailure set.
  if (!MakeEmptyFile(m_app.m_strSysDrive + ImageMarkerName(), m_strFailure)) return false;
  const std::wstring& image = m_operation == ImageOperation::kRestore ? m_strRestoreImage : m_strTarget;
  if (m_operation == ImageOperation::kBackup) {
    MakeFolderTree(ParentDirectory(m_strTarget));
    const std::wstring companion = CompanionPathFor(m_strTarget);
    // Noted before MakeEmptyFile, so only a companion that did not exist is recorded for removal.
    const bool wasThere = ::GetFileAttributesW(ExtendedLengthPath(companion).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!MakeEmptyFile(companion, m_strFailure)) return false;
    if (!wasThere) m_strMadeCompanion = companion;
  }
  // A file left by an earlier preparation must not carry its entries into this one.
  const std::wstring path = InstructionPath();
  ForceDeleteFile(path.c_str());
  CIni ini(path);
  ini.SetSection(ImageInstructionSection());
  // Entries come from the operation, the finish choice and the image path without its drive; each
  // value is encrypted with the ini password before it is written.
  for (const auto& [key, value] : ImageInstructionEntries(m_operation, m_restartWhenDone, PathWithoutDrive(image))) {
    // The first write that fails stops the writing, with the file's path and the system's error
    // text.
    if (!ini.WriteString(key, EncryptText(value, m_app.m_strIniPassword))) {
      m_strFailure = path + LW("：") + brisane::fw::SystemErrorText(::GetLastError());
      return false;
    }
  }
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
  // The file ends up hidden.
  return true;
}

void CGhostDlg::OnPrepared(bool ready) {
  // Joins the preparation worker before reading m_strFailure, which that worker writes.
  m_workers.StopAndJoin();
  if (!ready) {
    // On failure the worker has already removed what it made, so only the view and the message are
    // left.
    BackToIdle(m_strFailure, MB_ICONERROR);
    return;
  }
  if (m_cancelled) {  // the window is closing: it must not restart
    TakeBack();
    return;
  }
  // Other programs' unsaved work is lost, and a restore overwrites the system partition:
  // the user confirms the restart (the question answers yes by itself after its countdown).
  const std::wstring& image = m_operation == ImageOperation::kRestore ? m_strRestoreImage : m_strTarget;
  // For a restore onto an encrypted system drive, the notice comes before the question.
  std::wstring question = RestartQuestionText(m_operation, m_app.m_strSysDrive, image);
  if (m_operation == ImageOperation::kRestore && brisane::reinstall::SystemDriveEncrypted(m_app))
    question = brisane::reinstall::EncryptedSystemDriveRestoreNotice() + L"\n" + question;
  // The question answers yes by itself after kRestartQuestionSeconds.
  const int answer = Ask(MB_YESNO | MB_ICONWARNING, question, kRestartQuestionSeconds);
  if (m_cancelled) {  // closed while the question was shown
    TakeBack();
    return;
  }
  if (answer != IDYES) {
    SetStatus(LW("正在撤销启动项……"));
    // The undoing runs on a worker and ends with kTakenBackMessage; if no worker can start, it is
    // done here on the window thread.
    if (!StartWorker([this] {
          TakeBack();
          Post(kTakenBackMessage);
        })) {
      TakeBack();
      OnTakenBack();
    }
    return;
  }
  ::KillTimer(m_hWnd, kCheckTimer);
  m_animation.Stop();
  // A nonzero reply means the main window takes the restart; the flag is cleared so that the
  // destructor's TakeBack leaves the redirection in place.
  if (::SendMessageW(::GetParent(m_hWnd), kMsgRestartNow, 0, 0) != 0) {
    m_bootRedirected = false;  // handed to the restart
    return;
  }
  // The window is closing or asking whether to: the restart is not taken.
  TakeBack();
  // When the page is being cancelled, no message is shown.
  if (!m_cancelled) BackToIdle(LW("电脑没有重启：程序正在退出。启动项和备份还原指令已撤销。"), MB_ICONINFORMATION);
}

void CGhostDlg::OnTakenBack() {
  // Joins the take-back worker before the page goes idle.
  m_workers.StopAndJoin();
  BackToIdle(LW("已取消：启动项和备份还原指令已撤销，电脑不会重启。"), MB_ICONINFORMATION);
}

void CGhostDlg::CancelWork() {
  // Only sets flags: the view is not changed and nothing is undone here; each stage checks the
  // cancel or the stop at its next step.
  m_cancelled = true;
  m_nRunning = 0;
  m_checkProgress.cancel = true;
  m_fetch.Cancel();
  m_workers.RequestStop();
}

void CGhostDlg::BackToIdle(const std::wstring& message, UINT icon) {
  // The page goes idle before the message box, so the controls are already enabled when the user
  // reads the message.
  ShowView(kIdleView);
  if (!message.empty()) Ask(icon, message);
}

void CGhostDlg::ShowView(int view) {
  m_nView = view;
  const bool busy = view == kBusyView;
  // IsWorking reads this atomic from any thread.
  m_nBusy = busy ? 1 : 0;
  ::ShowWindow(m_textStatus, busy ? SW_SHOW : SW_HIDE);
  ::ShowWindow(m_animation, busy ? SW_SHOW : SW_HIDE);
  if (busy) {
    m_animation.Start();
    ::SetTimer(m_hWnd, kCheckTimer, 1000, nullptr);
  } else {
    m_animation.Stop();
    ::KillTimer(m_hWnd, kCheckTimer);
  }
  // Every choice the job depends on stays as it was while the job runs.
  for (UINT id : {kIdStartBackup, kIdStartRestore, kIdChooseTarget, kIdChooseImage, kIdFormatFirst, kIdFormatSecond,
                  kIdRestartWhenDone, kIdShutDownWhenDone}) {
    // The controls are locked during a job and unlocked when the page goes idle.
    EnableControl(id, !busy);
  }
  for (int i = 0; i < 3; ++i) {
    // An environment button is enabled only when the page is idle and the main window allows that
    // choice.
    EnableControl(kIdVariant + i, !busy && m_variantAllowed[i]);
  }
  if (!busy && m_nPendingChoice >= 0) {
    // m_nBusy is already 0, so SetPeChoice applies the choice now instead of storing it again.
    SetPeChoice(m_nPendingChoice);
    m_nPendingChoice = -1;
  }
}

void CGhostDlg::SetStatus(const std::wstring& text) {
  m_textStatus.SetText(text);
}
