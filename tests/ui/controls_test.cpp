// The owner-drawn controls under Wine: skins and their states, radio groups, labels,
// edits, links, the animation, the progress bar and the menu.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/handles.h"
#include "support/message_pump.h"
#include "support/test_paths.h"
#include "test_pictures.h"
#include "ui/color_button.h"
#include "ui/labels.h"
#include "ui/menu_xp.h"
#include "ui/message_box.h"
#include "ui/picture_controls.h"
#include "ui/skin_button.h"
#include "util/process_runner.h"

using namespace brisane::ui;
using brisane::fw::Dialog;
using brisane::fw::DialogFrame;
using brisane::test::PumpMessages;

namespace {

// A visible popup dialog for the controls to sit on. It answers WM_CTLCOLORDLG with its own brush,
// so any pixel of the page not covered by a control has the colour kBack, which the label tests
// compare against.
class Page : public Dialog {
 public:
  Page() : Dialog(300, Frame()) {
    OnMessage(WM_CTLCOLORDLG, [this](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_back); });
  }
  // The brush is made in the member initializer when the page is built and deleted here, so it
  // lives as long as the page.
  ~Page() override { ::DeleteObject(m_back); }
  static constexpr COLORREF kBack = RGB(0xED, 0xED, 0xED);

 private:
  static DialogFrame Frame() {
    DialogFrame frame;
    frame.style = WS_POPUP | WS_VISIBLE;
    frame.cxDlu = 300;
    frame.cyDlu = 200;
    return frame;
  }
  HBRUSH m_back = ::CreateSolidBrush(kBack);
};

// Pictures by name for the skinned buttons: solid colours, so the drawn one can be seen.
class SkinPictureSource {
 public:
  SkinPictureSource() {
    // Replaces the process-wide picture loader for this object's lifetime. Each test declares it
    // before its buttons, so the buttons are destroyed while the test loader is still installed.
    m_previous = SetPictureLoader([](const std::wstring& name, PictureBytes& out) {
      // The values are 0xRRGGBB: n.bmp 0x0000FF is drawn as RGB(0, 0, 0xFF), and d.bmp as
      // RGB(0x80, 0x80, 0x80).
      static const std::map<std::wstring, std::uint32_t> colours{
          {L"n.bmp", 0x0000FF}, {L"p.bmp", 0x00FF00}, {L"h.bmp", 0xFF0000}, {L"d.bmp", 0x808080}};
      auto it = colours.find(name);
      // An unknown name fails the load, which makes SetSkin return false, as with missing.bmp
      // below.
      if (it == colours.end()) return false;
      out = test::SolidBmp(8, 8, it->second);
      return true;
    });
  }
  // Puts back the loader that was replaced, so later tests see the loader they had before.
  ~SkinPictureSource() { SetPictureLoader(std::move(m_previous)); }

 private:
  PictureLoader m_previous;
};

// Reads through a DC of the window itself, so the result is what has actually been painted there.
COLORREF PixelAt(HWND hwnd, int x, int y) {
  return ::GetPixel(brisane::fw::WindowDc(hwnd).Get(), x, y);
}

// Sends the button messages straight to the window procedure at (4, 4), inside every control
// tested, then pumps so that anything posted in answer is handled before the caller checks.
void Click(HWND hwnd) {
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  PumpMessages();
}

}  // namespace

