// The drawn message box: a dark title band with the caption, a white body with the icon and
// the message, one or two coloured buttons, an optional countdown on the first button.
#include "ui/message_box.h"

#include <mutex>

#include "framework/handles.h"
#include "framework/paint.h"
#include "text/stored_text.h"
#include "ui/picture.h"

namespace brisane::ui {
namespace {

std::mutex g_settingsLock;
MessageBoxColours g_colours;
HWND g_owner = nullptr;

fw::DialogFrame BoxTemplate() {
  fw::DialogFrame frame;
  frame.style = WS_POPUP | WS_SYSMENU | DS_SETFONT;
  frame.exStyle = 0;
  frame.cxDlu = 200;
  frame.cyDlu = 100;
  return frame;
}

void FillSolid(HDC dc, const RECT& rc, COLORREF colour) {
  fw::UniqueBrush brush(::CreateSolidBrush(colour));
  ::FillRect(dc, &rc, brush.Get());
}

RECT ToRect(const BoxRect& r) {
  return RECT{r.left, r.top, r.right, r.bottom};
}

}  // namespace

void SetMessageBoxColours(const MessageBoxColours& colours) {
  std::lock_guard lock(g_settingsLock);
  g_colours = colours;
}

MessageBoxColours GetMessageBoxColours() {
  std::lock_guard lock(g_settingsLock);
  return g_colours;
}

void SetMessageBoxOwner(HWND owner) {
  std::lock_guard lock(g_settingsLock);
  g_owner = owner;
}

HWND GetMessageBoxOwner() {
  std::lock_guard lock(g_settingsLock);
  return g_owner;
}

CMyMessageBox::CMyMessageBox(UINT type, BOOL autoClose, const std::wstring& text, int seconds)
    : Dialog(kTemplateId, BoxTemplate()), m_uType(type), m_countdown(autoClose != FALSE, seconds) {
  const MessageBoxColours colours = GetMessageBoxColours();
  m_clrTitleBand = colours.entries[1];
  m_clrBody = colours.entries[3];
  m_clrText = colours.entries[2];
  m_clrTitleText = colours.entries[0];
  for (int i = 0; i < 4; ++i) m_clrButton[i] = colours.entries[4 + i];

  m_strText = text;
  m_strFace = LW("Microsoft YaHei");
  m_fontCaption.SetPoint(100, m_strFace);
  m_fontText.SetPoint(100, m_strFace);

  switch (type & 0xF0) {
    case MB_ICONWARNING:
      m_strCaption = LW("警告");
      m_strIconName = LW("msgbox_warning.png");
      break;
    case MB_ICONERROR:
      m_strCaption = LW("错误");
      m_strIconName = LW("msgbox_error.png");
      break;
    case MB_ICONQUESTION:
      m_strCaption = LW("询问");
      m_strIconName = LW("msgbox_question.png");
      break;
    default:
      m_strCaption = LW("提示");
      m_strIconName = LW("msgbox_info.png");
      break;
  }
  m_pIcon = Picture::Load(m_strIconName);

  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) {
    fw::PaintDc paint(m_hWnd);
    const RECT rc = ClientRect();
    fw::OffscreenDc offscreen(paint.Get(), rc);
    Paint(offscreen.Get(), rc);
    return LRESULT{0};
  });
  OnMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) { return LRESULT{TRUE}; });
  OnCommand(kFirstButtonId, [this] { OnOK(); });
  OnCommand(kSecondButtonId, [this] { OnCancel(); });
  // Enter: the dialog manager sends IDOK; answer as the button that has the focus.
  OnCommand(IDOK, [this] {
    if (m_btnSecond.Hwnd() && ::GetFocus() == m_btnSecond.Hwnd())
      OnCancel();
    else
      OnOK();
  });
  OnMessage(WM_TIMER, [this](WPARAM id, LPARAM l) -> LRESULT {
    if (id != kCountdownTimer) return DefaultProc(WM_TIMER, id, l);
    if (m_countdown.Tick()) {
      StopCountdown();
      OnOK();
    } else if (m_countdown.Active()) {
      m_btnFirst.SetText(CountdownCaption(m_strFirstCaption, m_countdown.Seconds()));
    }
    return 0;
  });
  OnMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM) {
    if (m_countdown.Active()) {
      m_countdown.Cancel();
      StopCountdown();
      m_btnFirst.SetText(m_strFirstCaption);
    }
    // Any point of the box drags it.
    Send(WM_NCLBUTTONDOWN, HTCAPTION, 0);
    return LRESULT{0};
  });
}

CMyMessageBox::~CMyMessageBox() = default;

