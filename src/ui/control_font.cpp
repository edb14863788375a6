#include "ui/control_font.h"

#include <cwchar>

namespace brisane::ui {

bool ControlFont::Set(const LOGFONTW& lf) {
  HFONT font = ::CreateFontIndirectW(&lf);
  if (!font) return false;
  m_font.Reset(font);
  return true;
}

bool ControlFont::SetPoint(int tenthsOfPoint, const std::wstring& face) {
  LOGFONTW lf{};
  lf.lfHeight = -::MulDiv(tenthsOfPoint, ::GetDeviceCaps(fw::WindowDc(nullptr).Get(), LOGPIXELSY), 720);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return Set(lf);
}

bool ControlFont::SetFrom(HFONT font) {
  LOGFONTW lf{};
  if (!font || ::GetObjectW(font, sizeof(lf), &lf) == 0) return false;
  return Set(lf);
}

void ApplyFont(HWND control, const ControlFont& font, bool redraw) {
  if (control && font) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), redraw);
}

}  // namespace brisane::ui
