/*
 * Gives every page its window behaviour. The constructor hooks painting: the page colour fills the
 * client area, and a placeholder title is drawn centred in grey with the dialog's font. Questions
 * go to the test hook when one is set, or else to a message box. Chain steps go to the parent
 * window, and check boxes and enabling are handled by control id.
 */
#include "pages/page_base.h"

#include "framework/handles.h"
#include "framework/paint.h"
#include "pages/hub_messages.h"
#include "ui/message_box.h"

namespace {

// A child control dialog of 400 by 300 dialog units, built from the empty template.
brisane::fw::DialogFrame PageFrame() {
  brisane::fw::DialogFrame frame;
  frame.style = WS_CHILD | DS_CONTROL;
  frame.cxDlu = 400;
  frame.cyDlu = 300;
  return frame;
}

}  // namespace

CPageBase::CPageBase(UINT templateId, CBrisaneApp& app) : Dialog(templateId, PageFrame()), m_app(app) {
  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) { return OnPaint(); });
  // Reporting the erase as done avoids a separate erase, because OnPaint fills the whole client
  // area itself.
  OnMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) { return LRESULT{1}; });
}

LRESULT CPageBase::OnPaint() {
  brisane::fw::PaintDc paint(m_hWnd);
  HDC dc = paint.Get();
  RECT rc = ClientRect();
  brisane::fw::UniqueBrush brush(::CreateSolidBrush(kPageColour));
  ::FillRect(dc, &rc, brush.Get());
  if (!m_placeholderTitle.empty()) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, 0x808080);
    // The scope puts back the previously selected font when it ends.
    brisane::fw::SelectObjectScope font(dc, reinterpret_cast<HGDIOBJ>(Send(WM_GETFONT)));
    ::DrawTextW(dc, m_placeholderTitle.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  return 0;
}

int CPageBase::Ask(UINT type, const std::wstring& text, int countdownSeconds) {
  // The test hook wins, and the countdown is then ignored.
  if (m_ask) return m_ask(type, text);
  return ShowMessageBox(type, countdownSeconds > 0 ? TRUE : FALSE, text.c_str(), countdownSeconds);
}

// Sent rather than posted, so the main window handles the step before StepChain returns.
void CPageBase::StepChain(int step) {
  ::SendMessageW(::GetParent(m_hWnd), kMsgChainStep, TemplateId(), static_cast<LPARAM>(step));
}

bool CPageBase::IsChecked(UINT id) const {
  return ::SendDlgItemMessageW(m_hWnd, static_cast<int>(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CPageBase::SetChecked(UINT id, bool checked) {
  ::SendDlgItemMessageW(m_hWnd, static_cast<int>(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CPageBase::EnableControl(UINT id, bool enable) {
  ::EnableWindow(::GetDlgItem(m_hWnd, static_cast<int>(id)), enable ? TRUE : FALSE);
}