namespace {

// The work area of the monitor the box is on (the owner's, before the box is placed).
RECT WorkAreaOf(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HWND anchor = ::GetWindow(window, GW_OWNER) ? ::GetWindow(window, GW_OWNER) : window;
  if (::GetMonitorInfoW(::MonitorFromWindow(anchor, MONITOR_DEFAULTTOPRIMARY), &info)) return info.rcWork;
  RECT area{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

}  // namespace

void CMyMessageBox::ComputeLayout() {
  fw::WindowDc dc(m_hWnd);
  fw::SelectObjectScope font(dc.Get(), m_fontText.Get());
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc.Get(), &metrics);
  TextMeasure measure;
  measure.lineHeight = metrics.tmHeight;
  measure.extents = [&](std::wstring_view line) {
    std::vector<int> extents(line.size());
    SIZE extent{};
    if (!::GetTextExtentExPointW(dc.Get(), line.data(), static_cast<int>(line.size()), 0, nullptr, extents.data(),
                                 &extent))
      extents.clear();
    return extents;
  };
  const RECT work = WorkAreaOf(m_hWnd);
  m_lines = FitMessageLines(m_strText, LW("\n"), measure, {work.right - work.left, work.bottom - work.top}, m_metrics);
  std::vector<BoxSize> sizes;
  for (const std::wstring& line : m_lines) {
    SIZE extent{};
    ::GetTextExtentPoint32W(dc.Get(), line.c_str(), static_cast<int>(line.size()), &extent);
    sizes.push_back({extent.cx, extent.cy});
  }
  m_layout = ComputeMessageBoxLayout(sizes, IsYesNo(), m_metrics);
  m_lineHeight = metrics.tmHeight;
}

void CMyMessageBox::PlaceWindow() {
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_layout.width, m_layout.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  fw::CentreOverOwner(m_hWnd);
  // Centred over an owner near the screen's edge, a large box would leave the screen.
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  const RECT work = WorkAreaOf(m_hWnd);
  const BoxRect placed =
      PlaceInside({rc.left, rc.top, rc.right, rc.bottom}, {work.left, work.top, work.right, work.bottom});
  if (placed.left != rc.left || placed.top != rc.top)
    ::SetWindowPos(m_hWnd, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMyMessageBox::CreateButtons() {
  const std::wstring face = m_strFace;
  auto make = [&](CColorButton& button, UINT id, const std::wstring& caption, const BoxRect& r) {
    button.Create(m_hWnd, id, caption, ToRect(r), WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    button.SetPointFont(100, face, false);
    button.SetColours(m_clrButton[0], m_clrButton[1], m_clrButton[2], m_clrButton[3]);
  };
  if (IsYesNo()) {
    make(m_btnFirst, kFirstButtonId, LW("是"), m_layout.firstButton);
    make(m_btnSecond, kSecondButtonId, LW("否"), m_layout.secondButton);
  } else {
    make(m_btnFirst, kFirstButtonId, LW("确定"), m_layout.firstButton);
  }
  m_strFirstCaption = m_btnFirst.GetText();
  // MB_DEFBUTTON2: a question whose safe answer is no starts on its second button.
  ::SetFocus(IsYesNo() && (m_uType & MB_DEFMASK) == MB_DEFBUTTON2 ? m_btnSecond.Hwnd() : m_btnFirst.Hwnd());
}

BOOL CMyMessageBox::OnInitDialog() {
  // The box draws its own caption and text; its window text (never shown) is the message,
  // for screen readers and for tests that read the boxes of another process.
  ::SetWindowTextW(m_hWnd, m_strText.c_str());
  ComputeLayout();
  PlaceWindow();
  CreateButtons();
  if (m_countdown.Active()) m_timerRunning = ::SetTimer(m_hWnd, kCountdownTimer, 1000, nullptr) != 0;
  return FALSE;  // the focus is set already
}

void CMyMessageBox::Paint(HDC dc, const RECT& rc) {
  RECT band = rc;
  band.bottom = rc.top + m_metrics.titleBand;
  FillSolid(dc, band, m_clrTitleBand);
  RECT body = rc;
  body.top = band.bottom;
  FillSolid(dc, body, m_clrBody);

  ::SetBkMode(dc, TRANSPARENT);
  {
    fw::SelectObjectScope font(dc, m_fontCaption.Get());
    ::SetTextColor(dc, m_clrTitleText);
    std::wstring caption = std::wstring(LW("Brisane - ")) + m_strCaption;
    RECT captionRc = band;
    captionRc.left += m_metrics.sideMargin;
    ::DrawTextW(dc, caption.c_str(), -1, &captionRc, DT_SINGLELINE | DT_VCENTER);
  }
  if (!m_strText.empty()) {
    fw::SelectObjectScope font(dc, m_fontText.Get());
    ::SetTextColor(dc, m_clrText);
    // The lines were broken to fit the box when it was laid out; each is drawn as it is.
    RECT lineRc = ToRect(m_layout.textRect);
    for (const std::wstring& line : m_lines) {
      lineRc.bottom = lineRc.top + m_lineHeight;
      ::DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &lineRc,
                  DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      lineRc.top = lineRc.bottom;
    }
  }
  if (m_pIcon) m_pIcon->Draw(dc, ToRect(m_layout.iconRect));
}

void CMyMessageBox::StopCountdown() {
  if (m_timerRunning) ::KillTimer(m_hWnd, kCountdownTimer);
  m_timerRunning = false;
}

void CMyMessageBox::Finish(int result) {
  m_nResult = result;
  StopCountdown();
  if (IsModal()) EndDialog(result);
}

void CMyMessageBox::OnOK() {
  Finish(IsYesNo() ? IDYES : IDOK);
}

void CMyMessageBox::OnCancel() {
  Finish(IDNO);
}

}  // namespace brisane::ui

int ShowMessageBox(UINT type, BOOL autoClose, const wchar_t* text, int seconds) {
  brisane::ui::CMyMessageBox box(type, autoClose, text ? text : L"", seconds);
  const INT_PTR result = box.DoModal(brisane::ui::GetMessageBoxOwner());
  if (result == -1) return (type & MB_YESNO) == MB_YESNO ? IDNO : IDOK;  // the box could not be shown
  return static_cast<int>(result);
}
