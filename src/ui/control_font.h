// The optional own font of a control: set from a LOGFONTW, a point size and face, or a copy
// of an existing font; each setting replaces (and frees) the previous font.
#pragma once

#include <windows.h>

#include <string>

#include "framework/handles.h"

namespace brisane::ui {

class ControlFont {
 public:
  bool Set(const LOGFONTW& lf);
  // `tenthsOfPoint` as CreatePointFont takes it (100 = 10 points).
  bool SetPoint(int tenthsOfPoint, const std::wstring& face);
  bool SetFrom(HFONT font);
  HFONT Get() const { return m_font.Get(); }
  explicit operator bool() const { return static_cast<bool>(m_font); }

 private:
  fw::UniqueFont m_font;
};

// Hands the control's font to a control that draws through its standard procedure.
void ApplyFont(HWND control, const ControlFont& font, bool redraw);

// COLORREF (0x00BBGGRR) to an opaque GDI+ colour.
inline DWORD ArgbFromColorRef(COLORREF c) {
  return 0xFF000000u | (static_cast<DWORD>(GetRValue(c)) << 16) | (static_cast<DWORD>(GetGValue(c)) << 8) |
         GetBValue(c);
}

}  // namespace brisane::ui
