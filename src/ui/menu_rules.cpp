#include "ui/menu_rules.h"

#include <algorithm>

namespace brisane::ui {

MenuItemSize MeasureMenuItem(const MenuMeasureInput& in) {
  if (in.sideBar) return {in.iconSize, 0};
  if (in.separator) return {0, in.menuCheckHeight / 2};
  MenuItemSize size;
  size.cy = std::max(in.iconSize + 4, in.text.cy);
  size.cx = in.noLayout ? in.text.cx : 2 * in.iconSize + in.text.cx + 12;
  size.cx -= in.menuCheckWidth - 1;  // Windows adds the check-mark space itself
  return size;
}

std::uint32_t GradientStep(std::uint32_t from, std::uint32_t to, int step) {
  auto channel = [step](std::uint32_t a, std::uint32_t b) {
    const long long ca = a & 0xFF, cb = b & 0xFF;
    return static_cast<std::uint32_t>(ca + (cb - ca) * step / 255) & 0xFF;
  };
  return channel(from, to) | (channel(from >> 8, to >> 8) << 8) | (channel(from >> 16, to >> 16) << 16);
}

}  // namespace brisane::ui
