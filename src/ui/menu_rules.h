// Item records of the flat owner-drawn popup menu and their measuring.
#pragma once

#include <cstdint>
#include <string>

namespace brisane::ui {

// Marks item data that belongs to our menus; other item data is left to default drawing.
inline constexpr std::uint32_t kMenuItemMarker = 0x0505A0A0u;

struct MenuItemSize {
  int cx = 0;
  int cy = 0;
};

struct MenuMeasureInput {
  bool separator = false;
  bool sideBar = false;
  bool noLayout = false;  // item without the icon/text layout
  int iconSize = 20;
  MenuItemSize text;        // extent of the text in the bold menu font
  int menuCheckHeight = 0;  // SM_CYMENUCHECK
  int menuCheckWidth = 0;   // SM_CXMENUCHECK
};

MenuItemSize MeasureMenuItem(const MenuMeasureInput& in);

// One step of the side bar's vertical gradient (step 0..255) from `from` to `to` (0x00BBGGRR).
std::uint32_t GradientStep(std::uint32_t from, std::uint32_t to, int step);

}  // namespace brisane::ui
