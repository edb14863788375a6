#include "framework/dialog.h"

namespace brisane::fw {
namespace {

void PushText(std::vector<WORD>& out, const std::wstring& text) {
  for (wchar_t c : text) out.push_back(static_cast<WORD>(c));
  out.push_back(0);
}

// Messages whose dialog-procedure result is the message result itself.
bool ReturnsDirectly(UINT message) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<WORD> BuildEmptyDialogTemplate(const DialogFrame& frame) {
  std::vector<WORD> t;
  DWORD style = frame.style;
  if (!frame.fontFace.empty())
    style |= DS_SETFONT;
  else
    style &= ~static_cast<DWORD>(DS_SETFONT);
  t.push_back(LOWORD(style));
  t.push_back(HIWORD(style));
  t.push_back(LOWORD(frame.exStyle));
  t.push_back(HIWORD(frame.exStyle));
  t.push_back(0);  // no items
  t.push_back(0);  // x
  t.push_back(0);  // y
  t.push_back(static_cast<WORD>(frame.cxDlu));
  t.push_back(static_cast<WORD>(frame.cyDlu));
  t.push_back(0);  // no menu
  t.push_back(0);  // default class
  PushText(t, frame.title);
  if (style & DS_SETFONT) {
    t.push_back(frame.fontPoints);
    PushText(t, frame.fontFace);
  }
  return t;
}

Dialog::Dialog(UINT templateId, DialogFrame frame) : m_frame(std::move(frame)), m_templateId(templateId) {}

Dialog::~Dialog() = default;

HWND Dialog::CreateWindowFromTemplate(HWND parent) {
  const std::vector<WORD> tmpl = BuildEmptyDialogTemplate(m_frame);
  return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()),
                                      parent, &Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

bool Dialog::Create(HWND parent) {
  if (m_hWnd) return false;
  m_modal = false;
  return CreateWindowFromTemplate(parent) != nullptr;
}

INT_PTR Dialog::DoModal(HWND parent) {
  if (m_hWnd) return -1;
  m_modal = true;
  m_ended = false;
  m_result = -1;
  HWND hwnd = CreateWindowFromTemplate(parent);
  if (!hwnd) {
    m_modal = false;
    return -1;
  }
  const bool disableParent = parent && ::IsWindowEnabled(parent);
  if (disableParent) ::EnableWindow(parent, FALSE);
  if (!m_ended) ::ShowWindow(hwnd, SW_SHOW);

  MSG msg;
  while (!m_ended) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {  // WM_QUIT: leave the loop and hand the quit on to an outer loop
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got == -1) break;
    if (PreTranslateMessage(msg)) continue;
    if (m_hWnd && ::IsDialogMessageW(m_hWnd, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  if (disableParent) {
    ::EnableWindow(parent, TRUE);
    ::SetActiveWindow(parent);
  }
  if (m_hWnd) ::DestroyWindow(m_hWnd);
  m_modal = false;
  return m_result;
}

void Dialog::EndDialog(INT_PTR result) {
  m_result = result;
  m_ended = true;
  if (m_hWnd) ::ShowWindow(m_hWnd, SW_HIDE);
  ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wake the loop
}

bool Dialog::PreTranslateMessage(MSG&) {
  return false;
}

void Dialog::OnOK() {
  if (m_modal) EndDialog(IDOK);
}

void Dialog::OnCancel() {
  if (m_modal) EndDialog(IDCANCEL);
}

bool Dialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (Window::HandleMessage(message, wParam, lParam, result)) return true;
  if (message == WM_COMMAND && (lParam == 0 || HIWORD(wParam) == BN_CLICKED)) {
    if (LOWORD(wParam) == IDOK) {
      OnOK();
      result = 0;
      return true;
    }
    if (LOWORD(wParam) == IDCANCEL) {
      OnCancel();
      result = 0;
      return true;
    }
  }
  return false;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* self = static_cast<Dialog*>(FromHandle(hwnd));
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lParam);
    self->AttachHandle(hwnd, Kind::Dialog);
    return self->OnInitDialog();
  }
  if (!self) return FALSE;
  bool handled = false;
  LRESULT result = self->Dispatch(message, wParam, lParam, handled);
  if (message == WM_NCDESTROY) {
    self->DetachHandle();
    self->OnFinalDestroy();
    return handled ? TRUE : FALSE;
  }
  if (!handled) return FALSE;
  if (ReturnsDirectly(message)) return static_cast<INT_PTR>(result);
  ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace brisane::fw
