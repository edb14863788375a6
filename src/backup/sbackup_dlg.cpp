#include "backup/sbackup_dlg.h"

#include <shlobj.h>

#include "backup/data_copy.h"
#include "backup/image_rules.h"
#include "framework/system_error.h"
#include "pages/hub_messages.h"
#include "pages/page_controls.h"
#include "state/app_state.h"
#include "text/stored_text.h"
#include "ui/message_box.h"
#include "util/path_text.h"

using namespace brisane::backup;

namespace {

// Opens the browser at the folder the page shows (or the nearest one of its parents that exists).
int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM start) {
  if (message == BFFM_INITIALIZED && start) ::SendMessageW(browser, BFFM_SETSELECTIONW, FALSE, start);
  return 0;
}

// SHBrowseForFolderW with a prompt, starting at `start`: the chosen folder, or empty.
std::wstring BrowseForFolder(HWND owner, const std::wstring& prompt, std::wstring start) {
  const auto isFolder = [](const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  while (!start.empty() && !isFolder(start)) {
    const std::size_t cut = start.find_last_of(L'\\');
    if (cut == std::wstring::npos || start.size() <= 3) {
      start.clear();
    } else {
      start.resize(cut <= 2 ? 3 : cut);  // "D:\" keeps its backslash
    }
  }
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = prompt.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_NEWDIALOGSTYLE;
  info.lpfn = &BrowseCallback;
  PIDLIST_ABSOLUTE startItem = start.empty() ? nullptr : ::ILCreateFromPathW(start.c_str());
  info.lParam = reinterpret_cast<LPARAM>(startItem);
  PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
  if (startItem) ::ILFree(startItem);
  if (chosen == nullptr) return {};
  wchar_t path[MAX_PATH] = {};
  const bool ok = ::SHGetPathFromIDListW(chosen, path) != FALSE;
  ::CoTaskMemFree(chosen);
  return ok ? std::wstring(path) : std::wstring();
}

}  // namespace

CSBackupDlg::CSBackupDlg(CBrisaneApp& app) : CPageBase(brisane::pages::kTemplateData, app) {
  OnCommand(kIdStartBackup, [this] { StartBackup(); });
  OnCommand(kIdStartRestore, [this] { StartRestore(); });
  OnCommand(kIdChooseBackup, [this] { ChooseFolder(true); });
  OnCommand(kIdChooseRestore, [this] { ChooseFolder(false); });
  OnMessage(kCopyFinishedMessage, [this](WPARAM, LPARAM) {
    OnCopyFinished();
    return LRESULT{0};
  });
}

CSBackupDlg::~CSBackupDlg() {
  m_workers.Shutdown();  // the worker writes the status line and the tally
}

BOOL CSBackupDlg::OnInitDialog() {
  CreateControls();
  ShowView(kIdleView);
  return TRUE;
}

