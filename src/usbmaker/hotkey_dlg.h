// The boot hotkey guide: a small modal window with three tabs (brand desktops, laptops,
// motherboards), each one picture of the boot-menu and firmware-setup keys of common makers.
#pragma once

#include <windows.h>

#include "framework/dialog.h"
#include "ui/picture_controls.h"
#include "ui/skin_button.h"

namespace brisane::usbmaker {

class Chotkey : public fw::Dialog {
 public:
  static constexpr UINT kTemplateId = 149;
  static constexpr UINT kIdTab1 = 10104;  // tabs 1..3 are 10104..10106
  static constexpr UINT kIdClose = 10107;
  static constexpr UINT kIdBackground = 10100;
  static constexpr UINT kIdPicture1 = 10101;  // pictures 1..3 are 10101..10103
  static constexpr int kWidth = 720;
  static constexpr int kHeight = 400;

  Chotkey();

  int CurrentTab() const { return m_nCurrentTab; }
  HWND TabPicture(int tab) const { return m_pictures[tab - 1].Hwnd(); }

 protected:
  BOOL OnInitDialog() override;

 private:
  void ShowTab(int tab);

  ui::CPicStaticCtrl m_background;
  ui::CxSkinButton m_tabButtons[3];
  ui::CxSkinButton m_close;
  ui::CPicStaticCtrl m_pictures[3];
  int m_nCurrentTab = 1;
};

}  // namespace brisane::usbmaker
