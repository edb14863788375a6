// Control making shared by the backup pages.
#pragma once

#include <windows.h>

#include <string>

#include "pages/page_base.h"
#include "ui/labels.h"
#include "ui/skin_button.h"

namespace brisane::backup {

inline constexpr COLORREF kTextColour = 0x333333;
inline constexpr COLORREF kPathColour = 0x515151;

// A BUTTON child (push button, check box or radio button by `style`) with the page's font;
// skinned by `button` when the pictures <skin>_normal.png and <skin>_pressed.png exist,
// else a plain button with its caption.
HWND CreatePageButton(HWND parent, ui::CxSkinButton& button, UINT id, const std::wstring& caption, DWORD style,
                      const RECT& rect, const std::wstring& skin);

// A label in the page's colours and font.
void CreatePageLabel(HWND parent, ui::CColorText_Static& label, UINT id, const std::wstring& text, const RECT& rect,
                     DWORD style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE);

// A read-only path edit; `coloured` remembers whether it got its path colour yet.
void CreatePathEdit(HWND parent, ui::CAdvancedEdit& edit, UINT id, const RECT& rect);
void ShowPath(ui::CAdvancedEdit& edit, bool& coloured, const std::wstring& path);

// A group frame with a caption.
void CreatePageGroup(HWND parent, ui::CXPGroupBox& group, const std::wstring& caption, const RECT& rect);

}  // namespace brisane::backup
