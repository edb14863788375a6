#include "ui/menu_xp.h"

#include <commctrl.h>

namespace brisane::ui {
namespace {

constexpr UINT_PTR kOwnerSubclassId = 0x4D585031;  // 'MXP1'

}  // namespace

CMenuXPItem::~CMenuXPItem() {
  if (m_hIcon) ::DestroyIcon(m_hIcon);
}

CMenuXPText::CMenuXPText(UINT id, const std::wstring& text, HICON icon) {
  m_nId = id;
  m_strText = text;
  m_hIcon = icon;
}

CMenuXPSeparator::CMenuXPSeparator() {
  m_bSeparator = true;
}

CMenuXPSideBar::CMenuXPSideBar(const std::wstring& text) {
  m_bSideBar = true;
  m_strText = text;
}

CMenuXP::CMenuXP()
    : m_clrBackground(::GetSysColor(COLOR_MENU)),
      m_clrSelectedBar(::GetSysColor(COLOR_HIGHLIGHT)),
      m_clrSelectedText(::GetSysColor(COLOR_HIGHLIGHTTEXT)),
      m_clrText(::GetSysColor(COLOR_MENUTEXT)),
      m_clrDisabledText(::GetSysColor(COLOR_GRAYTEXT)) {
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof(ncm);
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) {
    m_font.Reset(::CreateFontIndirectW(&ncm.lfMenuFont));
    ncm.lfMenuFont.lfWeight = FW_BOLD;
    m_boldFont.Reset(::CreateFontIndirectW(&ncm.lfMenuFont));
  } else {
    m_font.Reset(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));  // deleting a stock font does nothing
  }
}

CMenuXP::~CMenuXP() {
  if (m_hMenu) ::DestroyMenu(m_hMenu);
}

bool CMenuXP::CreatePopupMenu() {
  if (m_hMenu) return false;
  m_hMenu = ::CreatePopupMenu();
  return m_hMenu != nullptr;
}

bool CMenuXP::AppendItem(std::unique_ptr<CMenuXPItem> item, UINT flags) {
  if (!m_hMenu || !item) return false;
  UINT type = MF_OWNERDRAW | flags;
  if (item->m_bSeparator) type |= MF_SEPARATOR;
  if (item->m_bSideBar) type |= MF_DISABLED;
  if (!::AppendMenuW(m_hMenu, type, item->m_nId, reinterpret_cast<LPCWSTR>(item.get()))) return false;
  m_items.push_back(std::move(item));
  return true;
}

bool CMenuXP::AppendSeparator() {
  return AppendItem(std::make_unique<CMenuXPSeparator>());
}

void CMenuXP::SetBackgroundPicture(HBITMAP bitmap) {
  m_memDC.Reset();
  m_bBackBitmap = false;
  if (!bitmap) return;
  m_memDC.Reset(::CreateCompatibleDC(fw::WindowDc(nullptr).Get()));
  if (m_memDC) {
    ::SelectObject(m_memDC.Get(), bitmap);
    m_bBackBitmap = true;
  }
}

const CMenuXPItem* CMenuXP::ItemFromData(ULONG_PTR data) const {
  for (const auto& item : m_items)
    if (reinterpret_cast<ULONG_PTR>(item.get()) == data)
      return item->m_marker == kMenuItemMarker ? item.get() : nullptr;
  return nullptr;
}

BOOL CMenuXP::Track(HWND owner, int x, int y, UINT flags) {
  if (!m_hMenu || !owner) return FALSE;
  const bool hooked =
      ::SetWindowSubclass(owner, &CMenuXP::OwnerProc, kOwnerSubclassId, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
  const BOOL result = ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner, nullptr);
  if (hooked) ::RemoveWindowSubclass(owner, &CMenuXP::OwnerProc, kOwnerSubclassId);
  return result;
}

