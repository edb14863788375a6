#include "inventory/usb_listbox.h"

// clang-format off
#include <objidl.h>
#include <gdiplus.h>
// clang-format on

#include <cwchar>
#include <vector>

#include "framework/handles.h"
#include "text/stored_text.h"
#include "util/package_images.h"

namespace brisane::inventory {
namespace {

HFONT CreatePointFont(int tenthsOfPoint, const wchar_t* face) {
  const int height = -::MulDiv(tenthsOfPoint, ::GetDeviceCaps(brisane::fw::WindowDc(nullptr).Get(), LOGPIXELSY), 720);
  return ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

}  // namespace

CMyusbListbox::CMyusbListbox(CUsbDiskManager& disks)
    : CMyusbListbox(disks, [](const std::wstring& name) { return LoadPackageImage(name.c_str()); }) {}

CMyusbListbox::CMyusbListbox(CUsbDiskManager& disks, const ImageLoader& loader) : m_disks(disks) {
  if (loader) {
    m_checkOff = loader(LW("usb_check_off.png"));
    m_checkOn = loader(LW("usb_check_on.png"));
  }
  m_font = CreatePointFont(100, LW("Microsoft YaHei"));
  // A parent of our framework hands its owner-draw messages for this control back to it.
  OnMessage(fw::kReflectBase + WM_DRAWITEM, [this](WPARAM, LPARAM lParam) {
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    return LRESULT{TRUE};
  });
  OnMessage(fw::kReflectBase + WM_MEASUREITEM, [this](WPARAM, LPARAM lParam) {
    MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    return LRESULT{TRUE};
  });
  OnMessage(WM_LBUTTONUP, [this](WPARAM wParam, LPARAM lParam) {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return DefaultProc(WM_LBUTTONUP, wParam, lParam);
  });
}

CMyusbListbox::~CMyusbListbox() {
  if (m_font) ::DeleteObject(m_font);
}

bool CMyusbListbox::Create(HWND parent, UINT id, const RECT& rect) {
  HWND hwnd = ::CreateWindowExW(
      0, L"LISTBOX", L"",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
      rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return false;
  if (!Subclass(hwnd)) {
    ::DestroyWindow(hwnd);
    return false;
  }
  // The list box measured its items while it was created, before it was ours.
  Send(LB_SETITEMHEIGHT, 0, kItemHeight);
  return true;
}

void CMyusbListbox::RefreshList(bool includeFixedMedia) {
  m_disks.RefreshUsb();
  Send(LB_RESETCONTENT);
  for (const usb_disk_info& disk : m_disks.m_arrDisks) {
    if (disk.m_nSize == 0 || (!disk.m_nRemovable && !includeFixedMedia)) continue;
    Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(disk.m_strInterfacePath.c_str()));
  }
}

std::wstring CMyusbListbox::ItemText(const std::wstring& interfacePath) const {
  for (const usb_disk_info& disk : m_disks.m_arrDisks) {
    if (disk.m_strInterfacePath != interfacePath) continue;
    std::wstring text = LW("  ");
    for (const usb_driver_letter_info& letter : m_disks.m_arrLetters) {
      if (letter.m_nDiskNumber == disk.m_nNumber) text += letter.m_strLetter + L" ";
    }
    wchar_t part[64];
    std::swprintf(part, 64, LW(" [磁盘%u]  "), static_cast<unsigned>(disk.m_nNumber));
    text += part + disk.m_strModel;
    std::swprintf(part, 64, LW("  (%ls)"), FormatDiskSize(disk.m_nSize).c_str());
    return text + part;
  }
  return {};
}

void CMyusbListbox::MeasureItem(MEASUREITEMSTRUCT& item) {
  item.itemHeight = kItemHeight;
}

void CMyusbListbox::DrawItem(const DRAWITEMSTRUCT& item) {
  if (item.itemID == static_cast<UINT>(-1) || !item.hDC) return;
  const LRESULT length = ::SendMessageW(item.hwndItem, LB_GETTEXTLEN, item.itemID, 0);
  if (length < 0) return;
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
  ::SendMessageW(item.hwndItem, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(buffer.data()));
  std::wstring text = ItemText(buffer.data());
  if (text.empty()) text = buffer.data();  // no disk record: the text as the list holds it

  HDC dc = item.hDC;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const COLORREF background = selected ? kSelectedBackground : ::GetBkColor(dc);
  HBRUSH brush = ::CreateSolidBrush(background);
  ::FillRect(dc, &item.rcItem, brush);
  ::DeleteObject(brush);

  const int savedDc = ::SaveDC(dc);
  ::SetTextColor(dc, kTextColor);
  ::SetBkMode(dc, TRANSPARENT);
  if (m_font) ::SelectObject(dc, m_font);
  RECT textRect = item.rcItem;
  textRect.left += 55;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
  ::RestoreDC(dc, savedDc);
  DrawCheck(dc, item.rcItem.left + 20, item.rcItem.top + 8, selected);
}

void CMyusbListbox::DrawCheck(HDC dc, int x, int y, bool selected) {
  Gdiplus::Graphics graphics(dc);
  Gdiplus::Image* picture = selected ? m_checkOn.get() : m_checkOff.get();
  if (picture) {
    graphics.DrawImage(picture, x, y, 13, 13);
    return;
  }
  // No pictures: a plain box, ticked when selected.
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::Pen frame(Gdiplus::Color(255, 0x67, 0x67, 0x67), 1.0f);
  graphics.DrawRectangle(&frame, x, y, 12, 12);
  if (selected) {
    Gdiplus::Pen tick(Gdiplus::Color(255, 0x08, 0x8F, 0xF3), 2.0f);
    const Gdiplus::Point points[] = {{x + 3, y + 6}, {x + 5, y + 9}, {x + 10, y + 3}};
    graphics.DrawLines(&tick, points, 3);
  }
}

}  // namespace brisane::inventory
