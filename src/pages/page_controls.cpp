/*
 * Builds the backup pages' controls so that each one has the page background, the shared text
 * colours and the parent's font. A button gets skin pictures only when its normal and pressed
 * pictures load and the button attaches; otherwise it stays a plain captioned button. Path edits
 * take their path colour the first time a path is shown.
 */
#include "pages/page_controls.h"

#include "text/stored_text.h"
#include "ui/picture.h"

namespace brisane::backup {

HWND CreatePageButton(HWND parent, ui::CxSkinButton& button, UINT id, const std::wstring& caption, DWORD style,
                      const RECT& rect, const std::wstring& skin) {
  // The id is passed in the menu slot, which for a child window is its control id.
  HWND hwnd =
      ::CreateWindowExW(0, L"BUTTON", caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, parent,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return nullptr;
  ::SendMessageW(hwnd, WM_SETFONT, ::SendMessageW(parent, WM_GETFONT, 0, 0), FALSE);
  const std::wstring normal = skin + LW("_normal.png");
  const std::wstring pressed = skin + LW("_pressed.png");
  ui::PictureBytes probe;
  // The probe is only a check that both pictures load, and its contents are discarded. An empty
  // skin or a failed Attach leaves a plain button, and the hover and disabled pictures are not
  // checked.
  if (!skin.empty() && ui::LoadPictureBytes(normal, probe) && ui::LoadPictureBytes(pressed, probe) &&
      button.Attach(hwnd)) {
    // No tip: the picture shows the caption, and a tip saying it again would cover the page.
    button.SetSkin(normal, pressed, skin + LW("_hover.png"), skin + LW("_disabled.png"));
  }
  // The window is returned whether or not a skin was applied; only a failed creation gives
  // nullptr.
  return hwnd;
}

void CreatePageLabel(HWND parent, ui::CColorText_Static& label, UINT id, const std::wstring& text, const RECT& rect,
                     DWORD style) {
  label.Create(parent, id, text, rect, style);
  label.SetBackgroundColor(kPageColour);
  label.SetTextColor(kTextColour);
}

void CreatePathEdit(HWND parent, ui::CAdvancedEdit& edit, UINT id, const RECT& rect) {
  edit.Create(parent, id, {}, rect, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY);
  // The brush and the background are both white, so the read-only edit appears as a white field.
  edit.SetBrushColor(0xFFFFFF);
  edit.SetBackgroundColor(0xFFFFFF);
}

void ShowPath(ui::CAdvancedEdit& edit, bool& coloured, const std::wstring& path) {
  // The caller's flag, kept per edit, makes the colour be set only once, on the first path.
  if (!coloured) {
    edit.SetTextColor(kPathColour);
    coloured = true;
  }
  edit.SetText(path);
}

void CreatePageGroup(HWND parent, ui::CXPGroupBox& group, const std::wstring& caption, const RECT& rect) {
  // -1 as the id, since the frame is never addressed by id.
  group.Create(parent, static_cast<UINT>(-1), caption, rect);
  group.SetColours(0xC8C8C8, kPageColour, kPageColour, kTextColour);
}

}  // namespace brisane::backup
