#include "ui/skin_button.h"

namespace brisane::ui {
namespace {

bool StartsGroup(HWND hwnd) {
  return (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_GROUP) != 0;
}

// The next control of `hwnd`'s dialog group in creation order: a group runs from a control
// with WS_GROUP (or the first control) to the control before the next WS_GROUP, and the walk
// wraps from its end to its start (the order GetNextDlgGroupItem documents).
HWND NextInDialogGroup(HWND hwnd) {
  HWND next = ::GetWindow(hwnd, GW_HWNDNEXT);
  if (next && !StartsGroup(next)) return next;
  HWND start = hwnd;
  while (!StartsGroup(start)) {
    HWND previous = ::GetWindow(start, GW_HWNDPREV);
    if (!previous) break;
    start = previous;
  }
  return start;
}

std::unique_ptr<Picture> LoadNamed(const std::wstring& name) {
  return name.empty() ? nullptr : Picture::Load(name);
}

}  // namespace

CxSkinButton::CxSkinButton() {
  OnMessage(fw::kReflectBase + WM_DRAWITEM, [this](WPARAM, LPARAM l) {
    Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
    return LRESULT{TRUE};
  });
  OnMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) { return LRESULT{TRUE}; });
  TrackHoverAsButton(m_hoverTracker, [this] { Repaint(); });
  OnMessage(WM_LBUTTONUP, [this](WPARAM w, LPARAM l) {
    // Released over the button while it was held there: the click changes the check
    // state before the button tells its parent.
    const bool pushed = (DefaultProc(BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    POINT pt{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
    RECT rc = ClientRect();
    if (pushed && ::PtInRect(&rc, pt)) Click();
    return DefaultProc(WM_LBUTTONUP, w, l);
  });
  OnMessage(WM_KEYUP, [this](WPARAM key, LPARAM l) {
    if (key == VK_SPACE && (DefaultProc(BM_GETSTATE, 0, 0) & BST_PUSHED)) Click();
    return DefaultProc(WM_KEYUP, key, l);
  });
  OnMessage(WM_KILLFOCUS, [this](WPARAM w, LPARAM l) {
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    return DefaultProc(WM_KILLFOCUS, w, l);
  });
  OnMessage(BM_SETCHECK, [this](WPARAM state, LPARAM) {
    if (m_skinKind == SkinKind::PushButton) return LRESULT{0};
    SetChecked(state == BST_CHECKED);
    return LRESULT{0};
  });
  OnMessage(BM_GETCHECK, [this](WPARAM, LPARAM) {
    return LRESULT{m_skinKind != SkinKind::PushButton && m_checked ? BST_CHECKED : BST_UNCHECKED};
  });
  OnMessage(kUncheckMessage, [this](WPARAM, LPARAM) {
    if (m_skinKind != SkinKind::RadioButton) return LRESULT{0};  // check boxes are not exclusive
    m_checked = false;
    Repaint();
    return LRESULT{0};
  });
}

bool CxSkinButton::Attach(HWND button) {
  if (!Subclass(button)) return false;
  const LONG_PTR style = ::GetWindowLongPtrW(button, GWL_STYLE);
  m_skinKind = SkinKindFromStyle(static_cast<std::uint32_t>(style));
  m_checked = false;
  ::SetWindowLongPtrW(button, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
  Repaint();
  return true;
}

bool CxSkinButton::Create(HWND parent, UINT id, const std::wstring& caption, const RECT& rc, DWORD style) {
  HWND button = ::CreateWindowExW(0, L"BUTTON", caption.c_str(), style | WS_CHILD, rc.left, rc.top, rc.right - rc.left,
                                  rc.bottom - rc.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                  nullptr, nullptr);
  if (!button) return false;
  if (Attach(button)) return true;
  ::DestroyWindow(button);
  return false;
}

bool CxSkinButton::SetSkin(const std::wstring& normal, const std::wstring& pressed, const std::wstring& hover,
                           const std::wstring& disabled) {
  for (auto& p : m_pictures) p.reset();
  m_pictures[0] = LoadNamed(normal);
  m_pictures[1] = LoadNamed(pressed);
  m_pictures[2] = LoadNamed(hover);
  m_pictures[3] = LoadNamed(disabled);
  Repaint();
  return m_pictures[0] && m_pictures[1];
}

void CxSkinButton::SetToolTipText(const std::wstring& text) {
  m_tooltip.SetText(m_hWnd, text, Tooltip::Options{200, TTDT_AUTOMATIC, 100});
}

void CxSkinButton::SetChecked(bool checked) {
  m_checked = checked;
  Repaint();
  if (!checked || m_skinKind != SkinKind::RadioButton) return;
  // Every other member of the dialog group hears that it is unchecked now. Sent, not
  // posted: a posted notice would arrive after a later check and undo it.
  for (HWND peer : GroupPeers(m_hWnd, &NextInDialogGroup)) ::SendMessageW(peer, kUncheckMessage, 0, 0);
}

void CxSkinButton::Click() {
  if (m_skinKind == SkinKind::CheckBox)
    Send(BM_SETCHECK, m_checked ? BST_UNCHECKED : BST_CHECKED);
  else if (m_skinKind == SkinKind::RadioButton)
    Send(BM_SETCHECK, BST_CHECKED);
}

void CxSkinButton::Repaint() const {
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CxSkinButton::Draw(const DRAWITEMSTRUCT& item) {
  const RECT rc = item.rcItem;
  ::FillRect(item.hDC, &rc, ::GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  SkinState state;
  state.disabled = (item.itemState & ODS_DISABLED) != 0;
  state.pressed = (item.itemState & ODS_SELECTED) != 0;
  state.checked = m_checked;
  state.hover = m_hoverTracker.Hovering();
  const SkinPictures have{m_pictures[0] != nullptr, m_pictures[1] != nullptr, m_pictures[2] != nullptr,
                          m_pictures[3] != nullptr};
  m_lastDrawn = ChooseSkinPicture(m_skinKind, state, have);
  const Picture* picture = nullptr;
  switch (m_lastDrawn) {
    case SkinPicture::Normal:
      picture = m_pictures[0].get();
      break;
    case SkinPicture::Pressed:
      picture = m_pictures[1].get();
      break;
    case SkinPicture::Hover:
      picture = m_pictures[2].get();
      break;
    case SkinPicture::Disabled:
      picture = m_pictures[3].get();
      break;
    case SkinPicture::None:
      break;
  }
  if (picture) picture->Draw(item.hDC, rc);
}

}  // namespace brisane::ui