TEST(SkinButton, CheckingOneRadioUnchecksTheRestOfItsGroupOnly) {
  SkinPictureSource pictures;
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  // Groups follow creation order, from one WS_GROUP window up to the next, and skip the push
  // button in between.
  CxSkinButton a, plain, b, c, other;
  // Group 1: a, (a standard button), b, c; group 2 starts at `other`. c is created out of
  // order on the screen but belongs to the group by creation order.
  ASSERT_TRUE(a.Create(page, 10, L"A", {0, 0, 40, 40}, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON));
  ASSERT_TRUE(plain.Create(page, 11, L"P", {0, 40, 40, 80}, WS_VISIBLE | BS_PUSHBUTTON));
  ASSERT_TRUE(b.Create(page, 12, L"B", {0, 80, 40, 120}, WS_VISIBLE | BS_AUTORADIOBUTTON));
  ASSERT_TRUE(c.Create(page, 13, L"C", {200, 0, 240, 40}, WS_VISIBLE | BS_AUTORADIOBUTTON));
  ASSERT_TRUE(other.Create(page, 14, L"O", {100, 0, 140, 40}, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON));
  EXPECT_EQ(a.Kind(), SkinKind::RadioButton);
  EXPECT_EQ(plain.Kind(), SkinKind::PushButton);
  // Kind keeps the style the button was created with, while the window itself is switched to owner
  // drawing.
  EXPECT_EQ(::GetWindowLongPtrW(a, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

  // Checking c unchecks a, the earlier radio of the same group, but leaves other alone because
  // WS_GROUP starts a new group there.
  other.Send(BM_SETCHECK, BST_CHECKED);
  a.Send(BM_SETCHECK, BST_CHECKED);
  c.Send(BM_SETCHECK, BST_CHECKED);
  PumpMessages();
  EXPECT_EQ(a.Send(BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(c.Send(BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(other.Send(BM_GETCHECK), BST_CHECKED);  // another group

  Click(b);  // a click checks a radio button
  EXPECT_EQ(b.Send(BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(c.Send(BM_GETCHECK), BST_UNCHECKED);
  // BM_SETCHECK returns 0, and a push button stays unchecked.
  EXPECT_EQ(plain.Send(BM_SETCHECK, BST_CHECKED), 0);  // push buttons ignore it
  EXPECT_EQ(plain.Send(BM_GETCHECK), BST_UNCHECKED);
}

TEST(SkinButton, CheckBoxesBeforeARadioGroupKeepTheirState) {
  SkinPictureSource pictures;
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CxSkinButton first, box, radioA, radioB;
  // Without a BS_ type the button is a push button, since BS_PUSHBUTTON is 0. It sits before the
  // radio group, as box does.
  ASSERT_TRUE(first.Create(page, 15, L"F", {0, 0, 40, 40}, WS_VISIBLE));
  ASSERT_TRUE(box.Create(page, 16, L"X", {50, 0, 90, 40}, WS_VISIBLE | BS_AUTOCHECKBOX));
  ASSERT_TRUE(radioA.Create(page, 17, L"A", {100, 0, 140, 40}, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON));
  ASSERT_TRUE(radioB.Create(page, 18, L"B", {150, 0, 190, 40}, WS_VISIBLE | BS_AUTORADIOBUTTON));
  box.Send(BM_SETCHECK, BST_CHECKED);
  radioA.Send(BM_SETCHECK, BST_CHECKED);
  radioB.Send(BM_SETCHECK, BST_CHECKED);
  PumpMessages();
  EXPECT_EQ(box.Send(BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(radioA.Send(BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(radioB.Send(BM_GETCHECK), BST_CHECKED);
  // A check box inside a radio group is not cleared by the radio buttons either.
  CxSkinButton inGroup;
  // Created after radioB without WS_GROUP, so by creation order it belongs to radioA's group.
  ASSERT_TRUE(inGroup.Create(page, 19, L"Y", {200, 0, 240, 40}, WS_VISIBLE | BS_AUTOCHECKBOX));
  inGroup.Send(BM_SETCHECK, BST_CHECKED);
  radioA.Send(BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(inGroup.Send(BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(radioB.Send(BM_GETCHECK), BST_UNCHECKED);
}

TEST(SkinButton, ClicksToggleCheckBoxesAndTellTheParentAfterwards) {
  SkinPictureSource pictures;
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CxSkinButton box;
  ASSERT_TRUE(box.Create(page, 20, L"X", {0, 0, 40, 40}, WS_VISIBLE | BS_AUTOCHECKBOX));
  std::vector<LRESULT> seen;
  // The handler reads the check state when the parent is notified, so the recorded values prove
  // the state changes before the parent hears of the click.
  page.OnCommand(20, [&] { seen.push_back(box.Send(BM_GETCHECK)); });
  Click(box);
  Click(box);
  ::SendMessageW(box, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4));  // a double click is a click
  ::SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  PumpMessages();
  // Two clicks and one double click toggle the box three times: checked, unchecked, checked again.
  EXPECT_EQ(seen, (std::vector<LRESULT>{BST_CHECKED, BST_UNCHECKED, BST_CHECKED}));
  // Released outside: no click.
  ::SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  ::SendMessageW(box, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 300));
  ::SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
  PumpMessages();
  EXPECT_EQ(box.Send(BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(seen.size(), 3u);
}

TEST(SkinButton, DrawsThePictureOfItsState) {
  SkinPictureSource pictures;
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CxSkinButton push, check;
  ASSERT_TRUE(push.Create(page, 30, L"P", {0, 0, 40, 40}, WS_VISIBLE | BS_PUSHBUTTON));
  ASSERT_TRUE(check.Create(page, 31, L"C", {50, 0, 90, 40}, WS_VISIBLE | BS_AUTOCHECKBOX));
  ASSERT_TRUE(push.SetSkin(L"n.bmp", L"p.bmp"));
  // The hover picture is left empty, and only the check box has a disabled picture.
  ASSERT_TRUE(check.SetSkin(L"n.bmp", L"p.bmp", L"", L"d.bmp"));
  // A button that fails to load any picture reports failure.
  EXPECT_FALSE(CxSkinButton().SetSkin(L"n.bmp", L"missing.bmp"));
  // Repaints at once and reports which picture the paint used, so the pixel checks that follow
  // read that picture.
  auto drawn = [](CxSkinButton& b) {
    ::RedrawWindow(b, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return b.LastDrawn();
  };
  EXPECT_EQ(drawn(push), SkinPicture::Normal);
  EXPECT_EQ(PixelAt(push, 20, 20), RGB(0, 0, 0xFF));
  // Hover without a hover picture: pressed for a push button, normal for a check box.
  push.Send(WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
  check.Send(WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
  EXPECT_TRUE(push.Hovering());
  EXPECT_EQ(drawn(push), SkinPicture::Pressed);
  EXPECT_EQ(PixelAt(push, 20, 20), RGB(0, 0xFF, 0));
  EXPECT_EQ(drawn(check), SkinPicture::Normal);
  push.Send(WM_MOUSELEAVE);
  EXPECT_FALSE(push.Hovering());
  EXPECT_EQ(drawn(push), SkinPicture::Normal);
  check.Send(BM_SETCHECK, BST_CHECKED);
  // A checked check box is drawn with the pressed picture.
  EXPECT_EQ(drawn(check), SkinPicture::Pressed);
  ::EnableWindow(check, FALSE);
  // Disabled wins over checked: the grey d.bmp is drawn even though the box stays checked.
  EXPECT_EQ(drawn(check), SkinPicture::Disabled);
  EXPECT_EQ(PixelAt(check, 20, 20), RGB(0x80, 0x80, 0x80));
}

TEST(ColorText, TransparentLabelLeavesNoRemainsOfALongerText) {
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CColorText_Static label;
  ASSERT_TRUE(label.Create(page, 40, L"一段很长很长很长很长的说明文字", {10, 10, 390, 40}));
  // The label has no background of its own, so the text lies directly on the page and shrinking
  // the text must repaint the page behind it.
  label.SetHasBackground(false);
  label.SetTextColor(RGB(0, 0, 0));
  label.SetPointFont(160, L"Microsoft YaHei");
  ::UpdateWindow(page);
  // Samples every second pixel of the label's band from x0 to 389, in page coordinates, and counts
  // those whose red part is below 0x80. The black text counts; the page colour kBack (red 0xED)
  // does not.
  auto darkPixelsRightOf = [&](int x0) {
    int dark = 0;
    brisane::fw::WindowDc dc(page);
    for (int x = x0; x < 390; x += 2)
      for (int y = 12; y < 38; y += 2)
        if (GetRValue(::GetPixel(dc.Get(), x, y)) < 0x80) ++dark;
    return dark;
  };
  // The long text reaches past x = 100, so some dark pixels show there.
  EXPECT_GT(darkPixelsRightOf(100), 0);  // the long text is there
  label.SetText(L"短");
  PumpMessages();
  // After the text shrinks to one character, nothing dark may remain right of x = 100, and the
  // page colour shows where the old text was.
  EXPECT_EQ(darkPixelsRightOf(100), 0);
  EXPECT_EQ(PixelAt(page, 300, 25), Page::kBack);
}

TEST(ColorText, BackgroundAndDisabledBackground) {
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CColorText_Static label;
  ASSERT_TRUE(label.Create(page, 41, L"", {10, 10, 100, 40}));
  label.SetBackgroundColor(RGB(0x11, 0x22, 0x33));
  ::UpdateWindow(label);
  EXPECT_EQ(PixelAt(label, 50, 15), RGB(0x11, 0x22, 0x33));
  ::EnableWindow(label, FALSE);
  ::RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  // When disabled, the label paints the fixed grey 0xC8C8C8 instead of its own background colour.
  EXPECT_EQ(PixelAt(label, 50, 15), RGB(0xC8, 0xC8, 0xC8));
}

// Each Create must take over the window it just made. Looking the control up by the shared id
// would reach the group box, the first window with that id.
TEST(ColorText, ControlsSharingTheIdOfPlainLabelsEachDrawTheirOwnColours) {
  // Plain labels and group boxes all have the id -1: each object takes over the window it made.
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  // The same id is used for the group box and for both labels.
  const UINT plain = static_cast<UINT>(-1);
  CXPGroupBox group;
  ASSERT_TRUE(group.Create(page, plain, L"选项", {5, 5, 300, 150}));
  group.SetColours(RGB(0xC8, 0xC8, 0xC8), RGB(0x44, 0x55, 0x66), RGB(0x44, 0x55, 0x66), RGB(0, 0, 0));
  CColorText_Static first, second;
  ASSERT_TRUE(first.Create(page, plain, L"", {20, 40, 120, 60}));
  ASSERT_TRUE(second.Create(page, plain, L"", {20, 80, 120, 100}));
  first.SetBackgroundColor(RGB(0x11, 0x22, 0x33));
  second.SetBackgroundColor(RGB(0x77, 0x88, 0x99));
  EXPECT_NE(first.Hwnd(), group.Hwnd());
  EXPECT_NE(second.Hwnd(), first.Hwnd());
  ::RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(PixelAt(first, 50, 10), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(PixelAt(second, 50, 10), RGB(0x77, 0x88, 0x99));
  // The point (200, 130) lies inside the group box, away from its caption, where one of the
  // colours given to SetColours shows.
  EXPECT_EQ(PixelAt(group, 200, 130), RGB(0x44, 0x55, 0x66));
}

// The edit is created once the page is shown, and an Enter key press is posted to it. The timer
// ends the dialog with 42 after 300 ms, so DoModal returns 42 only if Enter left the dialog open
// until then.
TEST(AdvancedEdit, EnterInAReadOnlyPathEditDoesNotCloseTheDialog) {
  Page page;
  CAdvancedEdit edit;
  page.OnMessage(WM_SHOWWINDOW, [&](WPARAM shown, LPARAM) {
    if (shown) {
      edit.Create(page, 50, L"C:\\Brisane\\镜像", {10, 10, 300, 34});
      ::SetFocus(edit);
      ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
      ::PostMessageW(edit, WM_CHAR, L'\r', 0);
      ::SetTimer(page, 7, 300, nullptr);
    }
    return LRESULT{0};
  });
  page.OnMessage(WM_TIMER, [&](WPARAM, LPARAM) {
    page.EndDialog(42);
    return LRESULT{0};
  });
  EXPECT_EQ(page.DoModal(), 42);
}

TEST(HyperLink, ClickOpensTheTargetAndMarksItVisited) {
  std::vector<std::wstring> opened;
  // Replaces how links open their target, so nothing really opens. The call is recorded and 42 is
  // returned.
  auto previous = CHyperLink::SetOpener([&](const std::wstring& t) {
    opened.push_back(t);
    return 42;
  });
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CHyperLink link;
  ASSERT_TRUE(link.Create(page, 60, L"官方网站", {10, 10, 120, 30}));
  link.SetTarget(L"http://127.0.0.1/brisane", L"打开官方网站");
  // A static control needs SS_NOTIFY to report clicks, so the link must have set it on its window.
  EXPECT_TRUE(::GetWindowLongPtrW(link, GWL_STYLE) & SS_NOTIFY);
  Click(link);
  EXPECT_EQ(opened, (std::vector<std::wstring>{L"http://127.0.0.1/brisane"}));
  EXPECT_TRUE(link.Visited());
  // The hand cursor.
  link.Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(link.Hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
  // Hover until a tick finds the pointer outside.
  ::SetCursorPos(1200, 780);
  link.Send(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_TRUE(link.Hovering());
  link.Send(WM_TIMER, CHyperLink::kHoverTimer);
  EXPECT_FALSE(link.Hovering());
  CHyperLink::SetOpener(std::move(previous));
}

namespace {

// What a click on a link would open, recorded at the shell call below the link's opening
// path, and the message a folder link shows when it cannot open its folder.
struct LinkOutcome {
  // Each call to the shell launcher, in order. An empty list means the click opened nothing.
  std::vector<std::pair<std::wstring, std::wstring>> launched;  // verb, target
  std::wstring message;                                         // of a message box, if one showed
  bool visited = false;
};

// Global because the timer callback gets no context apart from its timer id.
std::wstring g_boxText;

// A timer callback that runs inside the message box's own modal loop. It finds a visible
// CMyMessageBox among this thread's windows, records its text, stops its own timer (whose id comes
// in as the LPARAM) and presses the first button to close the box. If no box is shown yet, the
// timer fires again 50 ms later.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR id, DWORD) {
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND hwnd, LPARAM timer) -> BOOL {
        auto* box = dynamic_cast<CMyMessageBox*>(brisane::fw::Window::FromHandle(hwnd));
        // Windows that are not message boxes, or are not yet visible, are skipped by going on with
        // the enumeration.
        if (!box || !::IsWindowVisible(hwnd)) return TRUE;
        g_boxText = box->Text();
        ::KillTimer(nullptr, static_cast<UINT_PTR>(timer));
        ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(CMyMessageBox::kFirstButtonId, BN_CLICKED), 0);
        // Stops the enumeration once a box has been answered.
        return FALSE;
      },
      static_cast<LPARAM>(id));
}

// Clicks a new link with id 61, made for this one case, and returns what it launched, the message
// it showed and whether it became visited. The shell launcher is replaced for the call and put
// back afterwards.
LinkOutcome ClickLink(HWND page, const std::wstring& target, bool folder) {
  LinkOutcome outcome;
  auto previous = SetShellLauncher([&](const std::wstring& verb, const std::wstring& t) {
    outcome.launched.emplace_back(verb, t);
    return 42;
  });
  CHyperLink link;
  EXPECT_TRUE(link.Create(page, 61, L"下载目录", {10, 10, 200, 30}));
  if (folder)
    link.SetFolderTarget(target);
  else
    link.SetTarget(target);
  g_boxText.clear();
  // Armed before the click, because a message box would block inside Click until AnswerBox closes
  // it.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &AnswerBox);
  Click(link);
  ::KillTimer(nullptr, timer);
  outcome.message = g_boxText;
  outcome.visited = link.Visited();
  ::DestroyWindow(link.Hwnd());
  SetShellLauncher(std::move(previous));
  return outcome;
}

}  // namespace

// Web addresses starting with http or https, in any letter case, are opened with "open". Existing
// local folders are opened with "explore". Folder targets that are missing, a file, or on a
// network show a message naming the target, and the remaining targets open nothing and show
// nothing.
TEST(HyperLink, WebAddressesGoToTheBrowserAndLocalFoldersToTheFileManager) {
  const std::wstring folder = brisane::test::MakeScratchFolder(L"link-folder");
  const std::wstring file = folder + L"\\readme.txt";
  ::CloseHandle(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  const std::wstring missing = folder + L"\\no-such-folder";

  using Launched = std::vector<std::pair<std::wstring, std::wstring>>;
  struct Case {
    const char* name;
    std::wstring target;
    bool folder;
    Launched launched;
    const wchar_t* message;  // part of the message shown, or null for none
  } cases[] = {
      {"web address", L"https://127.0.0.1/brisane", false, {{L"open", L"https://127.0.0.1/brisane"}}, nullptr},
      {"web address, any letter case", L"HTTP://127.0.0.1/x", false, {{L"open", L"HTTP://127.0.0.1/x"}}, nullptr},
      {"existing folder", folder, true, {{L"explore", folder}}, nullptr},
      {"missing folder", missing, true, {}, L"找不到这个文件夹"},
      {"file instead of a folder", file, true, {}, L"不是本机上的文件夹"},
      {"network folder", L"\\\\server\\share", true, {}, L"不是本机上的文件夹"},
      {"file scheme", L"file:///C:/windows/notepad.exe", false, {}, nullptr},
      {"script scheme", L"javascript:alert(1)", false, {}, nullptr},
      {"program path as a web link", L"C:\\windows\\notepad.exe", false, {}, nullptr},
      {"folder as a web link", folder, false, {}, nullptr},
  };
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  for (const Case& c : cases) {
    const LinkOutcome outcome = ClickLink(page, c.target, c.folder);
    EXPECT_EQ(outcome.launched, c.launched) << c.name;
    // The launcher is called at most once per case here, so visited must match whether a launch
    // happened.
    EXPECT_EQ(outcome.visited, !c.launched.empty()) << c.name << ": visited only when something opened";
    if (c.message) {
      // The message is checked for part of its text, and the next check makes sure it names the
      // target.
      EXPECT_NE(outcome.message.find(c.message), std::wstring::npos) << c.name << ": " << outcome.message.size();
      EXPECT_NE(outcome.message.find(c.target), std::wstring::npos) << c.name << ": the message names the folder";
    } else {
      EXPECT_EQ(outcome.message, L"") << c.name;
    }
  }
  ::DeleteFileW(file.c_str());
  ::RemoveDirectoryW(folder.c_str());
}

TEST(GifControl, FrameDelaysAndZeroAsSeventyMs) {
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CGIFControl gif;
  ASSERT_TRUE(gif.Create(page, 70, {0, 0, 32, 32}));
  // TinyGif takes one delay per frame. The expected results show that delays count in units of 10
  // ms (5 gives 50 ms, 12 gives 120 ms) and that 0 is played as 70 ms.
  const auto zero = test::TinyGif({0, 0, 0});
  ASSERT_TRUE(gif.LoadFromBytes(zero.data(), zero.size()));
  EXPECT_EQ(gif.FrameCount(), 3u);
  // Stop on an animation that is not playing only resets it to frame 0.
  gif.Stop();  // not playing: only back to frame 0
  EXPECT_FALSE(gif.Playing());
  EXPECT_EQ(gif.CurrentFrame(), 0u);
  gif.Start();
  EXPECT_TRUE(gif.Playing());
  // Just after Start the control reports frame 1, with the 70 ms delay that replaces 0.
  EXPECT_EQ(gif.LastDelayMs(), 70u);
  EXPECT_EQ(gif.CurrentFrame(), 1u);
  gif.Send(WM_TIMER, CGIFControl::kFrameTimer);
  gif.Send(WM_TIMER, CGIFControl::kFrameTimer);
  // Two ticks move it from frame 1 to 2, then wrap round to 0 in the three-frame animation.
  EXPECT_EQ(gif.CurrentFrame(), 0u);
  EXPECT_EQ(gif.LastDelayMs(), 70u);
  gif.Stop();
  EXPECT_FALSE(gif.Playing());

  const auto timed = test::TinyGif({5, 12});
  ASSERT_TRUE(gif.LoadFromBytes(timed.data(), timed.size()));
  // Delays returns the delays as stored, not the milliseconds played.
  EXPECT_EQ(gif.Delays(), (std::vector<std::uint32_t>{5, 12}));
  gif.Start();
  EXPECT_EQ(gif.LastDelayMs(), 50u);
  gif.Send(WM_TIMER, CGIFControl::kFrameTimer);
  EXPECT_EQ(gif.LastDelayMs(), 120u);
  gif.Stop();

  const auto still = test::TinyGif({0});
  ASSERT_TRUE(gif.LoadFromBytes(still.data(), still.size()));
  gif.Start();
  gif.Send(WM_TIMER, CGIFControl::kFrameTimer);
  // With one frame, a tick wraps round to frame 0 again and the animation keeps playing.
  EXPECT_EQ(gif.CurrentFrame(), 0u);  // a still picture keeps its one frame
  EXPECT_TRUE(gif.Playing());
  gif.Stop();
}

// A page's plain labels share the id -1: a picture control created with any id (that one
// too) draws in its own window and leaves the label as it was.
TEST(PictureControls, CreateTakesOverTheirOwnWindowNotALabelWithTheSameId) {
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  // A label such as the dialog template makes, with the same id as the plain labels of a page.
  HWND label = ::CreateWindowExW(0, L"STATIC", L"状态", WS_CHILD | WS_VISIBLE, 0, 0, 40, 40, page,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(0xFFFF)), nullptr, nullptr);
  ASSERT_NE(label, nullptr);
  const LONG_PTR labelStyle = ::GetWindowLongPtrW(label, GWL_STYLE);
  const auto red = test::SolidBmp(4, 4, 0xFF0000);
  CGIFControl gif;
  // Both picture controls get the id -1 too. Each must come back with a new window of its own and
  // must not take over the label.
  ASSERT_TRUE(gif.Create(page, static_cast<UINT>(-1), {50, 0, 90, 40}));
  CPicStaticCtrl pic;
  ASSERT_TRUE(pic.Create(page, static_cast<UINT>(-1), {100, 0, 140, 40}));
  for (HWND control : {gif.Hwnd(), pic.Hwnd()}) {
    ASSERT_NE(control, label);
    EXPECT_EQ(::GetParent(control), static_cast<HWND>(page));
  }
  // Compares the label's style with its value from before the picture controls were created.
  EXPECT_EQ(::GetWindowLongPtrW(label, GWL_STYLE), labelStyle) << "the label is not made owner-drawn";
  ASSERT_TRUE(gif.LoadFromBytes(red.data(), red.size()));
  gif.Start();
  ::InvalidateRect(gif, nullptr, TRUE);
  ::UpdateWindow(gif);
  EXPECT_EQ(PixelAt(gif, 20, 20), RGB(0xFF, 0, 0)) << "the animation draws in its own window";
  gif.Stop();
  ASSERT_TRUE(pic.SetPicture(red.data(), red.size()));
  EXPECT_EQ(PixelAt(pic, 20, 20), RGB(0xFF, 0, 0));
  wchar_t text[16] = {};
  ::GetWindowTextW(label, text, 16);
  EXPECT_STREQ(text, L"状态");
}

TEST(PicStatic, UndecodableBytesDrawNothing) {
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CPicStaticCtrl pic;
  ASSERT_TRUE(pic.Create(page, 80, {0, 0, 40, 40}));
  const char junk[] = "not a picture";
  // Bytes that do not decode are rejected and leave nothing loaded. A valid picture given
  // afterwards still loads and draws.
  EXPECT_FALSE(pic.SetPicture(junk, sizeof(junk)));
  EXPECT_FALSE(pic.Loaded());
  const auto red = test::SolidBmp(4, 4, 0xFF0000);
  EXPECT_TRUE(pic.SetPicture(red.data(), red.size()));
  EXPECT_EQ(PixelAt(pic, 20, 20), RGB(0xFF, 0, 0));
}

TEST(ProgressCtrl, PercentTextAndCapsule) {
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CMyProgressCtrl bar;
  ASSERT_TRUE(bar.Create(page, 90, {10, 10, 310, 30}));
  ::UpdateWindow(bar);
  EXPECT_EQ(bar.LastPercent(), 0);
  // The start ellipse in the darker track shade at 0.
  const COLORREF start = PixelAt(bar, 5, 10);
  EXPECT_EQ(start, RGB(0x79, 0x97, 0xA1));
  // Range 0..200 with position 150 gives 150 / 200 = 75 %.
  bar.SetRange(0, 200);
  bar.SetPos(150);
  ::UpdateWindow(bar);
  EXPECT_EQ(bar.LastPercent(), 75);
  // Both points are at y = 4, above the centred text. On the 300-pixel bar, x = 100 (33 %) lies in
  // the fill and x = 270 (90 %) in the rest of the track.
  EXPECT_EQ(PixelAt(bar, 100, 4), RGB(0, 0, 0xFF));        // filled part (away from the text)
  EXPECT_EQ(PixelAt(bar, 270, 4), RGB(0xAD, 0xD8, 0xE6));  // the rest of the track
}

// The percentage in the bar's own colours (black text, pure blue fill, light blue track) can be
// read where it lies: black strokes over the track at 30 %, white ones over the fill at 80 %.
TEST(ProgressCtrl, PercentTextStaysReadableOverTrackAndFill) {
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CMyProgressCtrl bar;
  ASSERT_TRUE(bar.Create(page, 91, {10, 10, 310, 30}));
  // At 30 % the fill ends near x = 90, so the text band at x 125..174 lies over the track. At 80 %
  // the fill reaches x = 240 and covers it.
  const struct {
    int percent;
    bool light;  // strokes near white, else near black
  } cases[] = {{30, false}, {80, true}};
  for (const auto& c : cases) {
    bar.SetPos(c.percent);
    ::UpdateWindow(bar);
    int strokes = 0;
    for (int y = 3; y < 17; ++y)
      for (int x = 125; x < 175; ++x) {
        const COLORREF p = PixelAt(bar, x, y);
        const int lo = std::min({GetRValue(p), GetGValue(p), GetBValue(p)});
        const int hi = std::max({GetRValue(p), GetGValue(p), GetBValue(p)});
        // A pixel counts as light when its lowest channel is above 170, and as dark when its
        // highest is below 90. The pure blue fill (lowest 0, highest 255) counts as neither, and
        // the track (highest 0xE6) is never dark.
        strokes += c.light ? lo > 170 : hi < 90;
      }
    EXPECT_GT(strokes, 5) << c.percent << "%";
  }
}

namespace {

// Counts the item texts drawn while still drawing them as usual, so the menu's own drawing is
// unchanged.
class CountingMenu : public CMenuXP {
 public:
  int texts = 0;

 protected:
  void DrawText(HDC dc, const RECT& rc, const CMenuXPItem& item, bool selected, bool disabled) override {
    ++texts;
    CMenuXP::DrawText(dc, rc, item, selected, disabled);
  }
};

}  // namespace

TEST(MenuXP, MeasuresAndDrawsOnlyItsOwnItems) {
  CountingMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  ASSERT_TRUE(menu.AppendItem(std::make_unique<CMenuXPText>(10615, L"制作启动盘")));
  ASSERT_TRUE(menu.AppendSeparator());
  ASSERT_TRUE(menu.AppendItem(std::make_unique<CMenuXPText>(10616, L"还原空间"), MF_GRAYED));
  ASSERT_EQ(::GetMenuItemCount(menu.Handle()), 3);

  // The item data of the first item is what MeasureItem uses to recognise an item as the menu's
  // own.
  MENUITEMINFOW info{sizeof(info), MIIM_DATA};
  ASSERT_TRUE(::GetMenuItemInfoW(menu.Handle(), 0, TRUE, &info));
  // The fields in order are: type, control id, item id, width, height, item data.
  MEASUREITEMSTRUCT mis{ODT_MENU, 0, 10615, 0, 0, info.dwItemData};
  ASSERT_TRUE(menu.MeasureItem(mis));
  EXPECT_GE(mis.itemHeight, 24u);
  EXPECT_GT(mis.itemWidth, 40u);
  ::GetMenuItemInfoW(menu.Handle(), 1, TRUE, &info);
  MEASUREITEMSTRUCT sep{ODT_MENU, 0, 0, 0, 0, info.dwItemData};
  ASSERT_TRUE(menu.MeasureItem(sep));
  // A separator is half as tall as a menu check mark.
  EXPECT_EQ(sep.itemHeight, static_cast<UINT>(::GetSystemMetrics(SM_CYMENUCHECK) / 2));

  // Item data that is not ours, or lost its marker, is left to the default drawing.
  std::uint32_t foreign[8] = {0x12345678};
  MEASUREITEMSTRUCT other{ODT_MENU, 0, 1, 0, 0, reinterpret_cast<ULONG_PTR>(foreign)};
  EXPECT_FALSE(menu.MeasureItem(other));
  auto* own = const_cast<CMenuXPItem*>(menu.ItemFromData(mis.itemData));
  ASSERT_NE(own, nullptr);
  // Clearing the marker of a real item makes it unknown as well. The marker is restored so the
  // menu can still draw when shown below.
  own->m_marker = 0;
  EXPECT_FALSE(menu.MeasureItem(mis));
  own->m_marker = kMenuItemMarker;

  // Shown for real: the owner's measuring and drawing messages reach the menu.
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  ::SetForegroundWindow(page);
  // Track blocks until the menu closes, so this timer ends the menu after 400 ms from inside its
  // loop. The page is brought to the foreground first so the menu can be shown.
  const UINT_PTR closer = ::SetTimer(nullptr, 0, 400, [](HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ::EndMenu();
  });
  ASSERT_NE(closer, 0u);
  menu.Track(page, 100, 100);
  // At least the two text items went through DrawText during the real showing.
  EXPECT_GE(menu.texts, 2);
}

TEST(ColorButton, DrawsItsFaceColourThroughTheParent) {
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CColorButton button;
  ASSERT_TRUE(button.Create(page, 95, L"确定", {10, 10, 110, 45}));
  button.SetColours(RGB(255, 255, 255), RGB(0x53, 0x53, 0x53), RGB(255, 255, 255), RGB(0x26, 0x26, 0x26));
  ::UpdateWindow(button);
  // The face is drawn in the second colour given, and in the fourth while the mouse is over the
  // button.
  EXPECT_EQ(PixelAt(button, 3, 3), RGB(0x53, 0x53, 0x53));
  button.Send(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  ::UpdateWindow(button);
  EXPECT_EQ(PixelAt(button, 3, 3), RGB(0x26, 0x26, 0x26));
}

TEST(ColorButton, WithoutColoursOfItsOwnItTakesTheBlueOfThePictureButtons) {
  Page page;
  ASSERT_TRUE(page.Create(nullptr));
  CColorButton button;
  ASSERT_TRUE(button.Create(page, 96, L"返回", {10, 10, 120, 46}));
  ::UpdateWindow(button);
  // With no colours set, the face is the blue 0x2D8CF0, and 0x4FA3F7 while hovered.
  EXPECT_EQ(PixelAt(button, 3, 3), RGB(0x2D, 0x8C, 0xF0));
  button.Send(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  ::UpdateWindow(button);
  EXPECT_EQ(PixelAt(button, 3, 3), RGB(0x4F, 0xA3, 0xF7));
}
