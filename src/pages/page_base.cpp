#include "pages/page_base.h"

#include "framework/handles.h"
#include "framework/paint.h"

namespace {

brisane::fw::DialogFrame PageFrame() {
  brisane::fw::DialogFrame frame;
  frame.style = WS_CHILD | DS_CONTROL;
  frame.cxDlu = 400;
  frame.cyDlu = 300;
  return frame;
}

constexpr COLORREF kPageColour = 0xEDEDED;

}  // namespace

CPageBase::CPageBase(UINT templateId, CBrisaneApp& app) : Dialog(templateId, PageFrame()), m_app(app) {
  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) { return OnPaint(); });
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
    brisane::fw::SelectObjectScope font(dc, reinterpret_cast<HGDIOBJ>(Send(WM_GETFONT)));
    ::DrawTextW(dc, m_placeholderTitle.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  return 0;
}
