/*
 * Draws the catalogue images as a scrolling, owner-drawn list with one install button per row in
 * view. Scroll position, row places and tab filtering live in m_model; m_rows holds the drawing
 * data at the same indexes. Every scroll, resize or tab change ends in Relayout. Relayout syncs
 * the scroll bar and hands pooled buttons to the visible rows, giving each the id
 * kButtonBaseId+row+1. Clicks on the list go to the parent as WM_NOTIFY; a button click posts the
 * row's image index to the top-level window as kMsgImageChosen.
 */
#include "catalogue/os_list_ctrl.h"

#include <windowsx.h>

#include <algorithm>

#include "pages/hub_messages.h"
#include "text/stored_text.h"
#include "ui/picture_controls.h"

using brisane::catalogue::kOsRowHeight;

namespace {

const wchar_t* ListClassName() {
  return LW("BrisaneOsList");
}

constexpr COLORREF kBackground = 0xFFFFFF;
constexpr COLORREF kRowLine = 0xE6E6E6;
constexpr COLORREF kTitleColour = 0x000000;
constexpr COLORREF kTextColour = RGB(52, 52, 52);

// In icon order: 7, 8, 10, 11, XP; others get the "?" icon.
std::array<std::wstring, 5> FamilyNames() {
  // FamilyIcon matches against this order, and its result indexes m_icons; the sixth icon is for
  // families not listed.
  return {LW("win7"), LW("win8"), LW("win10"), LW("win11"), LW("winxp")};
}

}  // namespace

CMyOsListCtrl::CMyOsListCtrl() {
  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Paint(dc);
    ::EndPaint(m_hWnd, &ps);
    return LRESULT{0};
  });
  // Paint fills the whole client area itself, so the default erase is skipped to avoid flicker.
  OnMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) { return LRESULT{1}; });
  OnMessage(WM_VSCROLL, [this](WPARAM w, LPARAM) { return OnVScroll(w); });
  OnMessage(WM_MOUSEWHEEL, [this](WPARAM w, LPARAM) {
    // One wheel notch (WHEEL_DELTA) moves one row height; turning the wheel forward gives a
    // positive delta and scrolls up.
    ScrollBy(-GET_WHEEL_DELTA_WPARAM(w) * kOsRowHeight / WHEEL_DELTA);
    return LRESULT{0};
  });
  OnMessage(WM_SIZE, [this](WPARAM, LPARAM) {
    // A zero move re-clamps the position to the new height, so a larger window does not leave
    // empty space below the last row.
    m_model.ScrollBy(0, ClientHeight());
    Relayout();
    return LRESULT{0};
  });
  OnMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM) {
    ::SetFocus(m_hWnd);
    Notify(kNotifyClick);
    return LRESULT{0};
  });
  OnMessage(WM_RBUTTONDOWN, [this](WPARAM, LPARAM) {
    Notify(kNotifyRightClick);
    return LRESULT{0};
  });
  OnMessage(WM_LBUTTONDBLCLK, [this](WPARAM, LPARAM) {
    Notify(kNotifyDoubleClick);
    return LRESULT{0};
  });
  OnMessage(WM_COMMAND, [this](WPARAM w, LPARAM) {
    // A row's install button: the image's index goes to the top-level window.
    const UINT id = LOWORD(w);
    // Released buttons get id 0 and never pass this test; id kButtonBaseId+1 is row 0.
    if (HIWORD(w) == BN_CLICKED && id > kButtonBaseId && id <= kButtonBaseId + m_rows.size()) {
      const std::size_t row = id - kButtonBaseId - 1;
      ::PostMessageW(::GetAncestor(m_hWnd, GA_ROOT), kMsgImageChosen,
                     static_cast<WPARAM>(m_model.Rows()[row].imageIndex), 0);
    }
    return LRESULT{0};
  });
}

CMyOsListCtrl::~CMyOsListCtrl() = default;

bool CMyOsListCtrl::Create(HWND parent, const RECT& rect) {
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to reach the double-click handler.
  RegisterWindowClass(ListClassName(), CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, nullptr,
                      ::LoadCursorW(nullptr, IDC_ARROW));
  if (!CreateEx(0, ListClassName(), L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN | WS_TABSTOP, rect,
                parent, kListId))
    return false;
  m_titleFont.SetPoint(120, LW("Microsoft YaHei"));
  m_textFont.SetPoint(95, LW("Microsoft YaHei"));
  const wchar_t* iconNames[6] = {LW("os_family1.png"), LW("os_family2.png"), LW("os_family3.png"),
                                 LW("os_family5.png"), LW("os_family4.png"), LW("os_other.png")};
  // A picture that fails to load stays empty, and PaintRow then draws no icon for it.
  for (std::size_t i = 0; i < m_icons.size(); ++i) m_icons[i] = brisane::ui::Picture::Load(iconNames[i]);
  Relayout();
  return true;
}

