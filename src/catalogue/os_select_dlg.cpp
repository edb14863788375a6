/*
 * Builds and runs the OS selection page. OnInitDialog creates the group boxes, seven option boxes,
 * four tabs, three environment buttons, the back button and the image list, and fills the list if
 * the catalogue is already loaded. FillImageList places the tabs, adds a row for each listed image
 * and selects the first shown tab. OnTab and PaintTabs keep m_currentTab, the list's tab and the
 * tab colours in step. The environment choice, its enabled flags and its tips are stored in the
 * page and applied when the buttons are created.
 */
#include "catalogue/os_select_dlg.h"

#include "pages/hub_messages.h"
#include "state/app_state.h"
#include "text/stored_text.h"

using brisane::catalogue::InstallOptionBoxes;
using brisane::catalogue::LayOutTabs;
using brisane::catalogue::TabLayout;

namespace {

constexpr COLORREF kTabFace = 0xD9D9D9, kTabText = 0x555555, kTabHover = 0xE4E4E4;
constexpr COLORREF kTabSelectedFace = 0xFFFFFF, kTabSelectedText = 0xF08C2D;

struct BoxSpec {
  UINT id;
  RECT rc;
  const wchar_t* caption;
  DWORD style;
  bool visible;
};

// The installer environment that a GPT system can use (images of other kinds are not listed).
const wchar_t* GptVariant() {
  // ListsImage compares each image's variant with this value on GPT systems.
  return LW("x64");
}

}  // namespace

COsSelectDlg::COsSelectDlg(CBrisaneApp& app) : CPageBase(brisane::pages::kTemplateOsSelect, app) {
  // Command ids 502..505 run OnTab for tabs 1..4. Each lambda holds its own copy of the tab
  // number.
  for (int tab = 1; tab <= 4; ++tab) OnCommand(kIdFirstTab + tab - 1, [this, tab] { OnTab(tab); });
  for (int choice = 0; choice < 3; ++choice)
    OnCommand(kIdFirstEnvironment + choice, [this, choice] { OnEnvironment(choice); });
  OnCommand(kIdBox521, [this] { OnBox521(); });
  for (UINT id : {kIdRadio523, kIdRadio524})
    OnCommand(id, [this, id] {
      // These radios are not automatic, so the click handler ticks the clicked one and unticks the
      // other.
      SetChecked(kIdRadio523, id == kIdRadio523);
      SetChecked(kIdRadio524, id == kIdRadio524);
    });
  OnCommand(kIdBack, [this] { StepChain(-2); });
  OnMessage(WM_NOTIFY, [](WPARAM, LPARAM) { return LRESULT{0}; });  // clicks on the list: nothing to do
}

COsSelectDlg::~COsSelectDlg() {
  // The destructor body runs before the page's members are destroyed, so the workers are stopped
  // while the list and buttons still exist.
  m_workers.Shutdown();
}

