// A button drawn entirely from pictures: normal, pressed, hover and disabled. Used as push
// button, check box or radio button (the kind comes from the button's original style).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "framework/hover_tracker.h"
#include "framework/window.h"
#include "ui/picture.h"
#include "ui/skin_rules.h"
#include "ui/tooltip.h"

namespace brisane::ui {

// Sent to the other members of a radio button's dialog group: "you are unchecked".
inline constexpr UINT kUncheckMessage = 0x500;

class CxSkinButton : public fw::Window {
 public:
  CxSkinButton();

  // Takes over a button; its style decides the kind, then it becomes owner-drawn.
  bool Attach(HWND button);
  // Creates a BUTTON child with `style` (e.g. BS_AUTORADIOBUTTON | WS_GROUP) and takes it over.
  bool Create(HWND parent, UINT id, const std::wstring& caption, const RECT& rc, DWORD style);

  // Drops the old pictures and loads the new ones by name; empty hover or disabled names
  // leave those pictures unset. False when the normal or the pressed picture is missing.
  bool SetSkin(const std::wstring& normal, const std::wstring& pressed, const std::wstring& hover = {},
               const std::wstring& disabled = {});
  void SetToolTipText(const std::wstring& text);

  SkinKind Kind() const { return m_skinKind; }
  bool Checked() const { return m_checked; }
  bool Hovering() const { return m_hoverTracker.Hovering(); }
  // The picture the last drawing used (for tests).
  SkinPicture LastDrawn() const { return m_lastDrawn; }

 private:
  void Draw(const DRAWITEMSTRUCT& item);
  void SetChecked(bool checked);
  void Click();
  void Repaint() const;

  std::unique_ptr<Picture> m_pictures[4];  // normal, pressed, hover, disabled
  SkinKind m_skinKind = SkinKind::PushButton;
  bool m_checked = false;
  fw::HoverTracker m_hoverTracker;
  SkinPicture m_lastDrawn = SkinPicture::None;
  Tooltip m_tooltip;
};

}  // namespace brisane::ui
