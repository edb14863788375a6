// The boot hotkey guide on screen: its size, the tab pictures it switches between, closing,
// and a screenshot of the laptop tab.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/message_pump.h"
#include "support/screenshot_hold.h"
#include "ui/picture.h"
#include "usbmaker/hotkey_dlg.h"

using brisane::test::HoldForScreenshot;
using brisane::test::PumpMessages;
using brisane::usbmaker::Chotkey;

namespace {

void Click(const Chotkey& dlg, UINT id) {
  ::SendMessageW(::GetDlgItem(dlg.Hwnd(), static_cast<int>(id)), BM_CLICK, 0, 0);
  PumpMessages();
}

// Which tab pictures are visible: "1", "23", ...
std::string VisiblePictures(const Chotkey& dlg) {
  std::string shown;
  for (int tab = 1; tab <= 3; ++tab) {
    if (::IsWindowVisible(dlg.TabPicture(tab))) shown += static_cast<char>('0' + tab);
  }
  return shown;
}

}  // namespace

TEST(HotkeyGuide, TabsSwitchTheirPictures) {
  ASSERT_TRUE(brisane::ui::EnsureGdiplus());
  Chotkey dlg;
  ASSERT_TRUE(dlg.Create(nullptr));
  RECT rc;
  ::GetWindowRect(dlg.Hwnd(), &rc);
  EXPECT_EQ(rc.right - rc.left, Chotkey::kWidth);
  EXPECT_EQ(rc.bottom - rc.top, Chotkey::kHeight);
  EXPECT_EQ(dlg.CurrentTab(), 1);
  EXPECT_EQ(VisiblePictures(dlg), "1");
  EXPECT_EQ(::SendMessageW(::GetDlgItem(dlg.Hwnd(), Chotkey::kIdTab1), BM_GETCHECK, 0, 0), BST_CHECKED);

  Click(dlg, Chotkey::kIdTab1 + 2);
  EXPECT_EQ(VisiblePictures(dlg), "3");
  Click(dlg, Chotkey::kIdTab1 + 2);  // the current tab again: nothing changes
  EXPECT_EQ(VisiblePictures(dlg), "3");
  EXPECT_EQ(dlg.CurrentTab(), 3);
  Click(dlg, Chotkey::kIdTab1 + 1);
  EXPECT_EQ(VisiblePictures(dlg), "2");
  EXPECT_EQ(dlg.CurrentTab(), 2);
  EXPECT_EQ(::SendMessageW(::GetDlgItem(dlg.Hwnd(), Chotkey::kIdTab1 + 1), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(::SendMessageW(::GetDlgItem(dlg.Hwnd(), Chotkey::kIdTab1 + 2), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  HoldForScreenshot();
  ::DestroyWindow(dlg.Hwnd());
}

TEST(HotkeyGuide, PicturesComeFromTheBuiltTables) {
  // Every picture the guide names is built from the assets.
  brisane::ui::PictureBytes bytes;
  for (const wchar_t* name : {L"hotkey_bg.png", L"hotkey_tab1.png", L"hotkey_tab2.png", L"hotkey_tab3.png",
                              L"hotkey_tab1_btn_normal.png", L"hotkey_close_normal.png"}) {
    EXPECT_TRUE(brisane::ui::LoadPictureBytes(name, bytes)) << std::string(name, name + wcslen(name));
  }
}

TEST(HotkeyGuide, CloseButtonEndsTheModalWindow) {
  ASSERT_TRUE(brisane::ui::EnsureGdiplus());
  Chotkey dlg;
  static Chotkey* target = &dlg;
  // Once the modal loop runs, press the close button.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
    if (target->Hwnd()) ::PostMessageW(::GetDlgItem(target->Hwnd(), Chotkey::kIdClose), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
  ::KillTimer(nullptr, timer);
}

TEST(HotkeyGuide, OpensCentredOverItsOwner) {
  ASSERT_TRUE(brisane::ui::EnsureGdiplus());
  // An owner away from the middle of the screen, as the program's window may stand.
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 40, 30, 900, 580, nullptr, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  Chotkey dlg;
  static Chotkey* target = &dlg;
  static RECT shown{};
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
    if (!target->Hwnd()) return;
    ::GetWindowRect(target->Hwnd(), &shown);
    ::PostMessageW(::GetDlgItem(target->Hwnd(), Chotkey::kIdClose), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(dlg.DoModal(owner), IDOK);
  ::KillTimer(nullptr, timer);
  ::DestroyWindow(owner);
  EXPECT_EQ(shown.left, 40 + (900 - Chotkey::kWidth) / 2);
  EXPECT_EQ(shown.top, 30 + (580 - Chotkey::kHeight) / 2);
  EXPECT_EQ(shown.right - shown.left, Chotkey::kWidth);
}