LRESULT CALLBACK CMenuXP::OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR refData) {
  auto* self = reinterpret_cast<CMenuXP*>(refData);
  if (message == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (mis && mis->CtlType == ODT_MENU && self->MeasureItem(*mis)) return TRUE;
  } else if (message == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (dis && dis->CtlType == ODT_MENU && self->DrawItem(*dis)) return TRUE;
  }
  return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

bool CMenuXP::MeasureItem(MEASUREITEMSTRUCT& mis) const {
  const CMenuXPItem* item = ItemFromData(mis.itemData);
  if (!item) return false;
  MenuMeasureInput in;
  in.separator = item->m_bSeparator;
  in.sideBar = item->m_bSideBar;
  in.noLayout = item->m_bNoLayout;
  in.iconSize = item->m_nIconSize;
  in.menuCheckHeight = ::GetSystemMetrics(SM_CYMENUCHECK);
  in.menuCheckWidth = ::GetSystemMetrics(SM_CXMENUCHECK);
  if (!item->m_bSeparator && !item->m_bSideBar) {
    fw::WindowDc dc(nullptr);
    fw::SelectObjectScope font(dc.Get(), m_boldFont ? m_boldFont.Get() : m_font.Get());
    SIZE extent{};
    ::GetTextExtentPoint32W(dc.Get(), item->m_strText.c_str(), static_cast<int>(item->m_strText.size()), &extent);
    in.text = {extent.cx, extent.cy};
  }
  const MenuItemSize size = MeasureMenuItem(in);
  mis.itemWidth = static_cast<UINT>(size.cx > 0 ? size.cx : 0);
  mis.itemHeight = static_cast<UINT>(size.cy > 0 ? size.cy : 0);
  return true;
}

bool CMenuXP::DrawItem(const DRAWITEMSTRUCT& dis) {
  const CMenuXPItem* item = ItemFromData(dis.itemData);
  if (!item) return false;
  const RECT rc = dis.rcItem;
  const bool selected = (dis.itemState & ODS_SELECTED) != 0;
  const bool disabled = (dis.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  const bool checked = (dis.itemState & ODS_CHECKED) != 0;
  if (item->m_bSideBar) {
    DrawSideBar(dis.hDC, rc, item->m_strText);
    return true;
  }
  DrawBackground(dis.hDC, rc, selected, disabled);
  if (item->m_bSeparator) {
    DrawSeparator(dis.hDC, rc);
    return true;
  }
  DrawSelection(dis.hDC, rc, selected, disabled);
  DrawIcon(dis.hDC, rc, *item, selected, checked, disabled);
  DrawText(dis.hDC, rc, *item, selected, disabled);
  return true;
}

void CMenuXP::DrawBackground(HDC dc, const RECT& rc, bool, bool) {
  if (m_bBackBitmap && m_memDC) {
    ::BitBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, m_memDC.Get(), rc.left, rc.top, SRCCOPY);
    return;
  }
  fw::UniqueBrush brush(::CreateSolidBrush(m_clrBackground));
  ::FillRect(dc, &rc, brush.Get());
}

void CMenuXP::DrawSelection(HDC dc, const RECT& rc, bool selected, bool disabled) {
  if (!selected || disabled) return;
  fw::UniqueBrush brush(::CreateSolidBrush(m_clrSelectedBar));
  ::FillRect(dc, &rc, brush.Get());
}

void CMenuXP::DrawIcon(HDC dc, const RECT& rc, const CMenuXPItem& item, bool selected, bool checked, bool disabled) {
  const int size = item.m_nIconSize;
  RECT iconRc{rc.left + 2, rc.top + (rc.bottom - rc.top - size - 4) / 2, rc.left + size + 6, 0};
  iconRc.bottom = iconRc.top + size + 4;
  if (!disabled && (checked || (selected && item.m_hIcon)))
    ::DrawEdge(dc, &iconRc, checked ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  if (!item.m_hIcon) return;
  const int x = iconRc.left + 2, y = iconRc.top + 2;
  if (disabled)
    DrawEmbossed(dc, item.m_hIcon, x, y, size);
  else
    ::DrawIconEx(dc, x, y, item.m_hIcon, size, size, 0, nullptr, DI_NORMAL);
}

void CMenuXP::DrawEmbossed(HDC dc, HICON icon, int x, int y, int size) {
  // A monochrome mask of the icon, painted offset in the highlight colour, then in the shadow colour.
  fw::UniqueMemoryDc maskDc(::CreateCompatibleDC(dc));
  fw::UniqueBitmap mask(::CreateBitmap(size, size, 1, 1, nullptr));
  if (!maskDc || !mask) return;
  {
    fw::SelectObjectScope keep(maskDc.Get(), mask.Get());
    RECT all{0, 0, size, size};
    ::FillRect(maskDc.Get(), &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::DrawIconEx(maskDc.Get(), 0, 0, icon, size, size, 0, nullptr, DI_MASK);
    ::DrawIconEx(maskDc.Get(), 0, 0, icon, size, size, 0, nullptr, DI_IMAGE);
    // Icon pixels that are not white become black in the mask.
    for (int pass = 0; pass < 2; ++pass) {
      fw::UniqueBrush brush(::CreateSolidBrush(::GetSysColor(pass == 0 ? COLOR_3DHILIGHT : COLOR_3DSHADOW)));
      HGDIOBJ old = ::SelectObject(dc, brush.Get());
      const COLORREF oldText = ::SetTextColor(dc, RGB(0, 0, 0));
      const COLORREF oldBack = ::SetBkColor(dc, RGB(255, 255, 255));
      // 0xB8074A (PSDPxax): brush where the mask is black, destination where it is white.
      ::BitBlt(dc, x + (pass == 0 ? 1 : 0), y + (pass == 0 ? 1 : 0), size, size, maskDc.Get(), 0, 0, 0xB8074A);
      ::SetTextColor(dc, oldText);
      ::SetBkColor(dc, oldBack);
      ::SelectObject(dc, old);
    }
  }
}

void CMenuXP::DrawSideBar(HDC dc, const RECT& rc, const std::wstring& text) {
  RECT bar = rc;
  RECT clip{};
  if (::GetClipBox(dc, &clip) != ERROR && clip.bottom > bar.bottom) bar.bottom = clip.bottom;
  const int height = bar.bottom - bar.top;
  for (int step = 0; step < 256; ++step) {
    RECT band{bar.left, bar.top + ::MulDiv(height, step, 256), bar.right, bar.top + ::MulDiv(height, step + 1, 256)};
    fw::UniqueBrush brush(::CreateSolidBrush(GradientStep(m_clrSideBarStart, m_clrSideBarEnd, step)));
    ::FillRect(dc, &band, brush.Get());
  }
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfWeight = FW_BOLD;
  lf.lfEscapement = lf.lfOrientation = 900;
  lf.lfCharSet = DEFAULT_CHARSET;
  wcscpy(lf.lfFaceName, L"Microsoft YaHei");
  fw::UniqueFont font(::CreateFontIndirectW(&lf));
  fw::SelectObjectScope keep(dc, font.Get());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(255, 255, 255));
  ::TextOutW(dc, bar.left + 2, bar.bottom - 4, text.c_str(), static_cast<int>(text.size()));
}

void CMenuXP::DrawText(HDC dc, const RECT& rc, const CMenuXPItem& item, bool selected, bool disabled) {
  RECT textRc = rc;
  textRc.left += item.m_bNoLayout ? 4 : item.m_nIconSize + 12;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, disabled ? m_clrDisabledText : selected ? m_clrSelectedText : m_clrText);
  fw::SelectObjectScope keep(dc, m_font.Get());
  ::DrawTextW(dc, item.m_strText.c_str(), static_cast<int>(item.m_strText.size()), &textRc,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void CMenuXP::DrawSeparator(HDC dc, const RECT& rc) {
  RECT line = rc;
  line.top += (rc.bottom - rc.top) / 2;
  ::DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
}

}  // namespace brisane::ui
