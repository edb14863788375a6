// The USB disk list on a window: fed disks, item texts, owner drawing, and a screenshot.
#include <gtest/gtest.h>

#include <windows.h>
// clang-format off
#include <objidl.h>
#include <gdiplus.h>
// clang-format on

#include <string>

#include "framework/dialog.h"
#include "inventory/usb_listbox.h"
#include "support/fake_storage.h"
#include "support/message_pump.h"
#include "support/screenshot_hold.h"

using namespace brisane::inventory;
using namespace brisane::inventory::testing;
using brisane::test::HoldForScreenshot;
using brisane::test::PumpMessages;

namespace {

// The list's control id. DrawToBitmap puts it in DRAWITEMSTRUCT as well, so hand-made draw
// requests look like the list's own.
constexpr UINT kListId = 1200;

// A USB disk with the given vendor, product and media size; unlike in the inventory tests, no
// layout is set.
FakeDevice Usb(std::uint32_t number, bool removable, const char* vendor, const char* product, std::uint64_t bytes) {
  FakeDevice d;
  d.descriptor = DescriptorBytes(kBusTypeUsb, removable, vendor, product);
  d.media = MediaOfSize(bytes);
  d.number = StorageDeviceNumber{7, number, 0};
  return d;
}

// Disk 0 is built as a USB disk and then given a bus-11 descriptor, so it is not USB. Disks 2, 4
// and 5 are removable, disk 4 has no media (size 0), and disk 3 is a fixed USB disk. E:, F: and H:
// are removable volumes.
void BuildMachine(FakeStorage& s) {
  FakeDevice sata = Usb(0, false, "ATA     ", "Samsung SSD 860", 500 * kGiB);
  sata.descriptor = DescriptorBytes(11, false, "ATA     ", "Samsung SSD 860");
  s.AddDisk(L"\\\\?\\scsi#disk&ven_samsung#0", sata);
  s.AddDisk(L"\\\\?\\usbstor#disk&ven_kingston#2", Usb(2, true, "Kingston", " DataTraveler 3.0", 15500000000ull));
  s.AddDisk(L"\\\\?\\usbstor#disk&ven_wd#3", Usb(3, false, "WD      ", "Elements 25A2", 1000204886016ull));
  s.AddDisk(L"\\\\?\\usbstor#disk&ven_generic#4", Usb(4, true, "Generic ", "SD/MMC Reader", 0));
  s.AddDisk(L"\\\\?\\usbstor#disk&ven_sandisk#5", Usb(5, true, "SanDisk ", "Ultra Fit", 61530439680ull));
  s.AddLetter(L"C:", 0, 1);
  s.AddLetter(L"E:", 2, 1, FakeVolume{kDriveRemovable});
  s.AddLetter(L"F:", 2, 2, FakeVolume{kDriveRemovable});
  s.AddLetter(L"G:", 3, 1);
  s.AddLetter(L"H:", 5, 1, FakeVolume{kDriveRemovable});
}

// Keeps GDI+ running for one test. The token from startup is needed at shutdown. Each test
// declares this first, so it is destroyed after the list and after any bitmaps the loader made.
class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token_, &input, nullptr);
  }
  ~GdiplusSession() { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};

// A page holding the list; the framework reflects the list's owner-draw messages to it.
class ListPage : public brisane::fw::Dialog {
 public:
  // Dialog id 300. The page background brush is created once (static) and returned for every
  // WM_CTLCOLORDLG.
  ListPage(CUsbDiskManager& disks, const CMyusbListbox::ImageLoader& loader)
      : Dialog(300, Frame()), list(disks, loader) {
    OnMessage(WM_CTLCOLORDLG, [](WPARAM, LPARAM) {
      static HBRUSH page = ::CreateSolidBrush(0xEDEDED);
      return reinterpret_cast<LRESULT>(page);
    });
  }
  CMyusbListbox list;