BOOL COsSelectDlg::OnInitDialog() {
  m_groupOptions.Create(m_hWnd, kIdGroupOptions, LW("安装选项"), RECT{120, 8, 445, 88});
  m_groupDrivers.Create(m_hWnd, kIdGroupDrivers, LW("驱动选项"), RECT{480, 8, 780, 88});
  ::ShowWindow(m_groupDrivers.Hwnd(), SW_HIDE);
  // The boxes inside are drawn on the page's grey: so is the group's inside.
  for (brisane::ui::CXPGroupBox* group : {&m_groupOptions, &m_groupDrivers})
    group->SetColours(0xC8C8C8, kPageColour, kPageColour, 0x333333);
  const DWORD box = WS_CHILD | BS_AUTOCHECKBOX;
  // Ticked by hand (OnRadio): a group of hidden automatic radios trips the dialog manager.
  const DWORD radio = WS_CHILD | BS_RADIOBUTTON;
  // The order of specs matches m_boxes: 512, 521, 513, 514, 522, 523, 524. The eighth m_boxes
  // entry is never created. The three driver controls start hidden, like their group.
  const BoxSpec specs[7] = {
      {kIdBox512, {130, 25, 330, 55}, LW("同时下载常用装机软件"), box | WS_GROUP, true},
      {kIdBox521, {340, 25, 440, 55}, LW("保留驱动"), box, true},
      {kIdBox513, {130, 55, 280, 85}, LW("安装后自动激活"), box, true},
      {kIdBox514, {280, 55, 440, 85}, LW("保留桌面文件"), box, true},
      {kIdBox522, {635, 25, 785, 55}, LW("安装网卡驱动"), box, false},
      {kIdRadio523, {490, 55, 630, 85}, LW("自动安装驱动"), radio, false},
      {kIdRadio524, {635, 55, 785, 85}, LW("仅备份驱动"), radio, false},
  };
  for (std::size_t i = 0; i < 7; ++i) {
    const BoxSpec& s = specs[i];
    m_boxes[i].Create(m_hWnd, s.id, s.caption, s.rc, s.style | (s.visible ? WS_VISIBLE : 0));
    m_boxes[i].SetBackgroundColor(kPageColour);
    // Every box and radio 523 start ticked. Radio 524 is left unticked, so exactly one of the pair
    // is ticked.
    if (s.id != kIdRadio524) ::SendMessageW(m_boxes[i].Hwnd(), BM_SETCHECK, BST_CHECKED, 0);
  }
  const wchar_t* tabCaptions[4] = {LW("装机推荐"), LW("官方原版"), LW("纯净系统"), LW("精简系统")};
  for (int i = 0; i < 4; ++i) {
    // The tabs start at fixed places 108 pixels apart. FillImageList later moves or hides each
    // one.
    m_tabs[static_cast<std::size_t>(i)].Create(m_hWnd, kIdFirstTab + static_cast<UINT>(i), tabCaptions[i],
                                               RECT{15 + 108 * i, 89, 123 + 108 * i, 124});
    m_tabs[static_cast<std::size_t>(i)].SetPointFont(110, LW("Microsoft YaHei"), false);
  }
  const wchar_t* environmentCaptions[3] = {LW("Win7PE"), LW("Win8PE"), LW("Win10PE")};
  const RECT environmentPlaces[3] = {{560, 98, 633, 124}, {633, 98, 706, 124}, {706, 98, 779, 124}};
  for (int i = 0; i < 3; ++i) {
    auto& b = m_environments[static_cast<std::size_t>(i)];
    b.Create(m_hWnd, kIdFirstEnvironment + static_cast<UINT>(i), environmentCaptions[i], environmentPlaces[i],
             WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | (i == 0 ? WS_GROUP : 0));
    b.SetBackgroundColor(kPageColour);
    ::EnableWindow(b.Hwnd(), m_environmentEnabled[i]);
    b.SetDisabledTip(m_environmentTips[i]);
  }
  // Ticks the button for the stored choice, which is 2 unless set earlier.
  SetPeChoice(m_currentEnvironment);
  m_btnBack.Create(m_hWnd, kIdBack, LW("上一步"), RECT{20, 30, 98, 61});
  m_btnBack.SetPointFont(100, LW("Microsoft YaHei"), false);
  m_list.Create(m_hWnd, RECT{0, 124, 800, 460});
  PaintTabs();
  // With an empty catalogue the list stays empty until FillImageList is called later.
  if (!App().m_arrOs.empty()) FillImageList();
  return TRUE;
}

HWND COsSelectDlg::Tab(int tab) const {
  return tab >= 1 && tab <= 4 ? m_tabs[static_cast<std::size_t>(tab - 1)].Hwnd() : nullptr;
}

