// A page that shows every control in its states, for screenshots:
//   ui_gallery.exe [--seconds N] [--msgbox]
// It writes "gallery.ready" beside itself once everything is on screen.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "text/literal_decoder.h"
#include "ui/color_button.h"
#include "ui/labels.h"
#include "ui/menu_xp.h"
#include "ui/message_box.h"
#include "ui/picture_controls.h"
#include "ui/skin_button.h"

using namespace brisane::ui;
using brisane::fw::Dialog;
using brisane::fw::DialogFrame;

namespace {

// kPage fills the page and most label backgrounds, while kFrame fills the outer window around the
// page and its header.
constexpr COLORREF kPage = RGB(0xED, 0xED, 0xED);
constexpr COLORREF kFrame = RGB(0xD9, 0xD9, 0xD9);

// Both windows start from this frame and pass only their own style, and the outer window is then
// resized in pixels by MoveWindow, so the 300 x 200 dialog units hold only until OnInitDialog
// runs.
DialogFrame Frame(DWORD style) {
  DialogFrame frame;
  frame.style = style;
  frame.cxDlu = 300;
  frame.cyDlu = 200;
  return frame;
}

RECT R(int l, int t, int r, int b) {
  return RECT{l, t, r, b};
}

// Loads the four state pictures named after `base`: "btn_next" gives "btn_next_normal.png",
// "btn_next_pressed.png", "btn_next_hover.png" and "btn_next_disabled.png". With `withDisabled`
// false, the disabled path is passed as an empty string.
void SkinFor(CxSkinButton& b, const std::wstring& base, bool withDisabled = true) {
  b.SetSkin(base + L"_normal.png", base + L"_pressed.png", base + L"_hover.png",
            withDisabled ? base + L"_disabled.png" : L"");
}

// The page area: every control of the pages in its states.
class GalleryPage : public Dialog {
 public:
  // The handlers are registered in the constructor, before the window exists, so they are in place
  // for the page's first messages.
  GalleryPage() : Dialog(130, Frame(WS_CHILD | DS_CONTROL)) {
    OnMessage(WM_CTLCOLORDLG, [this](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_back); });
    OnMessage(WM_CTLCOLORSTATIC, [this](WPARAM w, LPARAM) {
      ::SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
      return reinterpret_cast<LRESULT>(m_back);
    });
    // Only the menu placeholder is owner-drawn by the page: any other owner-drawn control gets
    // FALSE back, and the placeholder gets the menu preview drawn into the DC and rectangle the
    // system supplies.
    OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM l) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      if (dis->hwndItem != m_menuView.Hwnd()) return LRESULT{FALSE};
      DrawMenuPreview(dis->hDC, dis->rcItem);
      return LRESULT{TRUE};
    });
  }
  // m_back is created in its member initializer and owned by this object, so it is deleted here
  // once.
  ~GalleryPage() override { ::DeleteObject(m_back); }

 protected:
  // Each control is created first, then given its skin, colours or state. The page font is set
  // first without a redraw (FALSE), because nothing is painted yet.
  BOOL OnInitDialog() override {
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), FALSE);
    // Skinned push buttons: normal and disabled; check boxes and radio buttons.
    m_online.Create(m_hWnd, 1001, L"立即重装系统", R(20, 15, 230, 80), WS_VISIBLE);
    SkinFor(m_online, L"btn_online");
    // WS_DISABLED at creation makes this button show its disabled picture from the start.
    m_direct.Create(m_hWnd, 1002, L"继续下载", R(245, 15, 455, 80), WS_VISIBLE | WS_DISABLED);
    SkinFor(m_direct, L"btn_direct");
    m_next.Create(m_hWnd, 1003, L"下一步", R(470, 15, 580, 49), WS_VISIBLE);
    SkinFor(m_next, L"btn_next");
    m_prev.Create(m_hWnd, 1004, L"上一步", R(590, 15, 700, 49), WS_VISIBLE);
    SkinFor(m_prev, L"btn_prev");
    m_tools.Create(m_hWnd, 1005, L"更多工具", R(470, 55, 580, 89), WS_VISIBLE);
    SkinFor(m_tools, L"btn_tools");
    m_usbMake.Create(m_hWnd, 1006, L"一键制作启动U盘", R(590, 55, 770, 113), WS_VISIBLE);
    SkinFor(m_usbMake, L"btn_usb_make");

    // The four check boxes sit 105 pixels apart, so the third spans x 230 to 330. Only the last is
    // skinned without a disabled picture, and that is the one disabled below.
    const wchar_t* checks[] = {L"check_documents", L"check_desktop", L"check_favorites", L"check_all"};
    for (int i = 0; i < 4; ++i) {
      m_checks[i].Create(m_hWnd, 1020 + i, L"", R(20 + 105 * i, 95, 120 + 105 * i, 119), WS_VISIBLE | BS_AUTOCHECKBOX);
      SkinFor(m_checks[i], checks[i], i != 3);
    }
    // Checking the first and third boxes and disabling the fourth puts checked, unchecked and
    // disabled boxes side by side.
    m_checks[0].Send(BM_SETCHECK, BST_CHECKED);
    m_checks[2].Send(BM_SETCHECK, BST_CHECKED);
    ::EnableWindow(m_checks[3], FALSE);
    // WS_GROUP on the first radio button opens one group for all four, so BS_AUTORADIOBUTTON
    // unchecks the others when one is checked. None of them asks for a disabled picture.
    for (int i = 0; i < 4; ++i) {
      m_schemes[i].Create(m_hWnd, 10610 + i, L"", R(20 + 95 * i, 128, 105 + 95 * i, 155),
                          WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0));
      SkinFor(m_schemes[i], L"radio_scheme" + std::to_wstring(i), false);
    }
    m_schemes[1].Send(BM_SETCHECK, BST_CHECKED);

    // Labels: with a background, without one, disabled.
    m_label1.Create(m_hWnd, 1101, L"有背景的标签 0x008505", R(20, 170, 220, 192));
    m_label1.SetBackgroundColor(RGB(0xFF, 0xFF, 0xFF));
    m_label1.SetTextColor(0x008505);
    m_label2.Create(m_hWnd, 1102, L"透明标签 RGB(51,51,51)", R(230, 170, 430, 192));
    m_label2.SetHasBackground(false);
    m_label2.SetTextColor(RGB(51, 51, 51));
    m_label2.SetPointFont(110, L"Microsoft YaHei");
    m_label3.Create(m_hWnd, 1103, L"禁用的标签", R(440, 170, 580, 192));
    m_label3.SetBackgroundColor(kPage);
    ::EnableWindow(m_label3, FALSE);
    // Read-only with ES_AUTOHSCROLL, the long path stays on one line and scrolls instead of
    // wrapping.
    m_edit.Create(m_hWnd, 10709, L"D:\\BRISANE\\IMAGES\\WIN10_X64.ISO", R(20, 200, 330, 222),
                  WS_VISIBLE | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER);
    m_link.Create(m_hWnd, 10120, L"访问官方网站", R(345, 202, 460, 222));
    m_link.SetBackgroundColor(kPage);
    m_link.SetTarget(L"http://127.0.0.1/", L"打开官方网站");
    m_visited.Create(m_hWnd, 10121, L"已访问的链接", R(470, 202, 580, 222));
    m_visited.SetBackgroundColor(kPage);
    // The opener is set through the class and installed before Open(), so opening m_visited runs
    // this lambda instead of launching the target.
    CHyperLink::SetOpener([](const std::wstring&) { return 33; });
    m_visited.SetTarget(L"http://127.0.0.1/seen");
    m_visited.Open();
    m_version.Create(m_hWnd, 10122, L"版本 1.0.0", R(590, 202, 700, 222));
    m_version.SetBackgroundColor(kPage);
    m_version.SetOwnTextColor(0x999999);

    // Group frames with radio buttons inside.
    m_group1.Create(m_hWnd, 1201, L"安装环境（普通框）", R(20, 235, 270, 330));
    m_group1.SetColours(RGB(0xC8, 0xC8, 0xC8), kPage, kPage, RGB(51, 51, 51));
    m_group2.Create(m_hWnd, 1202, L"窗口样式的分组框", R(285, 235, 535, 330));
    // m_group2 switches to the window-frame style and a centred title, whereas m_group1 keeps its
    // defaults and only has colours set.
    m_group2.SetStyle(CXPGroupBox::kWindowFrame);
    m_group2.SetAlignment(CXPGroupBox::kCentre);
    m_group2.SetColours(RGB(0xC8, 0xC8, 0xC8), RGB(0xD9, 0xD9, 0xD9), RGB(0xFF, 0xFF, 0xFF), RGB(51, 51, 51));
    const wchar_t* envs[] = {L"环境一 (推荐)", L"环境二", L"环境三"};
    // The radio buttons lie inside m_group1's rectangle (x 20 to 270, y 235 to 330), 22 pixels
    // apart from y 258, so the third spans y 302 to 322.
    for (int i = 0; i < 3; ++i) {
      m_env[i].Create(m_hWnd, 1301 + i, envs[i], R(35, 258 + 22 * i, 255, 278 + 22 * i),
                      WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0));
      m_env[i].SetBackgroundColor(kPage);
      m_env[i].SetTextColor(RGB(51, 51, 51));
    }
    m_env[0].Send(BM_SETCHECK, BST_CHECKED);
    ::EnableWindow(m_env[2], FALSE);
    // m_inGroup sits inside m_group2's rectangle (x 285 to 535) on that box's white.
    m_inGroup.Create(m_hWnd, 1304, L"分组框中的内容", R(300, 270, 520, 292));
    m_inGroup.SetBackgroundColor(RGB(0xFF, 0xFF, 0xFF));
    m_inGroup.SetTextColor(RGB(51, 51, 51));

    // Flat buttons.
    m_color.Create(m_hWnd, 1401, L"确定", R(550, 240, 650, 275));
    m_color.SetColours(0xFFFFFF, 0x535353, 0xFFFFFF, 0x262626);
    m_color.SetPointFont(100, L"Microsoft YaHei");
    m_colorHover.Create(m_hWnd, 1402, L"悬停", R(660, 240, 760, 275));
    m_colorHover.SetColours(0xFFFFFF, 0x535353, 0xFFFFFF, 0x262626);
    m_colorHover.SetPointFont(100, L"Microsoft YaHei");
    // A mouse move at (5, 5) inside the button puts it in its hover look without a real mouse, so
    // the screenshot shows that state.
    m_colorHover.Send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    m_install.Create(m_hWnd, 1403, L"安装此系统", R(550, 285, 650, 318));
    m_install.SetColours(RGB(56, 172, 231), RGB(255, 255, 255), RGB(170, 78, 65));
    m_install.SetPointFont(100, L"Microsoft YaHei");

    // Progress bars at 30 and 80 in the download page's colours (the percentage over the
    // track and over the fill), and one full in the theme's colours.
    int y = 342;
    // Each bar is 19 pixels high, with bars 24 pixels apart from y 342, so the third spans y 390
    // to 409. Only the third gets its own colours, each with 0xFF in the top byte.
    for (int i = 0; i < 3; ++i) m_bars[i].Create(m_hWnd, 1501 + i, R(20, y + 24 * i, 380, y + 19 + 24 * i));
    m_bars[2].SetColours(0xFF2D8CF0, 0xFFD9E8F5, 0xFFB0B0B0, 0xFFEDEDED, 0xFF333333);
    m_bars[0].SetPos(30);
    m_bars[1].SetPos(80);
    m_bars[2].SetPos(100);

    // Animation and its alternates, OS icons, the empty USB list.
    m_busy.Create(m_hWnd, 1601, R(400, 340, 460, 400));
    m_busy.Load(L"busy.gif", L"busy_ok.png", L"busy_fail.png");
    m_busy.Start();
    m_ok.Create(m_hWnd, 1602, R(470, 340, 530, 400));
    m_ok.Load(L"busy.gif", L"busy_ok.png", L"busy_fail.png");
    m_ok.SetDisplay(1);
    m_fail.Create(m_hWnd, 1603, R(540, 340, 600, 400));
    m_fail.Load(L"busy.gif", L"busy_ok.png", L"busy_fail.png");
    m_fail.SetDisplay(2);
    const wchar_t* families[] = {L"os_family1.png", L"os_family2.png", L"os_family3.png",
                                 L"os_family5.png", L"os_family4.png", L"os_other.png"};
    // The six pictures are 59 pixels wide and 62 apart, so the second spans x 82 to 141.
    for (int i = 0; i < 6; ++i) {
      m_os[i].Create(m_hWnd, 1701 + i, R(20 + 62 * i, 415, 79 + 62 * i, 455));
      m_os[i].SetPictureByName(families[i]);
    }
    m_usbEmpty.Create(m_hWnd, 1710, R(400, 407, 535, 452));
    m_usbEmpty.SetPictureByName(L"usb_empty.png");

    // The flat menu, drawn in place as it looks when open.
    m_menu.CreatePopupMenu();
    m_menu.AppendItem(std::make_unique<CMenuXPText>(10615, L"制作启动镜像"));
    m_menu.AppendSeparator();
    // The second text item is appended with MF_GRAYED, so the preview also shows a disabled item.
    m_menu.AppendItem(std::make_unique<CMenuXPText>(10616, L"恢复U盘空间"), MF_GRAYED);
    // A "STATIC" window created with SS_OWNERDRAW (in Placeholder::Create) sends WM_DRAWITEM to
    // this page, and the constructor's handler routes that message here.
    m_menuView.Create(L"STATIC", m_hWnd, 1720, R(620, 340, 790, 420));
    return TRUE;
  }

 public:
  // Draws the menu's items into `dc` from `top` on, as the menu window would.
  void DrawMenuPreview(HDC dc, const RECT& area) {
    ::FillRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::FrameRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
    int y = area.top + 2;
    for (int i = 0; i < 3; ++i) {
      // These masks ask for exactly the fields used below, and the TRUE passed next addresses the
      // item by position rather than by ID.
      MENUITEMINFOW info{sizeof(info), MIIM_DATA | MIIM_ID | MIIM_STATE};
      ::GetMenuItemInfoW(m_menu.Handle(), i, TRUE, &info);
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, info.wID, 0, 0, info.dwItemData};
      m_menu.MeasureItem(mis);
      DRAWITEMSTRUCT dis{ODT_MENU,
                         0,
                         info.wID,
                         ODA_DRAWENTIRE,
                         0,
                         nullptr,
                         dc,
                         R(area.left + 2, y, area.right - 2, y + static_cast<int>(mis.itemHeight)),
                         info.dwItemData};
      // The first item is drawn selected to show the highlight, and grayed menu items get
      // ODS_GRAYED so DrawItem draws them disabled.
      if (i == 0) dis.itemState |= ODS_SELECTED;
      if (info.fState & MFS_GRAYED) dis.itemState |= ODS_GRAYED;
      m_menu.DrawItem(dis);
      y += static_cast<int>(mis.itemHeight);
    }
  }
  HWND MenuView() const { return m_menuView.Hwnd(); }

 private:
  // A plain child that only gives the menu preview a place.
  struct Placeholder : brisane::fw::Window {
    // Converts `rc` to a position and size and returns false if the window cannot be created or
    // Subclass fails.
    bool Create(const wchar_t* cls, HWND parent, UINT id, const RECT& rc) {
      HWND h = ::CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, rc.left, rc.top, rc.right - rc.left,
                                 rc.bottom - rc.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                 nullptr, nullptr);
      return h && Subclass(h);
    }
  };

  HBRUSH m_back = ::CreateSolidBrush(kPage);
  // The negative height asks GDI for a 13-pixel character height. UniqueFont owns the handle,
  // which OnInitDialog hands to the page.
  brisane::fw::UniqueFont m_font{
      ::CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, L"Microsoft YaHei")};
  CxSkinButton m_online, m_direct, m_next, m_prev, m_tools, m_usbMake;
  CxSkinButton m_checks[4];
  CxSkinButton m_schemes[4];
  CColorText_Static m_label1, m_label2, m_label3, m_inGroup;
  CAdvancedEdit m_edit;
  CHyperLink m_link, m_visited, m_version;
  CXPGroupBox m_group1, m_group2;
  CMyRadioButton m_env[3];
  CColorButton m_color, m_colorHover;
  CMyButtonEx m_install;
  CMyProgressCtrl m_bars[3];
  CGIFControl m_busy, m_ok, m_fail;
  CPicStaticCtrl m_os[6];
  CPicStaticCtrl m_usbEmpty;
  CMenuXP m_menu;
  Placeholder m_menuView;
};

