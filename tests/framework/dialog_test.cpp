#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "framework/dialog.h"
#include "framework/handles.h"
#include "framework/thread.h"

using namespace brisane::fw;

namespace {

constexpr UINT kTestMessage = WM_APP + 7;

class ProbeDialog : public Dialog {
 public:
  explicit ProbeDialog(bool swallowEscape) : Dialog(200, Frame()), swallowEscape_(swallowEscape) {
    OnMessage(kTestMessage, [this](WPARAM w, LPARAM l) {
      ++messages;
      return static_cast<LRESULT>(w + l);
    });
    OnCommand(1001, [this] { ++commands; });
    OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
      ::KillTimer(m_hWnd, id);
      if (id == 1) ::PostMessageW(m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
      if (id == 2) EndDialog(42);
      return LRESULT{0};
    });
  }
  int messages = 0;
  int commands = 0;
  bool initialised = false;

 protected:
  BOOL OnInitDialog() override {
    initialised = true;
    return TRUE;
  }
  bool PreTranslateMessage(MSG& msg) override {
    return swallowEscape_ && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE;
  }

 private:
  static DialogFrame Frame() {
    DialogFrame frame;
    frame.style = WS_POPUP | WS_VISIBLE;
    frame.title = L"probe 探针";
    return frame;
  }
  bool swallowEscape_;
};

}  // namespace

TEST(EmptyDialogTemplate, HasNoItemsAndCarriesTitleAndFont) {
  DialogFrame frame;
  frame.style = WS_CHILD;
  frame.cxDlu = 539;
  frame.cyDlu = 370;
  frame.title = L"T";
  frame.fontFace = L"SimSun";
  auto t = BuildEmptyDialogTemplate(frame);
  auto* dt = reinterpret_cast<const DLGTEMPLATE*>(t.data());
  EXPECT_EQ(dt->cdit, 0);
  EXPECT_EQ(dt->cx, 539);
  EXPECT_EQ(dt->cy, 370);
  EXPECT_TRUE(dt->style & DS_SETFONT);
  // menu 0, class 0, "T\0", point size, "SimSun\0"
  EXPECT_EQ(t[9], 0);
  EXPECT_EQ(t[10], 0);
  EXPECT_EQ(t[11], L'T');
  EXPECT_EQ(t[13], 9);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(&t[14])), L"SimSun");
}

TEST(Dialog, ModelessDialogDispatchesMessagesAndCommands) {
  ProbeDialog dlg(false);
  ASSERT_TRUE(dlg.Create(nullptr));
  EXPECT_TRUE(dlg.initialised);
  EXPECT_EQ(Window::FromHandle(dlg.Hwnd()), &dlg);
  EXPECT_EQ(dlg.Send(kTestMessage, 40, 2), 42);
  dlg.Send(WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0);
  EXPECT_EQ(dlg.messages, 1);
  EXPECT_EQ(dlg.commands, 1);
  EXPECT_EQ(dlg.GetText(), L"probe 探针");
}

TEST(Dialog, ModalLoopEndsWithResultAndEscapeCanBeSwallowed) {
  for (bool swallow : {true, false}) {
    ProbeDialog dlg(swallow);
    dlg.OnMessage(WM_SHOWWINDOW, [&dlg](WPARAM shown, LPARAM) {
      if (shown) {
        ::SetTimer(dlg.Hwnd(), 1, 10, nullptr);   // posts Esc
        ::SetTimer(dlg.Hwnd(), 2, 300, nullptr);  // ends with 42
      }
      return LRESULT{0};
    });
    const INT_PTR result = dlg.DoModal();
    EXPECT_EQ(result, swallow ? 42 : IDCANCEL) << "swallow=" << swallow;
    EXPECT_EQ(dlg.Hwnd(), nullptr);
  }
}

TEST(Window, SubclassedControlSeesMessagesFirst) {
  ProbeDialog dlg(false);
  ASSERT_TRUE(dlg.Create(nullptr));
  HWND button = ::CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, dlg.Hwnd(),
                                  reinterpret_cast<HMENU>(1001), nullptr, nullptr);
  Window control;
  ASSERT_TRUE(control.Subclass(button));
  int seen = 0;
  control.OnMessage(kTestMessage, [&](WPARAM, LPARAM) {
    ++seen;
    return LRESULT{7};
  });
  EXPECT_EQ(::SendMessageW(button, kTestMessage, 0, 0), 7);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(control.GetText(), L"b");
}

TEST(Thread, StartThreadRunsBodyAndHandleSignals) {
  std::atomic<int> ran{0};
  EXPECT_TRUE(RunThreadAndWait([&] { ran = 5; }, 5000));
  EXPECT_EQ(ran, 5);
  Thread h = StartThread([&] { ran = 6; });
  ASSERT_TRUE(h);
  EXPECT_EQ(::WaitForSingleObject(h.Get(), 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(h.Join(0));
  EXPECT_FALSE(h.Joinable());
  EXPECT_EQ(ran, 6);
}
