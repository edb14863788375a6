// The home page's window: controls, painting and the user's choices. The start-up
// collection is in osinfo_worker.cpp.
#include "app/pages/osinfo_dlg.h"

#include <cwchar>

#include "app/hub_rules.h"
#include "app/main_window.h"
#include "framework/paint.h"
#include "pages/page_controls.h"
#include "state/app_state.h"
#include "text/stored_text.h"

using brisane::pages::kTemplateHome;

namespace {

constexpr COLORREF kLineColour = 0x212121;

LOGFONTW PixelFont(int height, int weight, const wchar_t* face) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

RECT LineRect(int line, LONG left, LONG right) {
  return RECT{left, 105 + 30 * line, right, 125 + 30 * line};
}

}  // namespace

COsinfoDlg::COsinfoDlg(CBrisaneApp& app) : CPageBase(kTemplateHome, app) {
  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) { return OnPaint(); });
  OnCommand(kIdOnline, [this] { OnReinstall(false); });
  OnCommand(kIdDirect, [this] { OnReinstall(true); });
  for (int choice = 0; choice < 3; ++choice) {
    OnCommandCode(kIdPeFirst + choice, [this, choice](UINT code) {
      if (code == BN_CLICKED) OnPeRadio(choice);
    });
  }
  OnMessage(kMsgShowDownloadDir, [this](WPARAM known, LPARAM) {
    if (known) {
      m_linkDownloadDir.ClearOwnTextColor();
      m_linkDownloadDir.SetFolderTarget(m_app.m_strDownloadDir);  // no tip: the line shows the folder already
      m_linkDownloadDir.SetText(m_app.m_strDownloadDir);
    } else {
      m_linkDownloadDir.SetText(LW("没有可用的下载目录"));
    }
    return LRESULT{0};
  });
  OnMessage(kMsgShowStatus, [this](WPARAM colour, LPARAM text) {
    m_textStatus.SetTextColor(static_cast<COLORREF>(colour));
    m_textStatus.SetText(*reinterpret_cast<const std::wstring*>(text));
    ::ShowWindow(m_textStatus.Hwnd(), SW_SHOW);
    return LRESULT{0};
  });
}

COsinfoDlg::~COsinfoDlg() {
  m_workers.Shutdown();  // the worker writes into this page's controls
}

BOOL COsinfoDlg::OnInitDialog() {
  CreateControls();
  // The environment list exists before the worker (and any page) looks at it.
  if (m_app.m_arrPe.empty()) m_app.BuildPeList();
  StartWorker([this] { CollectionWorker(); });
  return TRUE;
}