// The outer window holds the header, caption buttons, navigation column and page. Its timers drive
// the run: timer 1 fires after 1.5 s, writes the ready marker and, if a box was requested, arms
// timer 3. Timer 3 shows the message box, and timer 2 ends the dialog after m_seconds.
class GalleryWindow : public Dialog {
 public:
  GalleryWindow(int seconds, bool messageBox, bool longMessage)
      : Dialog(102, Frame(WS_POPUP | WS_VISIBLE | WS_SYSMENU)),
        m_seconds(seconds),
        m_messageBox(messageBox || longMessage),
        m_longMessage(longMessage) {
    OnMessage(WM_CTLCOLORDLG, [this](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_back); });
    OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
      // SetTimer timers repeat, so timer 1 is killed first to write the marker and arm timer 3
      // only once.
      if (id == 1) {
        ::KillTimer(m_hWnd, 1);
        WriteReadyMarker();
        if (m_messageBox) {
          ::SetTimer(m_hWnd, 3, 100, nullptr);
        }
      } else if (id == 2) {
        EndDialog(IDOK);
      } else if (id == 3) {
        ::KillTimer(m_hWnd, 3);
        // Timer 3 was stopped above because ShowMessageBox blocks in its own modal loop, which
        // would keep dispatching a repeating timer and open box after box.
        if (m_longMessage) {
          // A failure naming an item with a 10,000-character title.
          const std::wstring text =
              L"“" + std::wstring(10000, L'W') +
              L"”的所有下载地址都未能提供完好的文件，下载失败，请检查网络连接后再试（错误代码：7）。";
          // The box counts down from m_seconds, or from 30 when no positive --seconds was given.
          ShowMessageBox(MB_ICONERROR, TRUE, text.c_str(), m_seconds > 0 ? m_seconds : 30);
          return LRESULT{0};
        }
        ShowMessageBox(MB_YESNO | MB_ICONQUESTION, TRUE,
                       L"正在下载系统镜像，确定要退出吗？\n退出后已下载的部分会保留，下次可继续下载。",
                       m_seconds > 0 ? m_seconds : 30);
      }
      return LRESULT{0};
    });
  }
  ~GalleryWindow() override { ::DeleteObject(m_back); }

 protected:
  BOOL OnInitDialog() override {
    SetText(L"Brisane 控件一览");
    ::MoveWindow(m_hWnd, 0, 0, 900, 580, TRUE);
    // The window is 900 x 580: the header covers x 0 to 800 and y 0 to 120, and the caption and
    // navigation buttons fill the column from x 800 to 900.
    m_header.Create(m_hWnd, 10100, R(0, 0, 800, 120));
    m_header.SetPictureByName(L"main\\header.png");
    ::EnableWindow(m_header, FALSE);
    m_min.Create(m_hWnd, 10102, L"最小化", R(844, 0, 872, 24), WS_VISIBLE);
    m_min.SetSkin(L"main\\min_normal.png", L"main\\min_pressed.png", L"main\\min_hover.png");
    m_close.Create(m_hWnd, 10101, L"关闭", R(872, 0, 900, 24), WS_VISIBLE);
    m_close.SetSkin(L"main\\close_normal.png", L"main\\close_pressed.png", L"main\\close_hover.png");
    m_close.Send(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));  // shows the hover picture
    const wchar_t* navs[] = {L"main\\nav_home", L"main\\nav_usb", L"main\\nav_image", L"main\\nav_data"};
    const wchar_t* captions[] = {L"一键重装", L"U盘启动", L"系统备份", L"资料备份"};
    for (int i = 0; i < 4; ++i) {
      // The navigation buttons are 100 pixels apart from y 50, so the fourth spans y 350 to 450.
      m_nav[i].Create(m_hWnd, 10104 + i, captions[i], R(800, 50 + 100 * i, 900, 150 + 100 * i),
                      WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0));
      SkinFor(m_nav[i], navs[i]);
    }
    m_nav[0].Send(BM_SETCHECK, BST_CHECKED);
    ::EnableWindow(m_nav[3], FALSE);
    m_linkB.Create(m_hWnd, 10109, L"问题反馈", R(813, 475, 887, 497), WS_VISIBLE);
    SkinFor(m_linkB, L"main\\link_b");
    m_linkA.Create(m_hWnd, 10103, L"官方网站", R(813, 520, 887, 542), WS_VISIBLE);
    SkinFor(m_linkA, L"main\\link_a");

    // The page is placed at (0, 120) with size 800 x 460, below the header and left of the
    // navigation column, because 120 + 460 = 580 and 800 + 100 = 900.
    m_page.Create(m_hWnd);
    ::SetWindowPos(m_page, nullptr, 0, 120, 800, 460, SWP_NOZORDER | SWP_SHOWWINDOW);
    ::SetTimer(m_hWnd, 1, 1500, nullptr);
    // This timer is set only for a positive --seconds, at seconds x 1000 ms, so 5 gives 5000.
    if (m_seconds > 0) ::SetTimer(m_hWnd, 2, static_cast<UINT>(m_seconds) * 1000, nullptr);
    return TRUE;
  }

 private:
  static void WriteReadyMarker() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring marker(path);
    marker = marker.substr(0, marker.find_last_of(L'\\') + 1) + L"gallery.ready";
    HANDLE f = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) ::CloseHandle(f);
  }

  int m_seconds;
  bool m_messageBox;
  bool m_longMessage;
  HBRUSH m_back = ::CreateSolidBrush(kFrame);
  CPicStaticCtrl m_header;
  CxSkinButton m_min, m_close, m_linkA, m_linkB;
  CxSkinButton m_nav[4];
  GalleryPage m_page;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&icc);
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  int seconds = 0;
  bool messageBox = false;
  bool longMessage = false;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    // --seconds consumes the next argument only if one exists. _wtoi gives 0 for text that is not
    // a number, which leaves the window open with no closing timer.
    if (a == L"--seconds" && i + 1 < argc) seconds = _wtoi(argv[++i]);
    if (a == L"--msgbox") messageBox = true;
    if (a == L"--long-msgbox") longMessage = true;
  }
  ::LocalFree(argv);
  GalleryWindow window(seconds, messageBox, longMessage);
  window.DoModal();
  FreeDecodedLiterals();
  return 0;
}
