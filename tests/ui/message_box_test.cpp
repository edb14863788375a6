// The drawn message box under Wine: size, answers, countdown and its cancellation.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/message_box.h"

using brisane::ui::CMyMessageBox;

namespace {

// Runs `step` once the box is on screen, from a thread timer of the box's modal loop.
std::function<void(HWND)> g_step;
// g_timer keeps the ID SetTimer returned, while StepProc kills the timer through the ID it is
// called with.
UINT_PTR g_timer = 0;

// Walks this thread's top-level windows and returns the first visible one the framework has an
// object for, or null. The callback's FALSE ends the walk at that window.
HWND FindBox() {
  struct Finder {
    HWND found = nullptr;
  } finder;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND hwnd, LPARAM l) -> BOOL {
        if (::IsWindowVisible(hwnd) && brisane::fw::Window::FromHandle(hwnd)) {
          reinterpret_cast<Finder*>(l)->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&finder));
  return finder.found;
}

// Called every 50 ms until FindBox sees a window, it stops its timer so the step runs once. The
// step is moved out and g_step cleared before the call, so a step that arms another WhenShown
// keeps the new action.
void CALLBACK StepProc(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindBox();
  if (!box) return;  // not shown yet
  ::KillTimer(nullptr, id);
  auto step = std::move(g_step);
  g_step = nullptr;
  if (step) step(box);
}

// This must be called before the blocking ShowMessageBox or DoModal, whose modal loop dispatches
// this thread timer. With a null window, SetTimer ignores ID 0 and returns a new ID.
void WhenShown(std::function<void(HWND)> step) {
  g_step = std::move(step);
  g_timer = ::SetTimer(nullptr, 0, 50, &StepProc);
}

// It posts to the focused window when that is the box or one of its children, and otherwise to the
// box. Because the key is posted, it is handled after the step returns, inside the box's loop.
void PressKey(HWND box, WPARAM key) {
  HWND target = ::GetFocus();
  if (!target || (target != box && !::IsChild(box, target))) target = box;
  ::PostMessageW(target, WM_KEYDOWN, key, 0);
}

// Copies at most 63 characters of the first button's text, plus the terminator.
std::wstring FirstCaption(HWND box) {
  wchar_t text[64] = {};
  ::GetWindowTextW(::GetDlgItem(box, CMyMessageBox::kFirstButtonId), text, 64);
  return text;
}

}  // namespace

// Escape answers IDNO even for a yes/no box, and one short line keeps the box at its smallest
// size.
TEST(MsgBox, OneShortLineIs350By185AndEscAnswersNo) {
  SIZE size{};
  WhenShown([&](HWND box) {
    RECT rc;
    ::GetWindowRect(box, &rc);
    size = {rc.right - rc.left, rc.bottom - rc.top};
    PressKey(box, VK_ESCAPE);
  });
  EXPECT_EQ(ShowMessageBox(MB_YESNO | MB_ICONQUESTION, FALSE, L"确定要退出吗？", 0), IDNO);
  EXPECT_EQ(size.cx, 350);
  EXPECT_EQ(size.cy, 185);
}

TEST(MsgBox, LongerTextGrowsTheBoxAndButtonsFollow) {
  RECT first{}, second{}, rc{};
  WhenShown([&](HWND box) {
    ::GetClientRect(box, &rc);
    ::GetWindowRect(::GetDlgItem(box, CMyMessageBox::kFirstButtonId), &first);
    ::GetWindowRect(::GetDlgItem(box, CMyMessageBox::kSecondButtonId), &second);
    ::MapWindowPoints(HWND_DESKTOP, box, reinterpret_cast<POINT*>(&first), 2);
    ::MapWindowPoints(HWND_DESKTOP, box, reinterpret_cast<POINT*>(&second), 2);
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(CMyMessageBox::kSecondButtonId, BN_CLICKED), 0);
  });
  const wchar_t* text = L"正在下载系统镜像，此时退出将中断下载并丢失已下载的部分内容。\n第二行\n第三行\n第四行";
  EXPECT_EQ(ShowMessageBox(MB_YESNO | MB_ICONWARNING, FALSE, text, 0), IDNO);
  EXPECT_GT(rc.right, 350);
  EXPECT_GT(rc.bottom, 185);
  // MapWindowPoints above turned the screen rectangles into client coordinates. A 506-pixel-wide
  // client, for example, puts the first button's right edge at 243 and the second's left edge at
  // 263.
  EXPECT_EQ(first.bottom, rc.bottom - 20);
  EXPECT_EQ(first.bottom - first.top, 35);
  EXPECT_EQ(second.left - first.right, 20);
  EXPECT_EQ(first.right, rc.right / 2 - 10);
}