void CSBackupDlg::CreateControls() {
  CreatePageGroup(m_hWnd, m_groupBackup, LW("备份个人资料"), {30, 12, 770, 200});
  CreatePageGroup(m_hWnd, m_groupRestore, LW("还原个人资料"), {30, 212, 770, 400});

  CreatePageLabel(m_hWnd, m_labelBackup, static_cast<UINT>(-1), LW("备份到："), {60, 44, 150, 72});
  CreatePathEdit(m_hWnd, m_editBackup, kIdBackupFolder, {150, 44, 600, 72});
  CreatePageButton(m_hWnd, m_btnChooseBackup, kIdChooseBackup, LW("浏览"), BS_PUSHBUTTON, {610, 45, 670, 71},
                   LW("btn_browse"));
  CreatePageLabel(m_hWnd, m_labelBackupKinds, static_cast<UINT>(-1), LW("备份内容："), {60, 90, 150, 114});

  CreatePageLabel(m_hWnd, m_labelRestore, static_cast<UINT>(-1), LW("还原自："), {60, 244, 150, 272});
  CreatePathEdit(m_hWnd, m_editRestore, kIdRestoreFolder, {150, 244, 600, 272});
  CreatePageButton(m_hWnd, m_btnChooseRestore, kIdChooseRestore, LW("浏览"), BS_PUSHBUTTON, {610, 245, 670, 271},
                   LW("btn_browse"));
  CreatePageLabel(m_hWnd, m_labelRestoreKinds, static_cast<UINT>(-1), LW("还原内容："), {60, 290, 150, 314});

  const wchar_t* const skins[kDataKindCount] = {LW("check_documents"), LW("check_desktop"), LW("check_favorites")};
  for (int kind = 0; kind < kDataKindCount; ++kind) {
    const int left = 150 + kind * 120;
    CreatePageButton(m_hWnd, m_checks[kind], kIdBackupKind + kind, DataKindOf(kind).label, BS_AUTOCHECKBOX,
                     {left, 90, left + 100, 114}, skins[kind]);
    CreatePageButton(m_hWnd, m_checks[3 + kind], kIdRestoreKind + kind, DataKindOf(kind).label, BS_AUTOCHECKBOX,
                     {left, 290, left + 100, 314}, skins[kind]);
  }
  CreatePageButton(m_hWnd, m_checks[6], kIdBackupOverwrite, LW("覆盖已有的备份文件"), BS_AUTOCHECKBOX,
                   {150, 130, 330, 154}, LW("check_overwrite_backup"));
  CreatePageButton(m_hWnd, m_checks[7], kIdRestoreOverwrite, LW("覆盖已有的文件"), BS_AUTOCHECKBOX,
                   {150, 330, 330, 354}, LW("check_overwrite_restore"));
  SetChecked(kIdBackupOverwrite, true);
  SetChecked(kIdRestoreOverwrite, true);

  CreatePageButton(m_hWnd, m_btnBackup, kIdStartBackup, LW("开始备份"), BS_PUSHBUTTON, {590, 130, 740, 175},
                   LW("btn_backup"));
  CreatePageButton(m_hWnd, m_btnRestore, kIdStartRestore, LW("开始还原"), BS_PUSHBUTTON, {590, 330, 740, 375},
                   LW("btn_restore"));

  m_animation.Create(m_hWnd, kIdAnimation, {60, 405, 100, 445});
  m_animation.Load(LW("busy.gif"));
  CreatePageLabel(m_hWnd, m_textStatus, kIdStatus, {}, {110, 410, 770, 440});
}

void CSBackupDlg::RefreshDefaultFolder() {
  SetFolder(true, JoinPath(m_app.m_strDownloadDir, PersonalBackupFolderName()));
  SetFolder(false, JoinPath(m_app.m_strDownloadDir, PersonalBackupFolderName()));
}

void CSBackupDlg::SetFolder(bool backup, const std::wstring& folder) {
  (backup ? m_strBackupFolder : m_strRestoreFolder) = folder;
  if (backup) {
    ShowPath(m_editBackup, m_backupEditColoured, folder);
  } else {
    ShowPath(m_editRestore, m_restoreEditColoured, folder);
  }
}

void CSBackupDlg::ChooseFolder(bool backup) {
  const std::wstring folder = m_chooseFolder ? m_chooseFolder()
                                             : BrowseForFolder(m_hWnd,
                                                               backup ? LW("请选择保存个人资料备份的文件夹：")
                                                                      : LW("请选择存放个人资料备份的文件夹："),
                                                               backup ? m_strBackupFolder : m_strRestoreFolder);
  if (!folder.empty()) SetFolder(backup, folder);
}

unsigned CSBackupDlg::CheckedKinds(UINT firstId) const {
  unsigned kinds = 0;
  for (int kind = 0; kind < kDataKindCount; ++kind) {
    if (IsChecked(firstId + kind)) kinds |= DataKindBit(kind);
  }
  return kinds;
}

