// The rules of the OS selection page that need no window: which category tabs show and
// where, which rows a tab lists, the scroll position kept per tab, where the rows and their
// install buttons go, the row icon, and the install options taken from the option boxes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/online_file_info.h"

namespace brisane::catalogue {

inline constexpr int kOsRowHeight = 80;
inline constexpr int kOsTabCount = 4;

// Tab 1..4 ("z", "g", "p", "m") and its category bit (0x10, 0x08, 0x04, 0x02).
std::uint8_t TabCategoryBit(int tab);

struct TabPlacement {
  bool visible = false;
  int x = 0;  // left edge; the row starts at y 89, each tab 108 x 35
};
struct TabLayout {
  std::array<TabPlacement, kOsTabCount> tabs;  // index tab - 1
  int selected = -1;                           // the tab to select (1..4), -1 when none shows
};
// Lays the tabs out from the catalogue's order and mask; a single tab is hidden too when
// `hideSingleTab` is set (its rows still show).
TabLayout LayOutTabs(const std::wstring& tabOrder, const std::wstring& tabMask, bool hideSingleTab);

// Icon of a row by the image's family: the place of its name (0 to 4), or 5 when no name matches.
// Each family has a tile of its own: a Windows 11 row must not show the tile of 10.
int FamilyIcon(const std::wstring& family, const std::array<std::wstring, 5>& familyNames);

// Whether an image is listed at all: on a GPT system only the images of `gptVariant`.
bool ListsImage(const COnlinefileinfo& image, bool sysGpt, const std::wstring& gptVariant);

// The rows of the list and their scrolling, per tab.
class OsListModel {
 public:
  struct Row {
    int imageIndex = 0;  // index in m_arrOs
    std::uint8_t categoryMask = 0x80;
    int position = -1;  // among the visible rows; -1 hidden
  };
  struct ButtonPlace {
    bool visible = false;
    int left = 0, top = 0;  // 100 x 33
  };

  void Clear();
  void AddRow(int imageIndex, std::uint8_t categoryMask);
  // Shows the rows of `tab`; remembers the scroll position of the tab left and restores the
  // one of `tab`. False (nothing changes) when `tab` is already shown.
  bool SelectTab(int tab, int clientHeight);
  // Scrolls by `delta` pixels (or to an absolute position), kept within the range.
  void ScrollBy(int delta, int clientHeight);
  void ScrollTo(int pos, int clientHeight);

  int CurrentTab() const { return tab_; }
  int ScrollPos() const { return scroll_; }
  int ScrollRange() const { return visibleCount_ * kOsRowHeight; }  // content height
  int MaxScroll(int clientHeight) const;
  const std::vector<Row>& Rows() const { return rows_; }
  int VisibleCount() const { return visibleCount_; }
  // Top of a visible row in client coordinates (client top 0).
  int RowTop(const Row& row) const { return row.position * kOsRowHeight - scroll_; }
  // The install button of a row: shown at (row left + 680, row top + 25) when the row
  // overlaps the client area.
  ButtonPlace ButtonFor(const Row& row, int rowLeft, int clientHeight) const;
  // The visible row at a client y, if any.
  std::optional<int> RowAt(int y) const;

 private:
  std::vector<Row> rows_;
  std::array<int, kOsTabCount + 1> savedScroll_{};
  int tab_ = -1;
  int scroll_ = 0;
  int visibleCount_ = 0;
};

// The option boxes of the page and the reinstall flags they give.
struct InstallOptionBoxes {
  bool box512 = true, box513 = true, box514 = true, box521 = true, box522 = true, radio523 = true;
};
// Flags 1..6 (index 0..5); flag 6 keeps its value while box 521 is not ticked.
void CollectInstallFlags(const InstallOptionBoxes& boxes, std::array<int, 6>& flags);

}  // namespace brisane::catalogue
