/*
 * Implements the window-free rules of the OS page. Letters map to tabs 1..4, each tab maps to one
 * category bit, and LayOutTabs places the shown tabs from left to right. OsListModel gives each
 * row a position inside the current tab, and row tops, button places and hit tests all come from
 * position * 80 minus the scroll. Rows from AddRow sit at -1 until the next SelectTab renumbers
 * them. CollectInstallFlags turns the option boxes into the six install flags.
 */
#include "catalogue/os_list_rules.h"

#include <algorithm>

#include "util/ascii_case.h"

namespace brisane::catalogue {
namespace {

// Any letter other than these four gives 0, and LayOutTabs skips it.
int TabOfLetter(wchar_t letter) {
  switch (letter) {
    case L'z':
      return 1;
    case L'g':
      return 2;
    case L'p':
      return 3;
    case L'm':
      return 4;
    default:
      return 0;
  }
}

}  // namespace

std::uint8_t TabCategoryBit(int tab) {
  static const std::uint8_t kBits[kOsTabCount] = {0x10, 0x08, 0x04, 0x02};
  return tab >= 1 && tab <= kOsTabCount ? kBits[tab - 1] : 0;
}

// Only the first four letters of the order string are read. The mask is matched by position in the
// order string, not by tab. With order "gzpm" and mask "0110", tab 2 is hidden, tab 1 goes at x 15
// and is selected, tab 3 goes at x 123, and tab 4 is hidden.
TabLayout LayOutTabs(const std::wstring& tabOrder, const std::wstring& tabMask, bool hideSingleTab) {
  TabLayout layout;
  int shown = 0;
  for (std::size_t j = 0; j < static_cast<std::size_t>(kOsTabCount) && j < tabOrder.size(); ++j) {
    const int tab = TabOfLetter(tabOrder[j]);
    if (!tab) continue;
    TabPlacement& place = layout.tabs[static_cast<std::size_t>(tab - 1)];
    if (j < tabMask.size() && tabMask[j] == L'1') {
      place.visible = true;
      place.x = 15 + 108 * shown++;
      if (layout.selected < 0) layout.selected = tab;
    } else {
      place.visible = false;
    }
  }
  // When exactly one tab shows, selected is that tab, so the index is valid. The tab is hidden but
  // stays selected.
  if (shown == 1 && hideSingleTab) layout.tabs[static_cast<std::size_t>(layout.selected - 1)].visible = false;
  return layout;
}

int FamilyIcon(const std::wstring& family, const std::array<std::wstring, 5>& familyNames) {
  for (std::size_t i = 0; i < familyNames.size(); ++i)
    if (EqualsNoCase(family, familyNames[i])) return static_cast<int>(i);
  // A family that matches no name gives the array size, 5.
  return static_cast<int>(familyNames.size());
}

bool ListsImage(const COnlinefileinfo& image, bool sysGpt, const std::wstring& gptVariant) {
  return !sysGpt || image.variant == gptVariant;
}

void OsListModel::Clear() {
  rows_.clear();
  savedScroll_.fill(0);
  tab_ = -1;
  scroll_ = 0;
  visibleCount_ = 0;
}

void OsListModel::AddRow(int imageIndex, std::uint8_t categoryMask) {
  rows_.push_back({imageIndex, categoryMask, -1});
}

int OsListModel::MaxScroll(int clientHeight) const {
  return std::max(0, ScrollRange() - std::max(0, clientHeight));
}

bool OsListModel::SelectTab(int tab, int clientHeight) {
  if (tab == tab_ || tab < 1 || tab > kOsTabCount) return false;
  // savedScroll_ is indexed by the tab number itself, so slot 0 is unused. The old tab's scroll is
  // saved before tab_ changes.
  if (tab_ >= 1) savedScroll_[static_cast<std::size_t>(tab_)] = scroll_;
  tab_ = tab;
  const std::uint8_t bit = TabCategoryBit(tab);
  visibleCount_ = 0;
  // Matching rows get positions 0, 1, 2, ... in catalogue order. All other rows get -1.
  for (Row& row : rows_) row.position = (row.categoryMask & bit) ? visibleCount_++ : -1;
  scroll_ = 0;
  // The saved position is clamped against the new tab's range. If 400 was saved, the tab has 3
  // rows (240) and the client is 200 high, the maximum is 40, so the scroll becomes 40.
  ScrollTo(savedScroll_[static_cast<std::size_t>(tab)], clientHeight);
  return true;
}

void OsListModel::ScrollTo(int pos, int clientHeight) {
  scroll_ = std::clamp(pos, 0, MaxScroll(clientHeight));
}

void OsListModel::ScrollBy(int delta, int clientHeight) {
  ScrollTo(scroll_ + delta, clientHeight);
}

OsListModel::ButtonPlace OsListModel::ButtonFor(const Row& row, int rowLeft, int clientHeight) const {
  ButtonPlace place;
  if (row.position < 0) return place;
  const int top = RowTop(row);
  place.visible = top < clientHeight && top + kOsRowHeight > 0;
  place.left = rowLeft + 680;
  place.top = top + 25;
  return place;
}

std::optional<int> OsListModel::RowAt(int y) const {
  if (y < 0) return std::nullopt;
  // A y of 30 with a scroll of 100 gives position 1. The rows are then searched one by one for
  // that position.
  const int pos = (y + scroll_) / kOsRowHeight;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].position == pos) return static_cast<int>(i);
  return std::nullopt;
}

void CollectInstallFlags(const InstallOptionBoxes& boxes, std::array<int, 6>& flags) {
  flags[0] = boxes.box513 ? 1 : 0;
  flags[1] = boxes.box512 ? 1 : 0;
  flags[2] = boxes.box514 ? 1 : 0;
  if (boxes.box521) {
    flags[3] = 1;
    // Flag 6 is 1 when radio 523 is ticked and 2 otherwise.
    flags[5] = boxes.radio523 ? 1 : 2;
  } else {
    flags[3] = 0;
  }
  flags[4] = boxes.box522 ? 1 : 0;
}

}  // namespace brisane::catalogue
