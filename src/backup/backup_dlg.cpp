#include "backup/backup_dlg.h"

#include <cwchar>

#include "backup/data_copy_rules.h"
#include "framework/handles.h"
#include "pages/hub_messages.h"
#include "pages/page_controls.h"
#include "state/app_state.h"
#include "text/stored_text.h"
#include "util/path_text.h"

using namespace brisane::backup;

CbackupDlg::CbackupDlg(CBrisaneApp& app) : CPageBase(brisane::pages::kTemplateKeepData, app) {
  OnCommand(kIdNext, [this] { StepChain(1); });
  OnCommand(kIdPrevious, [this] { StepChain(-1); });
  OnCommand(kIdAllKinds, [this] { OnAllKinds(); });
  for (UINT id = kIdKind; id < kIdKind + kDataKindCount; ++id) OnCommand(id, [this] { RecordKinds(); });
  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) { return Paint(); });
}

BOOL CbackupDlg::OnInitDialog() {
  CreateControls();
  return TRUE;
}

void CbackupDlg::CreateControls() {
  LOGFONTW caption{};
  caption.lfHeight = -18;
  caption.lfWeight = FW_NORMAL;
  caption.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(caption.lfFaceName, LW("Microsoft YaHei"), LF_FACESIZE - 1);
  m_captionFont.Set(caption);

  CreatePageLabel(m_hWnd, m_labelHint, static_cast<UINT>(-1), LW("重装系统前，先把勾选的资料备份到系统盘以外的分区："),
                  {110, 110, 690, 140});
  const wchar_t* const skins[kDataKindCount] = {LW("check_documents"), LW("check_desktop"), LW("check_favorites")};
  for (int kind = 0; kind < kDataKindCount; ++kind) {
    const int left = 130 + kind * 140;
    CreatePageButton(m_hWnd, m_checks[kind], kIdKind + kind, DataKindOf(kind).label, BS_AUTOCHECKBOX,
                     {left, 165, left + 100, 189}, skins[kind]);
  }
  CreatePageButton(m_hWnd, m_checks[3], kIdAllKinds, LW("全选"), BS_AUTOCHECKBOX, {550, 165, 650, 189},
                   LW("check_all"));

  m_linkFolder.Create(m_hWnd, kIdFolderLink, LW("资料备份文件夹：（等待检测分区）"), {110, 240, 690, 264},
                      WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOTIFY);
  m_linkFolder.SetBackgroundColor(kPageColour);

  CreatePageButton(m_hWnd, m_btnPrevious, kIdPrevious, LW("上一步"), BS_PUSHBUTTON, {470, 380, 580, 414},
                   LW("btn_prev"));
  CreatePageButton(m_hWnd, m_btnNext, kIdNext, LW("下一步"), BS_PUSHBUTTON, {610, 380, 720, 414}, LW("btn_next"));
}

void CbackupDlg::OnAllKinds() {
  const bool all = IsChecked(kIdAllKinds);
  for (int kind = 0; kind < kDataKindCount; ++kind) SetChecked(kIdKind + kind, all);
  RecordKinds();
}

void CbackupDlg::RecordKinds() {
  unsigned kinds = 0;
  for (int kind = 0; kind < kDataKindCount; ++kind) {
    if (IsChecked(kIdKind + kind)) kinds |= DataKindBit(kind);
  }
  m_app.m_nKeepDataKinds = kinds;
}

void CbackupDlg::RefreshDataFolder() {
  const std::wstring folder = JoinPath(m_app.m_strDownloadDir, PersonalBackupFolderName());
  m_app.m_strBackupDir = folder;
  ::CreateDirectoryW(folder.c_str(), nullptr);
  m_linkFolder.SetText(std::wstring(LW("资料备份文件夹：")) + folder);
  m_linkFolder.SetFolderTarget(folder);
}

bool CbackupDlg::PreTranslateMessage(MSG& msg) {
  return msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN);
}

LRESULT CbackupDlg::Paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT rc = ClientRect();
  brisane::fw::UniqueBrush page(::CreateSolidBrush(kPageColour));
  ::FillRect(dc, &rc, page.Get());
  {
    brisane::fw::UniquePen pen(::CreatePen(PS_SOLID, 1, 0xC8C8C8));
    brisane::fw::SelectObjectScope usePen(dc, pen.Get());
    brisane::fw::SelectObjectScope useBrush(dc, page.Get());
    ::RoundRect(dc, 80, 90, 720, 352, 8, 8);
  }
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, 0x212121);
  brisane::fw::SelectObjectScope font(dc, m_captionFont.Get());
  RECT title{73, 20, 193, 45};
  ::DrawTextW(dc, LW("资料备份"), -1, &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  ::EndPaint(m_hWnd, &ps);
  return 0;
}
