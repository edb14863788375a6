#include "ui/labels.h"

#include "framework/paint.h"

#include <commctrl.h>
#include <shellapi.h>

#include <mutex>

#include "text/stored_text.h"
#include "ui/message_box.h"
#include "util/process_runner.h"

namespace brisane::ui {
namespace {

std::mutex g_openerLock;
CHyperLink::Opener g_opener;

RECT RectOnParent(HWND hwnd) {
  RECT rc{};
  ::GetWindowRect(hwnd, &rc);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(hwnd), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

}  // namespace

// ---- FontedControl ----

bool FontedControl::SetFont(const LOGFONTW& lf, bool redraw) {
  const bool ok = m_font.Set(lf);
  FontChanged(redraw);
  return ok;
}

bool FontedControl::SetPointFont(int tenthsOfPoint, const std::wstring& face, bool redraw) {
  const bool ok = m_font.SetPoint(tenthsOfPoint, face);
  FontChanged(redraw);
  return ok;
}

bool FontedControl::SetFont(HFONT font, bool redraw) {
  const bool ok = m_font.SetFrom(font);
  FontChanged(redraw);
  return ok;
}

void FontedControl::FontChanged(bool redraw) {
  ApplyFont(m_hWnd, m_font, redraw);
}

HWND FontedControl::CreateControl(const wchar_t* className, HWND parent, UINT id, const std::wstring& text,
                                  const RECT& rc, DWORD style, DWORD exStyle) {
  HWND hwnd = ::CreateWindowExW(exStyle, className, text.c_str(), style | WS_CHILD, rc.left, rc.top, rc.right - rc.left,
                                rc.bottom - rc.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr,
                                nullptr);
  if (!hwnd) return nullptr;
  HFONT parentFont = reinterpret_cast<HFONT>(::SendMessageW(parent, WM_GETFONT, 0, 0));
  if (parentFont) ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(parentFont), FALSE);
  return hwnd;
}

void FontedControl::Repaint() const {
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ---- CColorText_Static ----

CColorText_Static::CColorText_Static() : m_background(::GetSysColor(COLOR_BTNFACE)) {
  OnMessage(fw::kReflectBase + WM_CTLCOLORSTATIC, [this](WPARAM w, LPARAM) {
    HDC dc = reinterpret_cast<HDC>(w);
    ::SetTextColor(dc, m_textColour);
    ::SetBkMode(dc, TRANSPARENT);
    if (m_font) ::SelectObject(dc, m_font.Get());
    if (!m_hasBackground) return reinterpret_cast<LRESULT>(::GetStockObject(HOLLOW_BRUSH));
    return reinterpret_cast<LRESULT>(::IsWindowEnabled(m_hWnd) ? m_background.Get() : m_disabledBackground.Get());
  });
  OnMessage(WM_SETTEXT, [this](WPARAM w, LPARAM l) {
    const LRESULT result = DefaultProc(WM_SETTEXT, w, l);
    if (!m_hasBackground) {
      // The parent repaints what lies beneath, so no part of a longer old text remains.
      HWND parent = ::GetParent(m_hWnd);
      RECT rc = RectOnParent(m_hWnd);
      ::RedrawWindow(parent, &rc, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    return result;
  });
}

bool CColorText_Static::Attach(HWND label) {
  return Subclass(label);
}

bool CColorText_Static::Create(HWND parent, UINT id, const std::wstring& text, const RECT& rc, DWORD style) {
  HWND hwnd = CreateControl(L"STATIC", parent, id, text, rc, style);
  return hwnd && Attach(hwnd);
}

void CColorText_Static::SetBackgroundColor(COLORREF colour) {
  m_background.Set(colour);
  Repaint();
}

void CColorText_Static::SetDisabledBackgroundColor(COLORREF colour) {
  m_disabledBackground.Set(colour);
  Repaint();
}

void CColorText_Static::SetTextColor(COLORREF colour) {
  m_textColour = colour;
  Repaint();
}

void CColorText_Static::SetHasBackground(bool has) {
  m_hasBackground = has;
  Repaint();
}

// ---- CAdvancedEdit ----

CAdvancedEdit::CAdvancedEdit() {
  auto colour = [this](WPARAM w, LPARAM) {
    HDC dc = reinterpret_cast<HDC>(w);
    ::SetTextColor(dc, m_textColour);
    if (m_backColour == kTransparent) {
      ::SetBkMode(dc, TRANSPARENT);
    } else {
      ::SetBkMode(dc, OPAQUE);
      ::SetBkColor(dc, m_backColour);
    }
    return reinterpret_cast<LRESULT>(m_brush.Get());
  };
  OnMessage(fw::kReflectBase + WM_CTLCOLOREDIT, colour);
  OnMessage(fw::kReflectBase + WM_CTLCOLORSTATIC, colour);  // read-only edits ask with this one
  // Enter stays in the edit: it neither closes nor activates anything in the dialog.
  OnMessage(WM_GETDLGCODE, [this](WPARAM w, LPARAM l) {
    LRESULT code = DefaultProc(WM_GETDLGCODE, w, l);
    const MSG* msg = reinterpret_cast<const MSG*>(l);
    if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_RETURN)
      code |= DLGC_WANTMESSAGE;
    return code;
  });
  OnMessage(WM_KEYDOWN, [this](WPARAM key, LPARAM l) {
    if (key == VK_RETURN) return LRESULT{0};
    return DefaultProc(WM_KEYDOWN, key, l);
  });
  OnMessage(WM_CHAR, [this](WPARAM ch, LPARAM l) {
    if (ch == L'\r') return LRESULT{0};
    return DefaultProc(WM_CHAR, ch, l);
  });
}

bool CAdvancedEdit::Attach(HWND edit) {
  return Subclass(edit);
}

bool CAdvancedEdit::Create(HWND parent, UINT id, const std::wstring& text, const RECT& rc, DWORD style) {
  HWND hwnd = CreateControl(L"EDIT", parent, id, text, rc, style);
  return hwnd && Attach(hwnd);
}

void CAdvancedEdit::SetBrushColor(COLORREF colour) {
  m_brush.Set(colour);
  Repaint();
}

void CAdvancedEdit::SetTextColor(COLORREF colour) {
  m_textColour = colour;
  Repaint();
}

void CAdvancedEdit::SetBackgroundColor(COLORREF colour) {
  m_backColour = colour;
  Repaint();
}

// ---- CHyperLink ----

CHyperLink::Opener CHyperLink::SetOpener(Opener opener) {
  std::lock_guard lock(g_openerLock);
  Opener previous = std::move(g_opener);
  g_opener = std::move(opener);
  return previous;
}

CHyperLink::CHyperLink() {
  OnMessage(fw::kReflectBase + WM_CTLCOLORSTATIC, [this](WPARAM w, LPARAM) {
    HDC dc = reinterpret_cast<HDC>(w);
    ::SetTextColor(dc, CurrentTextColor());
    ::SetBkMode(dc, TRANSPARENT);
    HFONT font = m_underline && !m_ownColour && m_underlineFont ? m_underlineFont.Get() : m_font.Get();
    if (font) ::SelectObject(dc, font);
    return reinterpret_cast<LRESULT>(m_background.Get());
  });
  OnMessage(WM_SETCURSOR, [this](WPARAM, LPARAM) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    return LRESULT{TRUE};
  });
  OnMessage(WM_MOUSEMOVE, [this](WPARAM w, LPARAM l) {
    if (!m_hover) {
      m_hover = true;
      Repaint();
      ::SetTimer(m_hWnd, kHoverTimer, 100, nullptr);
    }
    return DefaultProc(WM_MOUSEMOVE, w, l);
  });
  OnMessage(WM_TIMER, [this](WPARAM id, LPARAM l) {
    if (id != kHoverTimer) return DefaultProc(WM_TIMER, id, l);
    POINT pt{};
    ::GetCursorPos(&pt);
    ::ScreenToClient(m_hWnd, &pt);
    RECT rc = ClientRect();
    if (!::PtInRect(&rc, pt)) {
      m_hover = false;
      ::KillTimer(m_hWnd, kHoverTimer);
      Repaint();
    }
    return LRESULT{0};
  });
  OnMessage(WM_LBUTTONUP, [this](WPARAM w, LPARAM l) {
    Open();
    return DefaultProc(WM_LBUTTONUP, w, l);
  });
}

bool CHyperLink::Attach(HWND label) {
  if (!Subclass(label)) return false;
  // Statics see the mouse only with SS_NOTIFY.
  ::SetWindowLongPtrW(label, GWL_STYLE, ::GetWindowLongPtrW(label, GWL_STYLE) | SS_NOTIFY);
  FontChanged(false);
  return true;
}

bool CHyperLink::Create(HWND parent, UINT id, const std::wstring& text, const RECT& rc, DWORD style) {
  HWND hwnd = CreateControl(L"STATIC", parent, id, text, rc, style | SS_NOTIFY);
  return hwnd && Attach(hwnd);
}

void CHyperLink::SetFolderTarget(const std::wstring& folder, const std::wstring& tooltip) {
  SetTarget(folder, tooltip);
  m_folder = true;
}

void CHyperLink::SetTarget(const std::wstring& target, const std::wstring& tooltip, bool underline) {
  m_target = target;
  m_folder = false;
  m_underline = underline;
  if (!tooltip.empty()) m_tooltip.SetText(m_hWnd, tooltip, Tooltip::Options{400, TTDT_AUTOPOP, 5000});
  Repaint();
}

void CHyperLink::SetColours(COLORREF link, COLORREF visited, COLORREF hover) {
  m_link = link;
  m_visitedColour = visited;
  m_hoverColour = hover;
  Repaint();
}

void CHyperLink::SetBackgroundColor(COLORREF colour) {
  m_background.Set(colour);
  Repaint();
}

void CHyperLink::SetOwnTextColor(COLORREF colour) {
  m_ownColour = true;
  m_ownTextColour = colour;
  Repaint();
}

void CHyperLink::ClearOwnTextColor() {
  m_ownColour = false;
  Repaint();
}

COLORREF CHyperLink::CurrentTextColor() const {
  if (m_ownColour) return m_ownTextColour;
  if (m_hover) return m_hoverColour;
  return m_visited ? m_visitedColour : m_link;
}

void CHyperLink::FontChanged(bool redraw) {
  // The underlined form of the link's font (its own, else the one it was given).
  HFONT base = m_font ? m_font.Get() : reinterpret_cast<HFONT>(Send(WM_GETFONT));
  LOGFONTW lf{};
  if (base && ::GetObjectW(base, sizeof(lf), &lf)) {
    lf.lfUnderline = TRUE;
    m_underlineFont.Set(lf);
  }
  FontedControl::FontChanged(redraw);
}

int CHyperLink::Open() {
  if (m_target.empty()) return 0;
  Opener opener;
  {
    std::lock_guard lock(g_openerLock);
    opener = g_opener;
  }
  const int result = opener ? opener(m_target) : m_folder ? OpenFolderInFileManager(m_target) : OpenWithShell(m_target);
  if (result <= 32) {
    // Nothing opened: a folder link says why; the link is not marked visited.
    if (m_folder) {
      const wchar_t* why = result == SE_ERR_PNF            ? LW("找不到这个文件夹：")
                           : result == SE_ERR_ACCESSDENIED ? LW("这不是本机上的文件夹：")
                                                           : LW("无法打开这个文件夹：");
      ShowMessageBox(MB_ICONWARNING, FALSE, (std::wstring(why) + L"\n" + m_target).c_str(), 0);
    }
    return result;
  }
  m_visited = true;
  Repaint();
  return result;
}

// ---- CMyRadioButton ----

CMyRadioButton::CMyRadioButton()
    : m_textColour(::GetSysColor(COLOR_WINDOWTEXT)), m_background(::GetSysColor(COLOR_BTNFACE)) {
  OnMessage(fw::kReflectBase + WM_CTLCOLORSTATIC, [this](WPARAM w, LPARAM) {
    HDC dc = reinterpret_cast<HDC>(w);
    ::SetTextColor(dc, m_textColour);
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(m_background.Get());
  });
  OnMessage(fw::kReflectBase + WM_CTLCOLORBTN, [this](WPARAM w, LPARAM) {
    ::SetTextColor(reinterpret_cast<HDC>(w), m_textColour);
    ::SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
    return reinterpret_cast<LRESULT>(m_background.Get());
  });
}

bool CMyRadioButton::Attach(HWND button) {
  return Subclass(button);
}

bool CMyRadioButton::Create(HWND parent, UINT id, const std::wstring& text, const RECT& rc, DWORD style) {
  HWND hwnd = CreateControl(L"BUTTON", parent, id, text, rc, style);
  return hwnd && Attach(hwnd);
}

void CMyRadioButton::SetTextColor(COLORREF colour) {
  m_textColour = colour;
  Repaint();
}

void CMyRadioButton::SetBackgroundColor(COLORREF colour) {
  m_background.Set(colour);
  Repaint();
}

void CMyRadioButton::SetToolTipText(const std::wstring& text) {
  m_tooltip.SetText(m_hWnd, text, Tooltip::Options{400, TTDT_AUTOPOP, 5000});
}

void CMyRadioButton::SetDisabledTip(const std::wstring& text) {
  m_disabledTip.SetTextOverControl(m_hWnd, text, Tooltip::Options{400, TTDT_AUTOPOP, 8000});
}

// ---- CXPGroupBox ----

CXPGroupBox::CXPGroupBox()
    : m_border(::GetSysColor(COLOR_BTNSHADOW)),
      m_captionBack(::GetSysColor(COLOR_BTNFACE)),
      m_body(::GetSysColor(COLOR_BTNFACE)),
      m_captionText(::GetSysColor(COLOR_WINDOWTEXT)) {
  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) {
    Paint(fw::PaintDc(m_hWnd).Get());
    return LRESULT{0};
  });
  OnMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) { return LRESULT{TRUE}; });
  OnMessage(WM_SETTEXT, [this](WPARAM w, LPARAM l) {
    const LRESULT r = DefaultProc(WM_SETTEXT, w, l);
    Repaint();
    return r;
  });
}