 protected:
  // The list is created while the dialog initialises, at 20,20 and 600 by 200 pixels. Create's
  // result becomes the result of the initialisation.
  BOOL OnInitDialog() override {
    const RECT rect{20, 20, 620, 220};
    return list.Create(m_hWnd, kListId, rect);
  }

 private:
  static brisane::fw::DialogFrame Frame() {
    brisane::fw::DialogFrame frame;
    frame.style = WS_POPUP | WS_VISIBLE | WS_CAPTION;
    frame.cxDlu = 430;
    frame.cyDlu = 150;
    frame.title = L"选择U盘";
    return frame;
  }
};

// Items are stored as interface paths, so this returns the path of row `index`; the 512-character
// buffer bounds the text.
std::wstring ItemString(HWND list, int index) {
  wchar_t text[512] = {};
  ::SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
  return text;
}

// Draws item `index` of the list into a bitmap of its own and returns the bitmap's pixels.
std::vector<COLORREF> DrawToBitmap(CMyusbListbox& list, int index, bool selected, int width, int height) {
  // A memory bitmap compatible with the screen receives the drawing. Pixels come back row by row,
  // index y * width + x, so pixel (2,2) is at 2 * w + 2.
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  ::SetBkColor(dc, RGB(255, 255, 255));
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_LISTBOX;
  item.CtlID = kListId;
  item.itemID = static_cast<UINT>(index);
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = selected ? ODS_SELECTED : 0;
  item.hwndItem = list.Hwnd();
  item.hDC = dc;
  item.rcItem = RECT{0, 0, width, height};
  list.DrawItem(item);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(::GetPixel(dc, x, y));
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  return pixels;
}

}  // namespace

TEST(UsbListbox, ListsDisksWithMediaAndDrawsThem) {
  GdiplusSession gdiplus;
  FakeStorage storage;
  BuildMachine(storage);
  CUsbDiskManager disks(storage);
  ListPage page(disks, nullptr);
  ASSERT_TRUE(page.Create(nullptr));
  HWND list = page.list.Hwnd();
  ASSERT_TRUE(list);
  EXPECT_EQ(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), CMyusbListbox::kItemHeight);

  // With `false`, only removable disks that hold media are listed: 2 and 5. Disk 4 has no media
  // and is left out.
  page.list.RefreshList(false);  // removable disks that hold media
  ASSERT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(ItemString(list, 0), L"\\\\?\\usbstor#disk&ven_kingston#2");
  EXPECT_EQ(ItemString(list, 1), L"\\\\?\\usbstor#disk&ven_sandisk#5");

  // `true` adds the fixed USB disk 3. It lands at index 1, so rows keep disk-number order.
  page.list.RefreshList(true);  // and the USB hard disk
  ASSERT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(ItemString(list, 1), L"\\\\?\\usbstor#disk&ven_wd#3");

  // Row text is letters separated by spaces, the disk number, vendor joined to product, and the
  // size from FormatDiskSize: 15500000000 shows as 16 GB and 1000204886016 as 1 TB. An unknown
  // interface gives an empty text.
  EXPECT_EQ(page.list.ItemText(L"\\\\?\\usbstor#disk&ven_kingston#2"),
            L"  E: F:  [磁盘2]  Kingston DataTraveler 3.0  (16 GB)");
  EXPECT_EQ(page.list.ItemText(L"\\\\?\\usbstor#disk&ven_wd#3"), L"  G:  [磁盘3]  WD Elements 25A2  (1 TB)");
  EXPECT_EQ(page.list.ItemText(L"unknown"), L"");

  // Drawn rows: the selected row on its own background, text and check box on top.
  const int w = 400, h = CMyusbListbox::kItemHeight;
  const auto selected = DrawToBitmap(page.list, 0, true, w, h);
  const auto plain = DrawToBitmap(page.list, 0, false, w, h);
  // Pixel (2,2) shows the selected background or white. Row 14 at x 20 crosses the check box
  // frame. From x 55 on, more than 50 non-white pixels must show the item text.
  EXPECT_EQ(selected[2 * w + 2], CMyusbListbox::kSelectedBackground);
  EXPECT_EQ(plain[2 * w + 2], RGB(255, 255, 255));
  EXPECT_NE(selected[(8 + 6) * w + 20], CMyusbListbox::kSelectedBackground) << "check box frame";
  int inked = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 55; x < w; ++x) inked += plain[y * w + x] != RGB(255, 255, 255);
  EXPECT_GT(inked, 50) << "item text";

  ::SendMessageW(list, LB_SETCURSEL, 0, 0);
  ::ShowWindow(page.Hwnd(), SW_SHOW);
  ::UpdateWindow(page.Hwnd());
  // Messages are pumped so the page's paint reaches the list's owner drawing before the pixel is
  // read back from the window.
  PumpMessages();
  {
    // On screen the page drew the rows through the list: the selected row has its background.
    HDC dc = ::GetDC(list);
    EXPECT_EQ(::GetPixel(dc, 2, 2), CMyusbListbox::kSelectedBackground);
    ::ReleaseDC(list, dc);
  }
  // Keeps the window on screen when a screenshot is wanted.
  HoldForScreenshot();
}