void COsSelectDlg::FillImageList() {
  // Before the dialog exists nothing is filled.
  if (!m_hWnd) return;
  m_list.RemoveAll();
  const TabLayout layout = LayOutTabs(App().tabOrder, App().tabMask, App().hideSingleTab != 0);
  for (int tab = 1; tab <= 4; ++tab) {
    const auto& place = layout.tabs[static_cast<std::size_t>(tab - 1)];
    HWND h = Tab(tab);
    // Shown tabs move to their layout x and are shown. The others are hidden.
    if (place.visible)
      ::SetWindowPos(h, nullptr, place.x, 89, 108, 35, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    else
      ::ShowWindow(h, SW_HIDE);
  }
  const auto& images = App().m_arrOs;
  for (std::size_t i = 0; i < images.size(); ++i)
    if (brisane::catalogue::ListsImage(images[i], App().m_bSysGpt != 0, GptVariant()))
      m_list.AddRow(static_cast<int>(i), &images[i]);
  // The rows are new, so the chosen tab filters them even when it was shown before.
  m_currentTab = -1;
  // When no tab shows, selected is -1, so no tab is chosen and m_currentTab stays -1.
  if (layout.selected > 0) OnTab(layout.selected);
}

void COsSelectDlg::OnTab(int tab) {
  // A click on the tab already shown does nothing.
  if (tab == m_currentTab) return;
  m_currentTab = tab;
  m_list.SelectTab(tab);
  PaintTabs();
}

void COsSelectDlg::PaintTabs() {
  for (int tab = 1; tab <= 4; ++tab) {
    auto& b = m_tabs[static_cast<std::size_t>(tab - 1)];
    // The selected tab uses the same face and text for normal and hover, so it does not change
    // under the mouse.
    if (tab == m_currentTab)
      b.SetColours(kTabSelectedText, kTabSelectedFace, kTabSelectedText, kTabSelectedFace);
    else
      b.SetColours(kTabText, kTabFace, kTabSelectedText, kTabHover);
    ::InvalidateRect(b.Hwnd(), nullptr, TRUE);
  }
}

void COsSelectDlg::FocusImageList() {
  if (m_list.Hwnd()) ::SetFocus(m_list.Hwnd());
}

void COsSelectDlg::SetPeChoice(int choice) {
  // Choices outside 0..2 are ignored.
  if (choice < 0 || choice > 2) return;
  m_currentEnvironment = choice;
  for (int i = 0; i < 3; ++i) {
    HWND h = m_environments[static_cast<std::size_t>(i)].Hwnd();
    // Before OnInitDialog the handles are null, so only m_currentEnvironment changes.
    if (h) ::SendMessageW(h, BM_SETCHECK, i == choice ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void COsSelectDlg::EnablePeRadio(int choice, bool enable) {
  if (choice < 0 || choice > 2) return;
  m_environmentEnabled[choice] = enable;
  if (HWND h = m_environments[static_cast<std::size_t>(choice)].Hwnd()) ::EnableWindow(h, enable);
}

void COsSelectDlg::SetPeRadioTip(int choice, const std::wstring& why) {
  if (choice < 0 || choice > 2) return;
  m_environmentTips[choice] = why;
  m_environments[static_cast<std::size_t>(choice)].SetDisabledTip(why);
}

void COsSelectDlg::OnEnvironment(int choice) {
  // This must be worked out before SetPeChoice, which overwrites m_currentEnvironment.
  const bool changed = choice != m_currentEnvironment;
  SetPeChoice(choice);  // the button may have ticked itself already; keep the three in step
  if (!changed) return;
  ::SendMessageW(::GetParent(m_hWnd), kMsgEnvironmentChoice, brisane::pages::kTemplateOsSelect, choice);
}

void COsSelectDlg::OnBox521() {
  // The driver radios are usable only while box 521 is ticked.
  const bool on = Ticked(kIdBox521);
  EnableControl(kIdRadio523, on);
  EnableControl(kIdRadio524, on);
}

bool COsSelectDlg::Ticked(UINT id) const {
  return ::IsDlgButtonChecked(m_hWnd, static_cast<int>(id)) == BST_CHECKED;
}

void COsSelectDlg::CollectInstallOptions() {
  if (!m_hWnd) return;
  // Every field starts true and is overwritten from the boxes below.
  InstallOptionBoxes boxes;
  boxes.box512 = Ticked(kIdBox512);
  boxes.box513 = Ticked(kIdBox513);
  boxes.box514 = Ticked(kIdBox514);
  boxes.box521 = Ticked(kIdBox521);
  boxes.box522 = Ticked(kIdBox522);
  boxes.radio523 = Ticked(kIdRadio523);
  brisane::catalogue::CollectInstallFlags(boxes, App().m_reinstallOptions.flags);
}