TEST(MsgBox, AnswersOfTheButtonsAndKeys) {
  struct Case {
    UINT type;
    std::function<void(HWND)> act;
    int expected;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION,
       [](HWND b) { ::PostMessageW(b, WM_COMMAND, MAKEWPARAM(CMyMessageBox::kFirstButtonId, BN_CLICKED), 0); }, IDYES},
      {MB_ICONINFORMATION,
       [](HWND b) { ::PostMessageW(b, WM_COMMAND, MAKEWPARAM(CMyMessageBox::kFirstButtonId, BN_CLICKED), 0); }, IDOK},
      {MB_YESNO, [](HWND b) { PressKey(b, VK_RETURN); }, IDYES},                 // focus starts on the first button
      {MB_YESNO | MB_DEFBUTTON2, [](HWND b) { PressKey(b, VK_RETURN); }, IDNO},  // ...or on the second
      {MB_YESNO,
       [](HWND b) {
         ::SetFocus(::GetDlgItem(b, CMyMessageBox::kSecondButtonId));
         PressKey(b, VK_RETURN);
       },
       IDNO},
      {MB_ICONERROR, [](HWND b) { PressKey(b, VK_ESCAPE); }, IDNO},
      {MB_YESNO, [](HWND b) { ::PostMessageW(b, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDNO},
  };
  // `i` only names the failing case in the message.
  int i = 0;
  for (auto& c : cases) {
    WhenShown(c.act);
    EXPECT_EQ(ShowMessageBox(c.type, FALSE, L"测试", 0), c.expected) << "case " << i;
    ++i;
  }
}

// The ticks are sent directly, so no time passes. The third tick closes the box and is not
// recorded, the first caption carries no count, and the answer is that of the first button.
TEST(MsgBox, CountdownShowsStepsAndAnswersAsFirstButton) {
  std::vector<std::wstring> captions;
  WhenShown([&](HWND box) {
    captions.push_back(FirstCaption(box));
    for (int i = 0; i < 3; ++i) {
      ::SendMessageW(box, WM_TIMER, CMyMessageBox::kCountdownTimer, 0);
      if (::IsWindowVisible(box)) captions.push_back(FirstCaption(box));
    }
  });
  EXPECT_EQ(ShowMessageBox(MB_YESNO | MB_ICONQUESTION, TRUE, L"倒计时", 3), IDYES);
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"是", L"是(2)", L"是(1)"}));
}

// Nothing is armed here, so the box closes through its own timer, and a one-second countdown must
// take at least 900 ms. The unsigned subtraction of tick counts holds across a wrap.
TEST(MsgBox, SelfClosingOneButtonBoxAnswersOkOnItsOwn) {
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(ShowMessageBox(MB_ICONINFORMATION, TRUE, L"即将关闭", 1), IDOK);
  EXPECT_GE(::GetTickCount() - start, 900u);
}

// After one tick the caption shows a count of 1. The press restores the plain caption, and the
// next tick leaves the box open, so Escape supplies the answer.
TEST(MsgBox, MousePressStopsTheCountdown) {
  std::wstring afterPress;
  bool stillOpen = false;
  WhenShown([&](HWND box) {
    ::SendMessageW(box, WM_TIMER, CMyMessageBox::kCountdownTimer, 0);  // now "确定(1)"
    ::PostMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));            // ends a drag loop at once
    ::SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    afterPress = FirstCaption(box);
    ::SendMessageW(box, WM_TIMER, CMyMessageBox::kCountdownTimer, 0);  // would have closed it
    stillOpen = ::IsWindowVisible(box) != FALSE;
    PressKey(box, VK_ESCAPE);
  });
  EXPECT_EQ(ShowMessageBox(MB_ICONWARNING, TRUE, L"按下鼠标后不再倒计时", 2), IDNO);
  EXPECT_EQ(afterPress, L"确定");
  EXPECT_TRUE(stillOpen);
}

// The boxes are built without being shown. A type with no icon flag, such as plain MB_YESNO, takes
// the information caption and picture.
TEST(MsgBox, CaptionAndPictureFollowTheIconType) {
  struct Case {
    UINT type;
    const wchar_t* caption;
    const wchar_t* picture;
  } cases[] = {
      {MB_ICONQUESTION, L"询问", L"msgbox_question.png"},
      {MB_ICONWARNING, L"警告", L"msgbox_warning.png"},
      {MB_ICONERROR, L"错误", L"msgbox_error.png"},
      {MB_ICONINFORMATION, L"提示", L"msgbox_info.png"},
      {MB_YESNO, L"提示", L"msgbox_info.png"},
  };
  for (const Case& c : cases) {
    CMyMessageBox box(c.type, FALSE, L"x", 0);
    EXPECT_EQ(box.Caption(), c.caption);
    EXPECT_EQ(box.IconName(), c.picture);
  }
}

// The dialog is built and run through DoModal rather than ShowMessageBox, so Lines() can still be
// read after it closes.
TEST(MsgBox, ATenThousandCharacterTitleStaysOnTheScreen) {
  // A failure naming an item whose catalogue title is 10,000 characters long: the box, its
  // title band and its button must all be on the screen, and its lines must still say why.
  const std::wstring cause = L"”的所有下载地址都未能提供完好的文件，下载失败（错误代码：7）。";
  const std::wstring text = L"“" + std::wstring(10000, L'W') + cause;
  RECT work{}, box{}, button{};
  std::wstring kept;
  CMyMessageBox dialog(MB_ICONERROR, FALSE, text, 0);
  WhenShown([&](HWND hwnd) {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::GetWindowRect(hwnd, &box);
    ::GetWindowRect(::GetDlgItem(hwnd, CMyMessageBox::kFirstButtonId), &button);
    // The buffer is sized to length + 1 for the terminator GetWindowTextW writes, then shrunk to
    // the count it reports copying.
    kept.resize(static_cast<size_t>(::GetWindowTextLengthW(hwnd)) + 1);
    kept.resize(static_cast<size_t>(::GetWindowTextW(hwnd, kept.data(), static_cast<int>(kept.size()))));
    ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(CMyMessageBox::kFirstButtonId, BN_CLICKED), 0);
  });
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
  EXPECT_GT(work.right - work.left, 0);
  for (const RECT& r : {box, button}) {
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
  }
  EXPECT_GT(box.right - box.left, 350);  // it grew, up to the screen's width
  EXPECT_EQ(kept, text);                 // the window's text (read by screen readers) is the whole message
  std::wstring shown;
  for (const std::wstring& line : dialog.Lines()) shown += line;
  ASSERT_GT(shown.size(), cause.size());
  EXPECT_EQ(shown.substr(0, 4), L"“WWW");
  EXPECT_EQ(shown.substr(shown.size() - cause.size()), cause);
}