bool CXPGroupBox::Attach(HWND button) {
  return Subclass(button);
}

bool CXPGroupBox::Create(HWND parent, UINT id, const std::wstring& caption, const RECT& rc) {
  HWND hwnd = CreateControl(L"BUTTON", parent, id, caption, rc, WS_CHILD | WS_VISIBLE | BS_GROUPBOX);
  return hwnd && Attach(hwnd);
}

void CXPGroupBox::SetCaption(const std::wstring& caption) {
  SetText(caption);
}

void CXPGroupBox::SetStyle(Style style) {
  m_style = style;
  Repaint();
}

void CXPGroupBox::SetAlignment(Align align) {
  m_align = align;
  Repaint();
}

void CXPGroupBox::SetColours(COLORREF border, COLORREF captionBack, COLORREF body, COLORREF captionText) {
  m_border = border;
  m_captionBack = captionBack;
  m_body = body;
  m_captionText = captionText;
  Repaint();
}

void CXPGroupBox::Paint(HDC dc) {
  const RECT rc = ClientRect();
  HFONT font = m_font ? m_font.Get() : reinterpret_cast<HFONT>(Send(WM_GETFONT));
  HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
  const std::wstring caption = GetText();
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);

  fw::UniquePen pen(::CreatePen(PS_SOLID, 1, m_border));
  HGDIOBJ oldPen = ::SelectObject(dc, pen.Get());
  RECT captionRc{rc.left, rc.top, rc.right, rc.top + extent.cy + 4};
  if (m_style == kWindowFrame) {
    fw::UniqueBrush back(::CreateSolidBrush(m_captionBack));
    HGDIOBJ oldBrush = ::SelectObject(dc, back.Get());
    ::RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, 10, 10);
    ::SelectObject(dc, oldBrush);
    fw::UniqueBrush body(::CreateSolidBrush(m_body));
    RECT bodyRc{rc.left + 1, captionRc.bottom, rc.right - 1, rc.bottom - 5};
    ::FillRect(dc, &bodyRc, body.Get());
    ::MoveToEx(dc, rc.left, captionRc.bottom, nullptr);
    ::LineTo(dc, rc.right, captionRc.bottom);
  } else {
    // Plain frame: a line box starting at the middle of the caption, the caption over it.
    fw::UniqueBrush body(::CreateSolidBrush(m_body));
    ::FillRect(dc, &rc, body.Get());
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(HOLLOW_BRUSH));
    ::Rectangle(dc, rc.left, rc.top + extent.cy / 2, rc.right, rc.bottom);
    ::SelectObject(dc, oldBrush);
    captionRc.bottom = rc.top + extent.cy;
  }
  ::SelectObject(dc, oldPen);

  int left = rc.left + 2;
  if (m_style == kPlainFrame) left += 8;
  if (m_align == kCentre) left = rc.left + (rc.right - rc.left - extent.cx) / 2;
  if (m_align == kRight) left = rc.right - 2 - extent.cx - (m_style == kPlainFrame ? 8 : 0);
  RECT textRc{left, captionRc.top + (m_style == kWindowFrame ? 2 : 0), left + extent.cx, captionRc.bottom};
  if (m_style == kPlainFrame) {
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, m_body);
  } else {
    ::SetBkMode(dc, TRANSPARENT);
  }
  ::SetTextColor(dc, m_captionText);
  ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &textRc, DT_SINGLELINE | DT_NOPREFIX);
  if (oldFont) ::SelectObject(dc, oldFont);
}

}  // namespace brisane::ui