TEST(UsbListbox, CheckPicturesComeFromTheLoader) {
  GdiplusSession gdiplus;
  FakeStorage storage;
  BuildMachine(storage);
  CUsbDiskManager disks(storage);
  std::vector<std::wstring> asked;
  // The loader is asked twice while the page is created. A name containing "on" gets a solid red
  // 13 by 13 bitmap, and any other name a solid blue one. Pixel (26,14) inside the box then shows
  // which picture a selected or unselected row used.
  auto loader = [&asked](const std::wstring& name) {
    asked.push_back(name);
    const bool on = name.find(L"on") != std::wstring::npos;
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(13, 13, PixelFormat32bppARGB);
    Gdiplus::Graphics g(bitmap.get());
    g.Clear(on ? Gdiplus::Color(255, 255, 0, 0) : Gdiplus::Color(255, 0, 0, 255));
    return std::unique_ptr<Gdiplus::Image>(std::move(bitmap));
  };
  ListPage page(disks, loader);
  ASSERT_TRUE(page.Create(nullptr));
  EXPECT_EQ(asked.size(), 2u);
  page.list.RefreshList(false);
  const int w = 200, h = CMyusbListbox::kItemHeight;
  EXPECT_EQ(DrawToBitmap(page.list, 0, true, w, h)[(8 + 6) * w + 26], RGB(255, 0, 0));
  EXPECT_EQ(DrawToBitmap(page.list, 0, false, w, h)[(8 + 6) * w + 26], RGB(0, 0, 255));
}

TEST(UsbListbox, WithoutAnImageArchiveTheBoxesAreDrawn) {
  GdiplusSession gdiplus;
  FakeStorage storage;
  BuildMachine(storage);
  CUsbDiskManager disks(storage);
  // No loader is given, so the list reads its archive. With no archive here, the boxes are drawn
  // instead: the box's top edge on row 8 is inked, and its inside stays white when unticked.
  CMyusbListbox list(disks);  // reads the archive, which no one installed here
  brisane::fw::Dialog parent(301);
  ASSERT_TRUE(parent.Create(nullptr));
  ASSERT_TRUE(list.Create(parent.Hwnd(), kListId, RECT{0, 0, 300, 100}));
  list.RefreshList(false);
  const int w = 200, h = CMyusbListbox::kItemHeight;
  const auto pixels = DrawToBitmap(list, 0, false, w, h);
  EXPECT_NE(pixels[8 * w + 26], RGB(255, 255, 255)) << "top edge of the drawn box";
  EXPECT_EQ(pixels[(8 + 6) * w + 26], RGB(255, 255, 255)) << "inside of an unticked box";
}