int CMyOsListCtrl::ClientHeight() const {
  const RECT rc = ClientRect();
  return rc.bottom - rc.top;
}

void CMyOsListCtrl::RemoveAll() {
  m_rows.clear();
  m_model.Clear();
  // With no rows in the model, Relayout finds none in view and frees every pooled button.
  Relayout();  // hides every button
}

void CMyOsListCtrl::AddRow(int imageIndex, const COnlinefileinfo* image) {
  RowData data;
  data.image = image;
  data.icon = brisane::catalogue::FamilyIcon(image->family, FamilyNames());
  m_rows.push_back(data);
  m_model.AddRow(imageIndex, image->categoryMask);
}

brisane::ui::CMyButtonEx* CMyOsListCtrl::NewButton() {
  auto button = std::make_unique<brisane::ui::CMyButtonEx>();
  // Buttons are created without WS_VISIBLE and with id 0; Relayout shows them and gives them ids.
  if (!button->Create(m_hWnd, 0, LW("立即安装"), RECT{0, 0, 100, 33}, WS_CHILD)) return nullptr;
  button->SetColours(RGB(56, 172, 231), RGB(255, 255, 255), RGB(170, 78, 65));
  button->SetPointFont(100, LW("Microsoft YaHei"), false);
  // SIZE_MAX marks a pooled button that serves no row.
  m_buttons.push_back({std::move(button), SIZE_MAX});
  return m_buttons.back().button.get();
}

HWND CMyOsListCtrl::RowButton(std::size_t row) const {
  // A linear search of the pool; it holds only about as many buttons as rows fit in view.
  for (const PooledButton& b : m_buttons)
    if (b.row == row) return b.button->Hwnd();
  return nullptr;
}

bool CMyOsListCtrl::SelectTab(int tab) {
  // The tab is refused when the model rejects it, and then the layout is left as it was.
  if (!m_model.SelectTab(tab, ClientHeight())) return false;
  Relayout();
  return true;
}

void CMyOsListCtrl::ScrollBy(int delta) {
  m_model.ScrollBy(delta, ClientHeight());
  Relayout();
}

LRESULT CMyOsListCtrl::OnVScroll(WPARAM wParam) {
  const int page = ClientHeight();
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      // Line steps are 20 pixels, page steps the client height.
      ScrollBy(-20);
      break;
    case SB_LINEDOWN:
      ScrollBy(20);
      break;
    case SB_PAGEUP:
      ScrollBy(-page);
      break;
    case SB_PAGEDOWN:
      ScrollBy(page);
      break;
    case SB_TOP:
      m_model.ScrollTo(0, page);
      Relayout();
      break;
    case SB_BOTTOM:
      m_model.ScrollTo(m_model.ScrollRange(), page);
      Relayout();
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // SIF_TRACKPOS reads the full 32-bit drag position, since the position in wParam has only 16
      // bits.
      SCROLLINFO si{sizeof si, SIF_TRACKPOS};
      ::GetScrollInfo(m_hWnd, SB_VERT, &si);
      m_model.ScrollTo(si.nTrackPos, page);
      Relayout();
      break;
    }
    default:
      break;
  }
  return 0;
}

