// The list of USB disks on the boot-disk maker page: an owner-drawn LISTBOX whose items are
// the interface paths of the disks of a CUsbDiskManager, drawn as "letters, disk number,
// model, size" with a check image in front.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/window.h"
#include "inventory/usb_disk_manager.h"

namespace Gdiplus {
class Image;
}

namespace brisane::inventory {

class CMyusbListbox : public fw::Window {
 public:
  // Reads a picture of the image archive by name; null when it is missing.
  using ImageLoader = std::function<std::unique_ptr<Gdiplus::Image>(const std::wstring& name)>;

  inline static constexpr int kItemHeight = 30;
  inline static constexpr COLORREF kTextColor = 0x676767;
  inline static constexpr COLORREF kSelectedBackground = 0xF5F2EE;

  // The check pictures come from the embedded image archive.
  explicit CMyusbListbox(CUsbDiskManager& disks);
  // `loader` may be empty: the check boxes are then drawn without pictures.
  CMyusbListbox(CUsbDiskManager& disks, const ImageLoader& loader);
  ~CMyusbListbox() override;

  // Creates the list box as a child of `parent`.
  bool Create(HWND parent, UINT id, const RECT& rect);

  // Refreshes the inventory and lists the USB disks that hold media: removable ones, and
  // USB hard disks too when `includeFixedMedia` is set.
  void RefreshList(bool includeFixedMedia);

  // The text shown for an item whose string is `interfacePath`; empty when no disk has it.
  std::wstring ItemText(const std::wstring& interfacePath) const;

  // Owner drawing. A framework parent reflects WM_DRAWITEM and WM_MEASUREITEM here by itself;
  // any other parent passes them on.
  void DrawItem(const DRAWITEMSTRUCT& item);
  void MeasureItem(MEASUREITEMSTRUCT& item);

 private:
  void DrawCheck(HDC dc, int x, int y, bool selected);

  CUsbDiskManager& m_disks;
  std::unique_ptr<Gdiplus::Image> m_checkOff;
  std::unique_ptr<Gdiplus::Image> m_checkOn;
  HFONT m_font = nullptr;
};

}  // namespace brisane::inventory
