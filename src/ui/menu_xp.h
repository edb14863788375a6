// Flat owner-drawn popup menus with an optional vertical side bar.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/handles.h"
#include "ui/menu_rules.h"

namespace brisane::ui {

class CMenuXPItem {
 public:
  virtual ~CMenuXPItem();
  CMenuXPItem(const CMenuXPItem&) = delete;
  CMenuXPItem& operator=(const CMenuXPItem&) = delete;

  std::uint32_t m_marker = kMenuItemMarker;
  UINT m_nId = 0;
  bool m_bSeparator = false;
  bool m_bSideBar = false;
  bool m_bNoLayout = false;
  std::wstring m_strText;
  HICON m_hIcon = nullptr;  // destroyed with the item
  int m_nIconSize = 20;

 protected:
  CMenuXPItem() = default;
};

class CMenuXPText : public CMenuXPItem {
 public:
  CMenuXPText(UINT id, const std::wstring& text, HICON icon = nullptr);
};

class CMenuXPSeparator : public CMenuXPItem {
 public:
  CMenuXPSeparator();
};

class CMenuXPSideBar : public CMenuXPItem {
 public:
  explicit CMenuXPSideBar(const std::wstring& text);
};

class CMenuXP {
 public:
  CMenuXP();
  virtual ~CMenuXP();
  CMenuXP(const CMenuXP&) = delete;
  CMenuXP& operator=(const CMenuXP&) = delete;

  bool CreatePopupMenu();
  HMENU Handle() const { return m_hMenu; }
  // Appends an owner-drawn item that this menu then owns; `flags` may add MF_GRAYED/MF_CHECKED.
  bool AppendItem(std::unique_ptr<CMenuXPItem> item, UINT flags = 0);
  bool AppendSeparator();

  // Shows the menu for `owner` (TrackPopupMenu) while answering its measuring and drawing;
  // returns what TrackPopupMenu returns.
  BOOL Track(HWND owner, int x, int y, UINT flags = TPM_LEFTALIGN | TPM_RIGHTBUTTON);

  // For owners that answer the messages themselves: false for items that are not ours.
  bool MeasureItem(MEASUREITEMSTRUCT& mis) const;
  bool DrawItem(const DRAWITEMSTRUCT& dis);
  // The item behind item data when it is one of ours and carries the marker.
  const CMenuXPItem* ItemFromData(ULONG_PTR data) const;

  // Draw a background picture instead of the menu colour.
  void SetBackgroundPicture(HBITMAP bitmap);

 protected:
  virtual void DrawBackground(HDC dc, const RECT& rc, bool selected, bool disabled);
  virtual void DrawSelection(HDC dc, const RECT& rc, bool selected, bool disabled);
  virtual void DrawIcon(HDC dc, const RECT& rc, const CMenuXPItem& item, bool selected, bool checked, bool disabled);
  virtual void DrawSideBar(HDC dc, const RECT& rc, const std::wstring& text);
  virtual void DrawText(HDC dc, const RECT& rc, const CMenuXPItem& item, bool selected, bool disabled);
  virtual void DrawSeparator(HDC dc, const RECT& rc);
  virtual void DrawEmbossed(HDC dc, HICON icon, int x, int y, int size);

  fw::UniqueFont m_font;
  fw::UniqueFont m_boldFont;
  COLORREF m_clrBackground, m_clrSelectedBar, m_clrSelectedText, m_clrText, m_clrDisabledText;
  COLORREF m_clrSideBarStart = 0xC00000, m_clrSideBarEnd = 0x000000;
  fw::UniqueMemoryDc m_memDC;
  bool m_bBackBitmap = false;

 private:
  static LRESULT CALLBACK OwnerProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

  HMENU m_hMenu = nullptr;
  std::vector<std::unique_ptr<CMenuXPItem>> m_items;
};

}  // namespace brisane::ui
