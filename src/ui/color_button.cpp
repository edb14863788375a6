#include "ui/color_button.h"

#include <objidl.h>
#include <wtypes.h>

#include <gdiplus.h>
#include <objidl.h>

#include "ui/picture.h"

namespace brisane::ui {
namespace {

// The blue of the program's picture buttons (normal, hover, pressed), so that a drawn button
// beside a picture button looks like one of them.
constexpr ButtonColours kColorButtonDefaults{{0xFF2D8CF0, 0xFF4FA3F7, 0xFF1F6FC5},
                                             {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
constexpr ButtonColours kButtonExDefaults{{0xFF38ACE7, 0xFFAA4E41, 0xFFAA4E41}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};

}  // namespace

CColorButton::CColorButton() : CColorButton(kColorButtonDefaults) {}

CColorButton::CColorButton(const ButtonColours& defaults) : m_colours(defaults) {
  OnMessage(fw::kReflectBase + WM_DRAWITEM, [this](WPARAM, LPARAM l) {
    Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
    return LRESULT{TRUE};
  });
  TrackHoverAsButton(m_hoverTracker, [this] { Repaint(); });
  OnMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) { return LRESULT{TRUE}; });
}

CMyButtonEx::CMyButtonEx() : CColorButton(kButtonExDefaults) {}

void CMyButtonEx::SetColours(COLORREF face, COLORREF text, COLORREF hoverFace) {
  ButtonColours c;
  c.face[0] = ArgbFromColorRef(face);
  c.face[1] = c.face[2] = ArgbFromColorRef(hoverFace);
  c.text[0] = c.text[1] = c.text[2] = ArgbFromColorRef(text);
  CColorButton::SetColours(c);
}

bool CColorButton::Attach(HWND button) {
  if (!Subclass(button)) return false;
  const LONG_PTR style = ::GetWindowLongPtrW(button, GWL_STYLE);
  ::SetWindowLongPtrW(button, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
  Repaint();
  return true;
}

bool CColorButton::Create(HWND parent, UINT id, const std::wstring& caption, const RECT& rc, DWORD style) {
  HWND button = ::CreateWindowExW(0, L"BUTTON", caption.c_str(), style | BS_OWNERDRAW, rc.left, rc.top,
                                  rc.right - rc.left, rc.bottom - rc.top, parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  if (!button) return false;
  if (Attach(button)) return true;
  ::DestroyWindow(button);
  return false;
}

void CColorButton::SetColours(COLORREF normalText, COLORREF normalFace, COLORREF hoverText, COLORREF hoverFace) {
  ButtonColours c;
  c.face[0] = ArgbFromColorRef(normalFace);
  c.face[1] = c.face[2] = ArgbFromColorRef(hoverFace);
  c.text[0] = ArgbFromColorRef(normalText);
  c.text[1] = c.text[2] = ArgbFromColorRef(hoverText);
  SetColours(c);
}

void CColorButton::SetColours(const ButtonColours& colours) {
  m_colours = colours;
  Repaint();
}

bool CColorButton::SetFont(const LOGFONTW& lf, bool redraw) {
  const bool ok = m_font.Set(lf);
  ApplyFont(m_hWnd, m_font, redraw);
  return ok;
}

bool CColorButton::SetPointFont(int tenthsOfPoint, const std::wstring& face, bool redraw) {
  const bool ok = m_font.SetPoint(tenthsOfPoint, face);
  ApplyFont(m_hWnd, m_font, redraw);
  return ok;
}

bool CColorButton::SetFont(HFONT font, bool redraw) {
  const bool ok = m_font.SetFrom(font);
  ApplyFont(m_hWnd, m_font, redraw);
  return ok;
}

void CColorButton::Repaint() const {
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CColorButton::Draw(const DRAWITEMSTRUCT& item) {
  const RECT rc = item.rcItem;
  const int state = (item.itemState & ODS_SELECTED) ? 2 : (m_hoverTracker.Hovering() ? 1 : 0);
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  EnsureGdiplus();
  {
    Gdiplus::Graphics g(item.hDC);
    Gdiplus::SolidBrush face{Gdiplus::Color(disabled ? 0xFFB4B4B4 : m_colours.face[state])};
    g.FillRectangle(&face, Gdiplus::Rect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top));
  }
  const DWORD text = disabled ? 0xFFF0F0F0 : m_colours.text[state];
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, RGB((text >> 16) & 0xFF, (text >> 8) & 0xFF, text & 0xFF));
  HFONT font = m_font ? m_font.Get() : reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? ::SelectObject(item.hDC, font) : nullptr;
  RECT textRc = rc;
  const std::wstring caption = GetText();
  ::DrawTextW(item.hDC, caption.c_str(), static_cast<int>(caption.size()), &textRc,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (old) ::SelectObject(item.hDC, old);
}

}  // namespace brisane::ui