void CMyOsListCtrl::Relayout() {
  if (!m_hWnd) return;
  const int height = ClientHeight();
  // Without SIF_DISABLENOSCROLL the bar hides while every row fits.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS};
  si.nMin = 0;
  // nMax is inclusive: a range of 600 with a page of 400 becomes 0..599, and the bar hides when
  // the range fits the page.
  si.nMax = std::max(0, m_model.ScrollRange() - 1);
  si.nPage = static_cast<UINT>(std::max(0, height));
  si.nPos = m_model.ScrollPos();
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
  // The rows in view, each with its place; a button that served one of them keeps it.
  const auto& rows = m_model.Rows();
  std::vector<std::pair<std::size_t, brisane::catalogue::OsListModel::ButtonPlace>> inView;
  for (std::size_t i = 0; i < rows.size() && i < m_rows.size(); ++i) {
    const auto place = m_model.ButtonFor(rows[i], 0, height);
    if (place.visible) inView.emplace_back(i, place);
  }
  const auto wanted = [&](std::size_t row) {
    return std::any_of(inView.begin(), inView.end(), [row](const auto& v) { return v.first == row; });
  };
  // The first pass frees buttons whose rows left the view, so the second pass can reuse them.
  for (PooledButton& b : m_buttons) {
    if (b.row != SIZE_MAX && !wanted(b.row)) {
      ::ShowWindow(b.button->Hwnd(), SW_HIDE);
      ::SetWindowLongPtrW(b.button->Hwnd(), GWLP_ID, 0);  // no longer any row's
      b.row = SIZE_MAX;
    }
  }
  for (const auto& [row, place] : inView) {
    HWND button = RowButton(row);
    if (!button) {
      auto free =
          std::find_if(m_buttons.begin(), m_buttons.end(), [](const PooledButton& b) { return b.row == SIZE_MAX; });
      if (free == m_buttons.end()) {
        // If no button can be created, that row is shown without one.
        if (!NewButton()) continue;
        free = m_buttons.end() - 1;
      }
      free->row = row;
      button = free->button->Hwnd();
      ::SetWindowLongPtrW(button, GWLP_ID, static_cast<LONG_PTR>(kButtonBaseId + row + 1));
    }
    ::SetWindowPos(button, nullptr, place.left, place.top, 100, 33, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMyOsListCtrl::Paint(HDC target) {
  const RECT rc = ClientRect();
  // Everything is drawn into a memory DC that is copied to the window.
  brisane::ui::CMyMemDC mem(target);  // no flicker while the rows scroll
  HDC dc = mem.Get();
  HBRUSH background = ::CreateSolidBrush(kBackground);
  ::FillRect(dc, &rc, background);
  ::DeleteObject(background);
  const auto& rows = m_model.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A negative position marks a row filtered out by the current tab.
    if (rows[i].position < 0) continue;
    const int top = m_model.RowTop(rows[i]);
    // Rows wholly above or below the client area are skipped.
    if (top >= rc.bottom || top + kOsRowHeight <= 0) continue;
    PaintRow(dc, m_rows[i], top, rc.right);
  }
  // A tab with no visible rows shows a centred notice instead of an empty white area.
  if (m_model.VisibleCount() == 0) {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kTextColour);
    HGDIOBJ old = ::SelectObject(dc, m_textFont.Get());
    RECT text = rc;
    ::DrawTextW(dc, LW("此分类下暂时没有可安装的系统"), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, old);
  }
}

void CMyOsListCtrl::PaintRow(HDC dc, const RowData& data, int top, int width) {
  // The icon index comes from FamilyIcon, which AddRow stored.
  if (m_icons[static_cast<std::size_t>(data.icon)])
    m_icons[static_cast<std::size_t>(data.icon)]->Draw(dc, RECT{10, top + 10, 98, top + 70});
  ::SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = ::SelectObject(dc, m_titleFont.Get());
  ::SetTextColor(dc, kTitleColour);
  // Every text keeps to its own place and ends in "…" when longer, never cut inside a glyph.
  const auto drawIn = [dc](const std::wstring& text, RECT rc) {
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc,
                DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  };
  drawIn(data.image->title, RECT{120, top + 5, 670, top + 29});
  ::SelectObject(dc, m_textFont.Get());
  ::SetTextColor(dc, kTextColour);
  drawIn(data.image->description, RECT{120, top + 30, 670, top + 52});
  drawIn(data.image->info1, RECT{120, top + 54, 312, top + 76});
  drawIn(data.image->info2, RECT{320, top + 54, 512, top + 76});
  drawIn(std::wstring(LW("格式：")) + data.image->format, RECT{520, top + 54, 670, top + 76});
  ::SelectObject(dc, old);
  HPEN pen = ::CreatePen(PS_SOLID, 1, kRowLine);
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  ::MoveToEx(dc, 0, top + kOsRowHeight - 1, nullptr);
  ::LineTo(dc, width, top + kOsRowHeight - 1);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
}

void CMyOsListCtrl::Notify(UINT code) {
  NMHDR header{m_hWnd, kListId, code};
  ::SendMessageW(::GetParent(m_hWnd), WM_NOTIFY, kListId, reinterpret_cast<LPARAM>(&header));
}