void COsinfoDlg::CreateControls() {
  using brisane::backup::CreatePageButton;
  CreatePageButton(m_hWnd, m_btnOnline, kIdOnline, LW("立即重装系统"), BS_PUSHBUTTON, {540, 130, 750, 195},
                   LW("btn_online"));
  CreatePageButton(m_hWnd, m_btnDirect, kIdDirect, LW("继续下载"), BS_PUSHBUTTON, {540, 230, 750, 295},
                   LW("btn_direct"));
  EnableControl(kIdOnline, false);
  EnableControl(kIdDirect, false);

  m_groupPe.Create(m_hWnd, static_cast<UINT>(-1), {}, {540, 300, 750, 335});
  // The page's grey inside too: the radios over it are drawn on that grey.
  m_groupPe.SetColours(0xC8C8C8, kPageColour, kPageColour, kLineColour);
  const wchar_t* const environments[3] = {LW("Win7PE"), LW("Win8PE"), LW("Win10PE")};
  const RECT radios[3] = {{545, 308, 610, 328}, {615, 308, 680, 328}, {680, 308, 745, 328}};
  for (int i = 0; i < 3; ++i) {
    m_radioPe[i].Create(m_hWnd, kIdPeFirst + i, environments[i], radios[i],
                        WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0));
    m_radioPe[i].SetBackgroundColor(kPageColour);
    m_radioPe[i].SetToolTipText(std::wstring(LW("安装时使用 ")) + environments[i] + LW(" 环境"));
    ::EnableWindow(m_radioPe[i].Hwnd(), FALSE);
  }
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);

  const LOGFONTW lineFont = PixelFont(14, FW_NORMAL, LW("Microsoft YaHei"));
  const wchar_t* const captions[kLineCount] = {LW("当前系统:"), LW("系统盘符:"), LW("分区形式:"), LW("主板型号:"),
                                               LW("CPU型号:"),  LW("电脑内存:"), LW("显卡型号:"), LW("硬盘型号:"),
                                               LW("下载目录:"), LW("网络状态:")};
  for (int line = 0; line < kLineCount; ++line) {
    m_labelCaption[line].Create(m_hWnd, kIdCaptionFirst + line, captions[line], LineRect(line, 50, 130),
                                WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE);
    m_labelCaption[line].SetBackgroundColor(kPageColour);
    m_labelCaption[line].SetTextColor(kLineColour);
    m_labelCaption[line].SetFont(lineFont, false);
    if (line == kLineDownloadDir) continue;
    m_labelValue[line].Create(m_hWnd, kIdValueFirst + line, LW("正在检测…"), LineRect(line, 120, 480),
                              WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS);
    m_labelValue[line].SetBackgroundColor(kPageColour);
    m_labelValue[line].SetTextColor(kLineColour);
    m_labelValue[line].SetFont(lineFont, false);
  }
  m_linkDownloadDir.Create(m_hWnd, kIdValueFirst + kLineDownloadDir, LW("正在选择下载目录…"), {120, 345, 480, 365},
                           WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOTIFY);
  m_linkDownloadDir.SetBackgroundColor(kPageColour);
  m_linkDownloadDir.SetOwnTextColor(kLineColour);  // a plain line until the folder is known
  m_linkDownloadDir.SetFont(lineFont, false);

  m_textStatus.Create(m_hWnd, kIdStatus, LW("正在检测电脑信息…"), {360, 375, 760, 395},
                      WS_CHILD | SS_RIGHT | SS_CENTERIMAGE);
  m_textStatus.SetTextColor(0x333333);
  m_textStatus.SetBackgroundColor(kPageColour);
  m_textStatus.SetFont(PixelFont(13, FW_NORMAL, LW("Microsoft YaHei")), false);

  m_linkNotice.Create(m_hWnd, kIdNotice, {}, {50, 425, 750, 445}, WS_CHILD | SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY);
  m_linkNotice.SetColours(0x0000FF, 0x8B1A55, 0xEE0000);
  m_linkNotice.SetBackgroundColor(kPageColour);
  m_linkNotice.SetFont(PixelFont(14, FW_NORMAL, LW("SimSun")), false);

  const LOGFONTW titleFont = PixelFont(18, 600, LW("Microsoft YaHei"));
  m_titleFont.Reset(::CreateFontIndirectW(&titleFont));
}

LRESULT COsinfoDlg::OnPaint() {
  brisane::fw::PaintDc paint(m_hWnd);
  const RECT rc = ClientRect();
  brisane::fw::OffscreenDc offscreen(paint.Get(), rc);
  HDC dc = offscreen.Get();
  brisane::fw::UniqueBrush background(::CreateSolidBrush(kPageColour));
  ::FillRect(dc, &rc, background.Get());
  RECT title{50, 65, 210, 90};
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, 0xF38F08);
  brisane::fw::SelectObjectScope font(dc, m_titleFont.Get());
  ::DrawTextW(dc, LW("电脑概况"), -1, &title, DT_WORDBREAK | DT_VCENTER);
  return 0;
}

void COsinfoDlg::OnReinstall(bool direct) {
  m_app.m_bDirectDownload = direct ? TRUE : FALSE;
  // Straight to the download page, the main window starts its preparation with the step.
  StepChain(direct ? 3 : 2);
}

void COsinfoDlg::OnPeRadio(int choice) {
  if (choice == m_nPeChoice) return;
  m_nPeChoice = choice;
  ::SendMessageW(::GetParent(m_hWnd), kMsgEnvironmentChoice, kTemplateHome, choice);
}

void COsinfoDlg::SetPeChoice(int choice) {
  if (choice < 0 || choice > 2) return;
  for (int i = 0; i < 3; ++i) ::SendMessageW(m_radioPe[i].Hwnd(), BM_SETCHECK, BST_UNCHECKED, 0);
  ::SendMessageW(m_radioPe[choice].Hwnd(), BM_SETCHECK, BST_CHECKED, 0);
  m_nPeChoice = choice;
}

void COsinfoDlg::EnablePeRadio(int choice, bool enable) {
  if (choice < 0 || choice > 2) return;
  ::EnableWindow(m_radioPe[choice].Hwnd(), enable ? TRUE : FALSE);
}

void COsinfoDlg::SetPeRadioTip(int choice, const std::wstring& why) {
  if (choice < 0 || choice > 2) return;
  m_radioPe[choice].SetDisabledTip(why);
}

void COsinfoDlg::ShowNotice() {
  m_linkNotice.SetText(m_app.m_strNotice);
  m_linkNotice.SetTarget(m_app.m_strUpdateUrl, m_app.m_strUpdateUrl);
  ::ShowWindow(m_linkNotice.Hwnd(), SW_SHOW);
}
