#include "usbmaker/hotkey_dlg.h"

#include <string>

#include "text/stored_text.h"

namespace brisane::usbmaker {
namespace {

fw::DialogFrame HotkeyFrame() {
  fw::DialogFrame frame;
  frame.style = DS_SETFONT | WS_POPUP | WS_VISIBLE;
  frame.cxDlu = 411;  // about 720 x 400 pixels; the exact size is set when the window opens
  frame.cyDlu = 200;
  return frame;
}

void SetButtonSkin(ui::CxSkinButton& button, const std::wstring& base) {
  button.SetSkin(base + LW("_normal.png"), base + LW("_pressed.png"), base + LW("_hover.png"));
}

}  // namespace

Chotkey::Chotkey() : Dialog(kTemplateId, HotkeyFrame()) {
  for (int tab = 1; tab <= 3; ++tab) {
    OnCommand(kIdTab1 + tab - 1, [this, tab] { ShowTab(tab); });
  }
  OnCommand(kIdClose, [this] { OnOK(); });
}

BOOL Chotkey::OnInitDialog() {
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER);
  fw::CentreOverOwner(m_hWnd);  // over the program's window, wherever it stands
  ::SetWindowTextW(m_hWnd, LW("启动快捷键查询"));

  // Disabled, so that clicks reach the controls drawn over it.
  m_background.Create(m_hWnd, kIdBackground, {0, 0, kWidth, kHeight}, WS_CHILD | WS_VISIBLE | WS_DISABLED);
  m_background.SetPictureByName(LW("hotkey_bg.png"));

  const wchar_t* const tabCaptions[3] = {LW("品牌台式机"), LW("笔记本电脑"), LW("组装机主板")};
  const wchar_t* const tabSkins[3] = {LW("hotkey_tab1_btn"), LW("hotkey_tab2_btn"), LW("hotkey_tab3_btn")};
  const wchar_t* const tabPictures[3] = {LW("hotkey_tab1.png"), LW("hotkey_tab2.png"), LW("hotkey_tab3.png")};
  for (int i = 0; i < 3; ++i) {
    const DWORD style = BS_AUTORADIOBUTTON | BS_PUSHLIKE | WS_VISIBLE | (i == 0 ? WS_GROUP : 0);
    m_tabButtons[i].Create(m_hWnd, kIdTab1 + i, tabCaptions[i], {134 * i, 60, 134 * (i + 1), 100}, style);
    SetButtonSkin(m_tabButtons[i], tabSkins[i]);
  }
  ::SendMessageW(m_tabButtons[0].Hwnd(), BM_SETCHECK, BST_CHECKED, 0);
  m_close.Create(m_hWnd, kIdClose, LW("关闭"), {687, 0, 720, 30}, WS_VISIBLE | WS_GROUP);  // ends the tab group
  SetButtonSkin(m_close, LW("hotkey_close"));

  for (int i = 0; i < 3; ++i) {
    m_pictures[i].Create(m_hWnd, kIdPicture1 + i, {14, 113, 706, 386}, WS_CHILD | (i == 0 ? WS_VISIBLE : 0));
    m_pictures[i].SetPictureByName(tabPictures[i]);
  }
  m_nCurrentTab = 1;
  return TRUE;
}

void Chotkey::ShowTab(int tab) {
  if (tab == m_nCurrentTab || tab < 1 || tab > 3) return;
  ::ShowWindow(m_pictures[m_nCurrentTab - 1].Hwnd(), SW_HIDE);
  ::ShowWindow(m_pictures[tab - 1].Hwnd(), SW_SHOW);
  m_nCurrentTab = tab;
}

}  // namespace brisane::usbmaker
