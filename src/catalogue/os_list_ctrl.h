// The image list of the OS selection page: rows of 80 pixels with the family icon, title,
// description and info columns, each with its own install button that follows scrolling.
// One category tab is shown at a time; each tab keeps its scroll position.
// Rows are drawn, and only the rows in view have a button: a few buttons are handed from row
// to row as the list scrolls, so a catalogue of thousands of images costs a handful of
// windows and fonts, not one of each per image (a process may hold only 10,000 of each).
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/online_file_info.h"
#include "catalogue/os_list_rules.h"
#include "framework/window.h"
#include "ui/color_button.h"
#include "ui/control_font.h"
#include "ui/picture.h"

class CMyOsListCtrl : public brisane::fw::Window {
 public:
  static constexpr UINT kListId = 501;
  static constexpr UINT kButtonBaseId = 2000;  // row r's button: kButtonBaseId + r + 1 (while in view)
  // WM_NOTIFY codes sent to the parent.
  static constexpr UINT kNotifyClick = 2, kNotifyRightClick = 3, kNotifyDoubleClick = 4;

  CMyOsListCtrl();
  ~CMyOsListCtrl() override;

  bool Create(HWND parent, const RECT& rect);
  // Removes every row (their buttons are destroyed).
  void RemoveAll();
  // A row for the image at `imageIndex` of the catalogue (the record stays the caller's).
  void AddRow(int imageIndex, const COnlinefileinfo* image);
  // Shows the rows of tab 1..4; false when it is already shown.
  bool SelectTab(int tab);
  void ScrollBy(int delta);

  const brisane::catalogue::OsListModel& Model() const { return m_model; }
  // The button of `row` while the row is in view; null otherwise.
  HWND RowButton(std::size_t row) const;

 private:
  struct RowData {
    const COnlinefileinfo* image = nullptr;
    int icon = 4;
  };
  struct PooledButton {
    std::unique_ptr<brisane::ui::CMyButtonEx> button;
    std::size_t row = SIZE_MAX;  // the row it serves now; SIZE_MAX: hidden
  };

  int ClientHeight() const;
  void Relayout();  // scroll bar, buttons, repaint
  brisane::ui::CMyButtonEx* NewButton();
  void Paint(HDC dc);
  void PaintRow(HDC dc, const RowData& data, int top, int width);
  LRESULT OnVScroll(WPARAM wParam);
  void Notify(UINT code);

  brisane::catalogue::OsListModel m_model;
  std::vector<RowData> m_rows;
  std::vector<PooledButton> m_buttons;
  std::array<std::unique_ptr<brisane::ui::Picture>, 6> m_icons;
  brisane::ui::ControlFont m_titleFont, m_textFont;
};
