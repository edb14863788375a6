#include "framework/window.h"

#include <commctrl.h>

namespace brisane::fw {
namespace {

constexpr wchar_t kObjectProp[] = L"BrisaneWindowObject";
constexpr UINT_PTR kSubclassId = 0x42524953;  // 'BRIS'

}  // namespace

Window::~Window() {
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    HWND hwnd = m_hWnd;
    DetachHandle();
    if (m_kind != Kind::Subclassed) ::DestroyWindow(hwnd);
  }
}

void Window::OnMessage(UINT message, Handler handler) {
  m_handlers[message] = std::move(handler);
}

void Window::OnCommand(UINT id, std::function<void()> handler) {
  m_commands[id] = [h = std::move(handler)](UINT) { h(); };
}

void Window::OnCommandCode(UINT id, std::function<void(UINT)> handler) {
  m_commands[id] = std::move(handler);
}

Window* Window::FromHandle(HWND hwnd) {
  return hwnd ? static_cast<Window*>(::GetPropW(hwnd, kObjectProp)) : nullptr;
}

void Window::AttachHandle(HWND hwnd, Kind kind) {
  m_hWnd = hwnd;
  m_kind = kind;
  ::SetPropW(hwnd, kObjectProp, this);
}

void Window::DetachHandle() {
  if (!m_hWnd) return;
  ::RemovePropW(m_hWnd, kObjectProp);
  if (m_kind == Kind::Subclassed) ::RemoveWindowSubclass(m_hWnd, &Window::SubclassProc, kSubclassId);
  m_hWnd = nullptr;
}

bool Window::Subclass(HWND hwnd) {
  if (!hwnd || m_hWnd) return false;
  if (!::SetWindowSubclass(hwnd, &Window::SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) return false;
  AttachHandle(hwnd, Kind::Subclassed);
  return true;
}

bool Window::RegisterWindowClass(const wchar_t* className, UINT classStyle, HBRUSH background, HCURSOR cursor) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  if (::GetClassInfoExW(::GetModuleHandleW(nullptr), className, &wc)) return true;
  wc.style = classStyle;
  wc.lpfnWndProc = &Window::OwnClassProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = cursor ? cursor : ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = className;
  return ::RegisterClassExW(&wc) != 0;
}

bool Window::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rect,
                      HWND parent, UINT id) {
  HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr;
  HWND hwnd = ::CreateWindowExW(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parent, menu, ::GetModuleHandleW(nullptr), this);
  return hwnd != nullptr && m_hWnd == hwnd;
}

LRESULT CALLBACK Window::OwnClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* self = FromHandle(hwnd);
  if (!self && message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<Window*>(cs->lpCreateParams);
    if (self) self->AttachHandle(hwnd, Kind::OwnClass);
  }
  if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  bool handled = false;
  LRESULT result = self->Dispatch(message, wParam, lParam, handled);
  if (!handled) result = ::DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    self->DetachHandle();
    self->OnFinalDestroy();
  }
  return result;
}

LRESULT CALLBACK Window::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR refData) {
  auto* self = reinterpret_cast<Window*>(refData);
  bool handled = false;
  LRESULT result = self->Dispatch(message, wParam, lParam, handled);
  if (!handled) result = ::DefSubclassProc(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    self->DetachHandle();
    self->OnFinalDestroy();
  }
  return result;
}

LRESULT Window::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  LRESULT result = 0;
  handled = HandleMessage(message, wParam, lParam, result);
  return result;
}

bool Window::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  HWND child = nullptr;
  switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      child = reinterpret_cast<HWND>(lParam);
      break;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item && item->CtlType != ODT_MENU) child = item->hwndItem;
      break;
    }
    case WM_MEASUREITEM: {
      const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
      if (item && item->CtlType != ODT_MENU) child = ::GetDlgItem(m_hWnd, static_cast<int>(item->CtlID));
      break;
    }
    default:
      return false;
  }
  Window* target = FromHandle(child);
  if (!target || target == this || ::GetParent(child) != m_hWnd) return false;
  bool handled = false;
  result = target->Dispatch(kReflectBase + message, wParam, lParam, handled);
  return handled;
}

bool Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (ReflectToChild(message, wParam, lParam, result)) return true;
  if (message == WM_COMMAND) {
    auto it = m_commands.find(LOWORD(wParam));
    if (it != m_commands.end()) {
      auto handler = it->second;  // a handler may replace itself
      handler(HIWORD(wParam));
      result = 0;
      return true;
    }
  }
  auto it = m_handlers.find(message);
  if (it == m_handlers.end()) return false;
  auto handler = it->second;
  result = handler(wParam, lParam);
  return true;
}

LRESULT Window::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (m_kind) {
    case Kind::Subclassed:
      return ::DefSubclassProc(m_hWnd, message, wParam, lParam);
    case Kind::OwnClass:
      return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
    default:
      return 0;  // dialogs: the dialog manager does the default processing
  }
}

void Window::TrackHoverAsButton(HoverTracker& hover, std::function<void()> changed) {
  OnMessage(WM_MOUSEMOVE, [this, &hover, changed](WPARAM w, LPARAM l) {
    if (hover.Enter(m_hWnd)) changed();
    return DefaultProc(WM_MOUSEMOVE, w, l);
  });
  OnMessage(WM_MOUSELEAVE, [this, &hover, changed](WPARAM w, LPARAM l) {
    hover.Leave();
    changed();
    return DefaultProc(WM_MOUSELEAVE, w, l);
  });
  OnMessage(WM_LBUTTONDBLCLK, [this](WPARAM w, LPARAM l) { return DefaultProc(WM_LBUTTONDOWN, w, l); });
}

std::wstring Window::GetText() const {
  const int len = ::GetWindowTextLengthW(m_hWnd);
  std::wstring text(static_cast<size_t>(len) + 1, L'\0');
  const int got = ::GetWindowTextW(m_hWnd, text.data(), len + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

RECT Window::ClientRect() const {
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  return rc;
}

RECT Window::WindowRectOnParent() const {
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

void CentreOverOwner(HWND window) {
  RECT area{};
  HWND owner = ::GetWindow(window, GW_OWNER);
  if (!owner || !::IsWindowVisible(owner) || ::IsIconic(owner) || !::GetWindowRect(owner, &area))
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT own{};
  ::GetWindowRect(window, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  const int x = area.left + ((area.right - area.left) - width) / 2;
  const int y = area.top + ((area.bottom - area.top) - height) / 2;
  ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace brisane::fw