void CSBackupDlg::StartBackup() {
  if (IsWorking()) return;
  if (m_strBackupFolder.empty()) {
    Ask(MB_ICONERROR, LW("请先选择备份文件夹。"));
    return;
  }
  const unsigned kinds = CheckedKinds(kIdBackupKind);
  if (kinds == 0) {
    Ask(MB_ICONERROR, LW("请至少勾选一项要备份的资料。"));
    return;
  }
  // A reinstall wipes the system drive: a backup there would not outlive it.
  if (IsOnSystemDrive(m_strBackupFolder, m_app.m_strSysDrive) &&
      Ask(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
          std::wstring(LW("备份文件夹位于系统盘（")) + m_app.m_strSysDrive.substr(0, 2) +
              LW("）上。重装系统会清空系统盘，这份备份在重装后不会保留。\n仍要备份到这里吗？")) != IDYES)
    return;
  for (int kind = 0; kind < kDataKindCount; ++kind) {
    if (!(kinds & DataKindBit(kind))) continue;
    // A backup inside the folder it backs up would copy the earlier backups into itself.
    const std::wstring user = UserFolderOf(kind);
    if (!user.empty() && IsSameOrInsideFolder(m_strBackupFolder, user)) {
      Ask(MB_ICONERROR, std::wstring(LW("备份文件夹不能位于要备份的")) + DataKindOf(kind).label +
                            LW("文件夹之内，请另选一个文件夹。"));
      return;
    }
    const std::wstring target = JoinPath(m_strBackupFolder, DataKindOf(kind).subfolder);
    if (!MakeFolderTree(target)) {
      Ask(MB_ICONERROR, std::wstring(LW("无法创建备份文件夹：\n")) + target + LW("\n") +
                            brisane::fw::SystemErrorText(::GetLastError()));
      return;
    }
  }
  StartCopy(DataOperation::kBackup, kinds, IsChecked(kIdBackupOverwrite), m_strBackupFolder);
}

void CSBackupDlg::StartRestore() {
  if (IsWorking()) return;
  if (m_strRestoreFolder.empty()) {
    Ask(MB_ICONERROR, LW("请先选择存放备份的文件夹。"));
    return;
  }
  const unsigned kinds = CheckedKinds(kIdRestoreKind);
  if (kinds == 0) {
    Ask(MB_ICONERROR, LW("请至少勾选一项要还原的资料。"));
    return;
  }
  bool anyBackup = false;
  for (int kind = 0; kind < kDataKindCount && !anyBackup; ++kind) {
    const std::wstring folder = ExtendedLengthPath(JoinPath(m_strRestoreFolder, DataKindOf(kind).subfolder));
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    anyBackup = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  if (!anyBackup) {
    Ask(MB_ICONERROR, LW("所选文件夹中没有找到个人资料的备份。"));
    return;
  }
  StartCopy(DataOperation::kRestore, kinds, IsChecked(kIdRestoreOverwrite), m_strRestoreFolder);
}

void CSBackupDlg::StartCopy(DataOperation operation, unsigned kinds, bool overwrite, const std::wstring& folder) {
  m_operation = operation;
  ShowView(kBusyView);
  if (!StartWorker([this, operation, kinds, overwrite, folder] { CopyWorker(operation, kinds, overwrite, folder); })) {
    ShowView(kIdleView);
    Ask(MB_ICONERROR, brisane::fw::SystemErrorText(::GetLastError()));
  }
}

void CSBackupDlg::CopyWorker(DataOperation operation, unsigned kinds, bool overwrite, std::wstring folder) {
  m_textStatus.SetText(operation == DataOperation::kBackup ? LW("正在准备备份……") : LW("正在准备还原……"));
  DataCopyControl control;
  control.status = [this](const std::wstring& text) { m_textStatus.SetText(text); };
  control.stopRequested = [this] { return m_workers.StopRequested(); };
  CopyTally tally = operation == DataOperation::kBackup ? BackupDataKinds(kinds, folder, overwrite, control)
                                                        : RestoreDataKinds(kinds, folder, overwrite, control);
  if (m_workers.StopRequested()) return;  // the page is going away
  m_lastTally = std::move(tally);
  m_textStatus.SetText(operation == DataOperation::kBackup ? LW("备份结束。") : LW("还原结束。"));
  Post(kCopyFinishedMessage);
}

void CSBackupDlg::OnCopyFinished() {
  m_workers.StopAndJoin();  // the worker has posted its last word; let it end
  const UINT icon = m_lastTally.Failed() ? MB_ICONWARNING : MB_ICONINFORMATION;
  Ask(icon, CopyReportText(m_operation, m_lastTally));
  ShowView(kIdleView);
}

void CSBackupDlg::ShowView(int view) {
  m_nView = view;
  const bool busy = view == kBusyView;
  m_nBusy = busy ? 1 : 0;
  ::ShowWindow(m_textStatus, busy ? SW_SHOW : SW_HIDE);
  ::ShowWindow(m_animation, busy ? SW_SHOW : SW_HIDE);
  if (busy) {
    m_animation.Start();
  } else {
    m_animation.Stop();
  }
  for (UINT id : {kIdStartBackup, kIdStartRestore, kIdChooseBackup, kIdChooseRestore}) {
    EnableControl(id, !busy);
  }
}
