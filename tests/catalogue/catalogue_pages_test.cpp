// The OS selection and download pages as the user meets them: in a stand-in main window
// that records what the pages send it, with the real engine on the loopback test server.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <vector>

#include "catalogue/item_files.h"
#include "catalogue/os_download_dlg.h"
#include "catalogue/os_select_dlg.h"
#include "download_folder.h"
#include "framework/handles.h"
#include "pages/hub_messages.h"
#include "state/app_state.h"
#include "support/disk_full_text.h"
#include "support/loopback_server.h"
#include "support/message_pump.h"
#include "support/tooltip_text.h"

namespace {

namespace fs = std::filesystem;
using brisane::catalogue::test::CloseItemFiles;
using brisane::catalogue::test::ExeDir;
using brisane::catalogue::test::FreshDownloadFolder;
using brisane::catalogue::test::GenDigest;
using brisane::catalogue::test::GenUrl;
using brisane::catalogue::test::kTooLargeForAnyDisk;
using brisane::catalogue::test::SaysTheDiskIsFull;
using brisane::catalogue::test::Server;
using brisane::test::PumpFor;
using brisane::test::PumpUntil;

// The main window's stand-in: records the messages the pages send or post to it.
class Hub {
 public:
  struct Message {
    UINT message;
    WPARAM w;
    LPARAM l;
  };
  Hub() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Hub::Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CataloguePagesTestHub";
    ::RegisterClassW(&wc);
    hwnd_ = ::CreateWindowW(wc.lpszClassName, L"hub", WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 820, 640,
                            nullptr, nullptr, wc.hInstance, nullptr);
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Hub() { ::DestroyWindow(hwnd_); }
  HWND Hwnd() const { return hwnd_; }

  std::vector<Message> Received(UINT message) const {
    std::vector<Message> out;
    for (const Message& m : messages_)
      if (m.message == message) out.push_back(m);
    return out;
  }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<Hub*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
    if (self && m >= WM_USER && m < WM_USER + 0x100) {
      self->messages_.push_back({m, w, l});
      return 0;
    }
    return ::DefWindowProcW(h, m, w, l);
  }
  HWND hwnd_;
  std::vector<Message> messages_;
};

template <typename Page>
void ShowPage(Page& page, HWND hub) {
  ASSERT_TRUE(page.Create(hub));
  ::SetWindowPos(page.Hwnd(), nullptr, 0, 120, 800, 460, SWP_NOZORDER | SWP_SHOWWINDOW);
}

RECT ChildRect(HWND child) {
  RECT rc;
  ::GetWindowRect(child, &rc);
  ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

bool Visible(HWND h) {
  return (::GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0;
}
bool ScrollBarShown(HWND h) {
  return (::GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL) != 0;
}

// ---- the selection page ------------------------------------------------------------

class SelectPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.tabOrder = L"gzpm";
    app_.tabMask = L"0110";  // z and p show; g and m do not
    for (int i = 0; i < 12; ++i) {
      COnlinefileinfo image;
      image.title = L"演示系统 " + std::to_wstring(i);
      image.family = i % 2 ? L"win7" : L"WIN10";
      image.variant = L"x64";
      image.format = L"iso";
      image.description = L"第 " + std::to_wstring(i) + L" 个演示镜像";
      image.info1 = L"64位";
      image.info2 = L"4.2 GB";
      image.categoryMask = static_cast<std::uint8_t>(0x80 | 0x10 | (i % 4 == 0 ? 0x04 : 0));
      app_.m_arrOs.push_back(image);
    }
  }
  CBrisaneApp app_;
  Hub hub_;
};

TEST_F(SelectPageTest, TabsRowsAndButtonsFollowTheCatalogue) {
  COsSelectDlg page(app_);
  ShowPage(page, hub_.Hwnd());
  page.FillImageList();
  EXPECT_TRUE(Visible(page.Tab(1)));
  EXPECT_EQ(ChildRect(page.Tab(1)).left, 15);
  EXPECT_TRUE(Visible(page.Tab(3)));
  EXPECT_EQ(ChildRect(page.Tab(3)).left, 123);
  EXPECT_FALSE(Visible(page.Tab(2)));
  EXPECT_FALSE(Visible(page.Tab(4)));
  EXPECT_EQ(page.CurrentTab(), 1);
  CMyOsListCtrl& list = page.List();
  EXPECT_EQ(list.Model().VisibleCount(), 12);
  EXPECT_TRUE(Visible(list.RowButton(0)));
  EXPECT_EQ(ChildRect(list.RowButton(0)).left, 680);
  EXPECT_EQ(ChildRect(list.RowButton(0)).top, 25);
  EXPECT_FALSE(Visible(list.RowButton(6)));  // below the list
  EXPECT_TRUE(ScrollBarShown(list.Hwnd()));

  // Scrolling moves the buttons with their rows; another tab and back keeps the place.
  list.ScrollBy(200);
  EXPECT_FALSE(Visible(list.RowButton(0)));
  EXPECT_EQ(ChildRect(list.RowButton(3)).top, 3 * 80 - 200 + 25);
  ::SendMessageW(page.Hwnd(), WM_COMMAND, MAKEWPARAM(504, BN_CLICKED), reinterpret_cast<LPARAM>(page.Tab(3)));
  EXPECT_EQ(page.CurrentTab(), 3);
  EXPECT_EQ(list.Model().VisibleCount(), 3);  // images 0, 4, 8
  EXPECT_EQ(list.Model().ScrollPos(), 0);
  EXPECT_FALSE(Visible(list.RowButton(1)));
  EXPECT_EQ(ChildRect(list.RowButton(4)).top, 80 + 25);
  EXPECT_FALSE(ScrollBarShown(list.Hwnd())) << "three rows fit: no scroll bar";
  ::SendMessageW(page.Hwnd(), WM_COMMAND, MAKEWPARAM(502, BN_CLICKED), reinterpret_cast<LPARAM>(page.Tab(1)));
  EXPECT_EQ(list.Model().ScrollPos(), 200);
  EXPECT_EQ(ChildRect(list.RowButton(3)).top, 3 * 80 - 200 + 25);
  EXPECT_TRUE(ScrollBarShown(list.Hwnd()));

  // The wheel scrolls too.
  ::SendMessageW(list.Hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_EQ(list.Model().ScrollPos(), 280);

  // A row's install button posts the image's index to the top-level window.
  ::SendMessageW(list.RowButton(4), BM_CLICK, 0, 0);
  PumpUntil([&] { return !hub_.Received(kMsgImageChosen).empty(); }, 5000);
  const auto chosen = hub_.Received(kMsgImageChosen);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].w, 4u);
  EXPECT_EQ(chosen[0].l, 0);
}

// A catalogue of 5,000 images: the page holds a few windows and fonts, not one of each per
// row (a process may hold 10,000), and the last row, scrolled to, still picks its image.
TEST_F(SelectPageTest, ThousandsOfImagesCostAFewWindowsAndTheLastRowPicksItsImage) {
  const COnlinefileinfo model = app_.m_arrOs.front();
  app_.m_arrOs.clear();
  for (int i = 0; i < 5000; ++i) {
    COnlinefileinfo image = model;
    image.title = L"演示系统 " + std::to_wstring(i);
    image.categoryMask = 0x80 | 0x10;
    app_.m_arrOs.push_back(image);
  }
  const auto objects = [] {
    return std::make_pair(::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS),
                          ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS));
  };
  COsSelectDlg page(app_);
  ShowPage(page, hub_.Hwnd());
  const auto before = objects();
  page.FillImageList();
  CMyOsListCtrl& list = page.List();
  ASSERT_EQ(list.Model().VisibleCount(), 5000);
  const auto childWindows = [&] {
    int n = 0;
    for (HWND c = ::GetWindow(list.Hwnd(), GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) ++n;
    return n;
  };
  // Scrolled through from top to bottom, as a user would.
  for (int i = 0; i < 40; ++i) ::SendMessageW(list.Hwnd(), WM_VSCROLL, SB_PAGEDOWN, 0);
  ::SendMessageW(list.Hwnd(), WM_VSCROLL, SB_BOTTOM, 0);
  const auto after = objects();
  EXPECT_LE(childWindows(), 20) << "the list's windows grow with its rows";
  // Where the system counts them (Wine does not), a handful more of each, not thousands.
  EXPECT_LE(after.first, before.first + 100);
  EXPECT_LE(after.second, before.second + 100);

  HWND last = list.RowButton(4999);
  ASSERT_TRUE(Visible(last)) << "the last row is in view at the bottom";
  EXPECT_FALSE(Visible(list.RowButton(0)));
  EXPECT_EQ(ChildRect(last).left, 680);
  ::SendMessageW(last, BM_CLICK, 0, 0);
  PumpUntil([&] { return !hub_.Received(kMsgImageChosen).empty(); }, 5000);
  const auto chosen = hub_.Received(kMsgImageChosen);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].w, 4999u);
}

TEST_F(SelectPageTest, EnvironmentButtonsAndInstallOptions) {
  COsSelectDlg page(app_);
  ShowPage(page, hub_.Hwnd());
  page.SetPeChoice(2);
  HWND env1 = ::GetDlgItem(page.Hwnd(), 508);
  ::SendMessageW(env1, BM_CLICK, 0, 0);
  ::SendMessageW(env1, BM_CLICK, 0, 0);  // already the choice: nothing more is sent
  const auto sent = hub_.Received(kMsgEnvironmentChoice);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].w, 135u);
  EXPECT_EQ(sent[0].l, 1);
  page.SetPeChoice(0);
  EXPECT_EQ(::IsDlgButtonChecked(page.Hwnd(), 507), BST_CHECKED);
  EXPECT_EQ(::IsDlgButtonChecked(page.Hwnd(), 508), BST_UNCHECKED);
  EXPECT_EQ(::IsDlgButtonChecked(page.Hwnd(), 509), BST_UNCHECKED);
  page.EnablePeRadio(0, false);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page.Hwnd(), 507)));

  ::SendMessageW(::GetDlgItem(page.Hwnd(), 512), BM_CLICK, 0, 0);  // untick
  ::SendMessageW(::GetDlgItem(page.Hwnd(), 524), BM_CLICK, 0, 0);  // the other radio
  page.CollectInstallOptions();
  EXPECT_EQ(app_.m_reinstallOptions.flags, (std::array<int, 6>{1, 0, 1, 1, 1, 2}));
  ::SendMessageW(::GetDlgItem(page.Hwnd(), 521), BM_CLICK, 0, 0);  // untick: the radios go grey
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page.Hwnd(), 523)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page.Hwnd(), 524)));
  page.CollectInstallOptions();
  EXPECT_EQ(app_.m_reinstallOptions.flags, (std::array<int, 6>{1, 0, 1, 0, 1, 2}));

  ::SendMessageW(::GetDlgItem(page.Hwnd(), 10112), BM_CLICK, 0, 0);
  const auto back = hub_.Received(kMsgChainStep);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].w, 135u);
  EXPECT_EQ(back[0].l, -2);
}

// A button that cannot be chosen says why when the pointer rests on it; the reason given
// before the page has its window is kept for it.
TEST_F(SelectPageTest, ADisabledEnvironmentButtonSaysWhy) {
  using brisane::ui::test::TipOver;
  COsSelectDlg page(app_);
  page.EnablePeRadio(1, false);
  page.SetPeRadioTip(1, L"系统目录没有提供这个安装环境的下载地址");
  ShowPage(page, hub_.Hwnd());
  HWND win8 = ::GetDlgItem(page.Hwnd(), 508);
  EXPECT_FALSE(::IsWindowEnabled(win8));
  EXPECT_EQ(TipOver(win8), L"系统目录没有提供这个安装环境的下载地址");
  EXPECT_EQ(TipOver(::GetDlgItem(page.Hwnd(), 509)), L"");
  page.EnablePeRadio(1, true);
  page.SetPeRadioTip(1, L"");
  EXPECT_TRUE(::IsWindowEnabled(win8));
  EXPECT_EQ(TipOver(win8), L"");
}

TEST_F(SelectPageTest, GptSystemsListOnlyTheirKindAndASingleTabHides) {
  app_.m_arrOs[1].variant = L"x86";
  app_.m_bSysGpt = TRUE;
  app_.tabOrder = L"zgpm";
  app_.tabMask = L"0010";
  app_.hideSingleTab = 1;
  COsSelectDlg page(app_);
  ShowPage(page, hub_.Hwnd());
  page.FillImageList();
  for (int tab = 1; tab <= 4; ++tab) EXPECT_FALSE(Visible(page.Tab(tab))) << tab;
  EXPECT_EQ(page.CurrentTab(), 3);
  EXPECT_EQ(page.List().Model().Rows().size(), 11u);
  EXPECT_EQ(page.List().Model().VisibleCount(), 3);
}

// ---- the download page -------------------------------------------------------------

constexpr std::uint64_t kSize = 6 * 1024 * 1024;

std::wstring Gen(std::uint64_t seed, const std::wstring& query = L"") {
  return GenUrl(kSize, seed, query);
}

class DownloadPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshDownloadFolder(L"download-page");
    app_.m_strWorkDir = ExeDir();  // the engine lies beside the tests
    app_.m_strDownloadDir = dir_;
    app_.m_nMaxRetry = 3;
    app_.m_arrPe.resize(3);  // the start-up list is made by the program's start, not here
  }
  void TearDown() override {
    std::vector<COnlinefileinfo*> items = {&app_.m_arrPe[2]};
    for (auto& i : app_.m_arrOs) items.push_back(&i);
    CloseItemFiles(items);
    if (app_.m_pDownWrapper && app_.m_pDownWrapper->UnInit) app_.m_pDownWrapper->UnInit();
    fs::remove_all(fs::path(dir_));
  }
  void SetItem(COnlinefileinfo& item, const std::wstring& name, std::uint64_t seed, std::vector<std::wstring> urls) {
    item.key = L"OS_" + name;
    item.title = name;
    item.fileName = name;
    item.checkMode = 2;
    item.state = 0;
    item.expectedDigest = GenDigest(kSize, seed);
    item.linkIndex = static_cast<int>(app_.m_arrLinks.size());
    item.linkCount = static_cast<int>(urls.size());
    for (auto& u : urls) app_.m_arrLinks.push_back({0, u});
  }
  bool Good(const COnlinefileinfo& item) {
    COnlinefileinfo fresh = item;
    fresh.storedDigests.clear();
    return FileMd5Hex((dir_ + L"\\" + item.fileName).c_str()) == item.expectedDigest &&
           brisane::catalogue::StoredDigestMatches(fresh, item.expectedDigest);
  }
  // The page shown in the hub with automatic install unticked, so it waits at the end.
  void ShowAskingBeforeInstall(COsDownloadDlg& page) {
    ShowPage(page, hub_.Hwnd());
    ::SendMessageW(::GetDlgItem(page.Hwnd(), COsDownloadDlg::kIdAutoInstall), BM_SETCHECK, BST_UNCHECKED, 0);
  }
  // Message boxes run their own loop inside the page's handler: a thread timer (which
  // that loop dispatches too) closes them, counting them.
  static inline int boxesClosed_ = 0;
  static void CALLBACK CloseBoxes(HWND, UINT, UINT_PTR, DWORD) {
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND h, LPARAM) {
          wchar_t cls[64];
          ::GetClassNameW(h, cls, 64);
          if (::IsWindowVisible(h) && std::wstring(cls) == L"#32770" && !::GetParent(h)) {
            ::PostMessageW(h, WM_CLOSE, 0, 0);
            ++boxesClosed_;
          }
          return TRUE;
        },
        0);
  }

  CBrisaneApp app_;
  Hub hub_;
  std::wstring dir_;
};

TEST_F(DownloadPageTest, DownloadsImageAndEnvironmentWithPauseAndResume) {
  app_.m_arrOs.resize(1);
  // Slow enough per connection that the image is still coming in when pause is pressed,
  // however many connections the engine opens.
  SetItem(app_.m_arrOs[0], L"win10_demo.iso", 51, {Server() + L"/gen/1/1?status=404", Gen(51, L"?rate=200000")});
  SetItem(app_.m_arrPe[2], L"brs10pe.wim", 52, {Gen(99), Gen(52)});
  app_.m_nSelOs = 0;
  app_.m_nPeIndex = 2;
  COsDownloadDlg page(app_);
  ShowAskingBeforeInstall(page);
  ASSERT_TRUE(page.StartPreparation());

  ASSERT_TRUE(PumpUntil(
      [&] { return page.RunState() == 1 && page.ProgressPos() >= 10 && page.StatusText().find(L"正在下载") == 0; },
      60000));
  ::SendMessageW(page.Hwnd(), WM_COMMAND, MAKEWPARAM(COsDownloadDlg::kIdPause, BN_CLICKED), 0);
  EXPECT_EQ(page.RunState(), 2);  // paused: not idle, so the main window still asks before leaving
  const int paused = page.ProgressPos();
  PumpFor(2000);
  EXPECT_EQ(page.ProgressPos(), paused);
  EXPECT_NE(page.StatusText().find(L"暂停"), std::wstring::npos);
  EXPECT_EQ(page.TitleText(), L"已暂停：win10_demo.iso");
  EXPECT_EQ(page.LabelText(COsDownloadDlg::kSpeed), L"-");
  ::SendMessageW(page.Hwnd(), WM_COMMAND, MAKEWPARAM(COsDownloadDlg::kIdPause, BN_CLICKED), 0);
  EXPECT_EQ(page.TitleText(), L"正在下载：win10_demo.iso");

  ASSERT_TRUE(PumpUntil([&] { return page.InstallNowEnabled(); }, 90000)) << page.StatusText();
  EXPECT_EQ(page.RunState(), 0);
  EXPECT_EQ(page.ProgressPos(), 100);
  EXPECT_EQ(page.Queue().size(), 2u);
  EXPECT_TRUE(Good(app_.m_arrOs[0]));
  EXPECT_TRUE(Good(app_.m_arrPe[2]));
  EXPECT_EQ(page.TitleText(), L"下载完成：win10_demo.iso");
  // The figures of both files, not of the last one; no speed once nothing runs.
  EXPECT_EQ(page.LabelText(COsDownloadDlg::kSpeed), L"-");
  EXPECT_EQ(page.LabelText(COsDownloadDlg::kRemain), L"-");
  EXPECT_EQ(page.LabelText(COsDownloadDlg::kDone), L"12.00MB");
  EXPECT_EQ(page.LabelText(COsDownloadDlg::kTotal), L"12.00MB");
  EXPECT_EQ(page.LabelText(COsDownloadDlg::kItem), app_.m_arrOs[0].title + L"、" + app_.m_arrPe[2].title);

  // A second run finds both in place and downloads nothing.
  app_.m_arrOs[0].state = 0;
  app_.m_arrPe[2].state = 0;
  CloseItemFiles({&app_.m_arrOs[0], &app_.m_arrPe[2]});
  ASSERT_TRUE(page.StartPreparation());
  ASSERT_TRUE(PumpUntil([&] { return page.Queue().empty() && page.InstallNowEnabled(); }, 30000));
  EXPECT_EQ(page.TitleText(), L"已准备就绪：win10_demo.iso");
}

// A second start while the first one's check or download runs is refused on the window
// thread: one run, and the page goes on as after one start.
TEST_F(DownloadPageTest, ASecondStartWhileOneRunsIsRefused) {
  app_.m_arrOs.resize(1);
  SetItem(app_.m_arrOs[0], L"win10_demo.iso", 61, {Gen(61, L"?rate=200000")});
  app_.m_nSelOs = 0;
  app_.m_nPeIndex = -1;
  COsDownloadDlg page(app_);
  ShowAskingBeforeInstall(page);
  ASSERT_TRUE(page.StartPreparation());
  EXPECT_FALSE(page.StartPreparation()) << "while the local copy is looked for";
  EXPECT_EQ(page.RunState(), 1);
  ASSERT_TRUE(PumpUntil([&] { return page.ProgressPos() >= 10 && page.StatusText().find(L"正在下载") == 0; }, 60000))
      << page.StatusText();
  const int reached = page.ProgressPos();
  EXPECT_FALSE(page.StartPreparation()) << "while downloading";
  PumpFor(1000);
  EXPECT_GE(page.ProgressPos(), reached) << "the run went on and was not started again";
  EXPECT_EQ(page.TitleText(), L"正在下载：win10_demo.iso");
  ASSERT_TRUE(PumpUntil([&] { return page.InstallNowEnabled(); }, 90000)) << page.StatusText();
  EXPECT_EQ(page.RunState(), 0);
  EXPECT_EQ(page.Queue().size(), 1u);
  EXPECT_TRUE(Good(app_.m_arrOs[0]));
  EXPECT_EQ(page.TitleText(), L"下载完成：win10_demo.iso");
  // Once it has ended, the page starts again.
  app_.m_arrOs[0].state = 0;
  CloseItemFiles({&app_.m_arrOs[0]});
  ASSERT_TRUE(page.StartPreparation());
  EXPECT_FALSE(page.InstallNowEnabled()) << "what was ready is looked at again first";
  ASSERT_TRUE(PumpUntil([&] { return page.InstallNowEnabled(); }, 30000));
  EXPECT_TRUE(page.Queue().empty());
}

TEST_F(DownloadPageTest, PauseDuringTheCheckIsToldAndTheCheckFinishes) {
  app_.m_arrOs.resize(1);
  SetItem(app_.m_arrOs[0], L"win10_demo.iso", 81, {Gen(81)});
  app_.m_nSelOs = 0;
  app_.m_nPeIndex = -1;
  COsDownloadDlg page(app_);
  ShowAskingBeforeInstall(page);
  // The check of the finished file waits until the test lets it go.
  std::atomic<bool> checking{false};
  struct Gate {
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Gate() {
      ::SetEvent(event);
      ::CloseHandle(event);
    }
  } letGo;
  // What the folder holds while the file is checked (a program ended now leaves that).
  std::vector<std::wstring> duringCheck;
  page.Fetch().SetCheck([&](COnlinefileinfo& item, const std::wstring& written, DigestProgress& calculator) {
    for (const auto& entry : fs::directory_iterator(fs::path(dir_)))
      duringCheck.push_back(entry.path().filename().wstring());
    checking = true;
    ::WaitForSingleObject(letGo.event, 60000);
    return brisane::catalogue::VerifyDownloaded(item, &calculator, written) != 0;
  });
  ASSERT_TRUE(page.StartPreparation());
  ASSERT_TRUE(PumpUntil([&] { return checking.load() && page.StatusText().find(L"正在校验") == 0; }, 60000))
      << page.StatusText();

  ::SendMessageW(page.Hwnd(), WM_COMMAND, MAKEWPARAM(COsDownloadDlg::kIdPause, BN_CLICKED), 0);
  EXPECT_EQ(page.StatusText(), L"正在校验文件：win10_demo.iso，校验完成后才能暂停下载。");
  EXPECT_EQ(duringCheck, std::vector<std::wstring>{L"win10_demo.iso.unchecked"});
  ::SetEvent(letGo.event);
  ASSERT_TRUE(PumpUntil([&] { return page.InstallNowEnabled(); }, 60000)) << page.StatusText();
  EXPECT_EQ(page.RunState(), 0);
  EXPECT_TRUE(Good(app_.m_arrOs[0]));
  EXPECT_EQ(page.TitleText(), L"下载完成：win10_demo.iso");
}

TEST_F(DownloadPageTest, ADamagedLinkAndAStalledServerGiveWayToTheNextLink) {
  app_.m_arrOs.resize(1);
  // The image's first link serves other bytes: rejected by its digest, the next link is used.
  SetItem(app_.m_arrOs[0], L"win10_demo.iso", 71, {Gen(72), Gen(71)});
  // The environment's first server stops sending: after the stall limit the next link.
  SetItem(app_.m_arrPe[2], L"brs10pe.wim", 73, {Gen(73, L"?rate=1"), Gen(73)});
  app_.m_nSelOs = 0;
  app_.m_nPeIndex = 2;
  COsDownloadDlg page(app_);
  ShowAskingBeforeInstall(page);
  ASSERT_TRUE(page.StartPreparation());
  ASSERT_TRUE(PumpUntil([&] { return page.InstallNowEnabled(); }, 120000)) << page.StatusText();
  EXPECT_EQ(page.RunState(), 0);
  EXPECT_TRUE(Good(app_.m_arrOs[0]));
  EXPECT_TRUE(Good(app_.m_arrPe[2]));
  // Nothing of the damaged download is left beside the good file.
  std::vector<std::wstring> left;
  for (const auto& entry : fs::directory_iterator(fs::path(dir_))) left.push_back(entry.path().filename().wstring());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::wstring>{L"brs10pe.wim", L"digests.ini", L"win10_demo.iso"}));
}

// A large copy already in the folder takes a while to check: that check is running work for
// the main window. And the run ending on a page that is not shown asks nothing (the question
// would restart the machine from under another page).
TEST_F(DownloadPageTest, TheLocalCheckIsRunningWorkAndAHiddenPageAsksNothing) {
  app_.m_arrOs.resize(1);
  SetItem(app_.m_arrOs[0], L"big.iso", 91, {Gen(91)});
  {
    brisane::fw::UniqueFile big(::CreateFileW((dir_ + L"\\big.iso").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(big);
    LARGE_INTEGER size;
    size.QuadPart = 1024LL * 1024 * 1024;  // sparse on the host: no space taken
    ASSERT_TRUE(::SetFilePointerEx(big.Get(), size, nullptr, FILE_BEGIN) && ::SetEndOfFile(big.Get()));
  }
  app_.m_nSelOs = 0;
  app_.m_nPeIndex = -1;
  COsDownloadDlg page(app_);
  ASSERT_TRUE(page.Create(hub_.Hwnd()));  // never shown; the auto-install box stays ticked
  boxesClosed_ = 0;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, &CloseBoxes);
  ASSERT_TRUE(page.StartPreparation());
  ASSERT_TRUE(PumpUntil([&] { return page.StatusText().find(L"正在检查本地文件") == 0; }, 30000)) << page.StatusText();
  EXPECT_EQ(page.RunState(), 1) << "checking the local copy";
  ASSERT_TRUE(PumpUntil([&] { return page.InstallNowEnabled(); }, 120000)) << page.StatusText();
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(page.RunState(), 0);
  EXPECT_TRUE(Good(app_.m_arrOs[0])) << "the copy was not the catalogue's: fetched again";
  EXPECT_EQ(boxesClosed_, 0) << "no install question from a hidden page";
  EXPECT_TRUE(hub_.Received(kMsgChainStep).empty()) << "no step to the reboot page";
}

// The only link failing ends the run with the failure, keeps nothing, and says why: a file
// that is not the catalogue's, one too short to be whole, no address at all (nothing is
// fetched then), or a file larger than the disk's free space (with the space needed and left).
TEST_F(DownloadPageTest, TheOnlyLinkFailingEndsTheRunSayingWhyAndKeepsNothing) {
  struct Case {
    const char* name;
    std::vector<std::wstring> urls;
    const wchar_t* says;  // null: the disk-full words
  };
  const Case cases[] = {
      {"digest_differs",  // a damaged file
       {Gen(92)},
       L"“case.iso”下载完成后校验未通过（MD5 与系统目录不符），文件已删除，下载失败（错误代码：6）。"},
      {"under_5_mib",
       {GenUrl(4 * 1024 * 1024, 91)},
       L"“case.iso”下载到的文件不足 5 MB，不是完整的文件，已删除，下载失败（错误代码：65）。"},
      {"no_address", {}, L"系统目录没有提供“case.iso”的下载地址，无法下载。"},
      {"disk_full", {GenUrl(kTooLargeForAnyDisk, 91)}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_.m_arrOs.assign(1, COnlinefileinfo{});
    SetItem(app_.m_arrOs[0], L"case.iso", 91, c.urls);
    app_.m_nSelOs = 0;
    app_.m_nPeIndex = -1;
    COsDownloadDlg page(app_);
    ShowPage(page, hub_.Hwnd());
    boxesClosed_ = 0;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, &CloseBoxes);
    ASSERT_TRUE(page.StartPreparation());
    ASSERT_TRUE(PumpUntil([&] { return boxesClosed_ > 0 && page.RunState() == 0; }, 60000));
    ::KillTimer(nullptr, timer);
    if (c.says)
      EXPECT_EQ(page.StatusText(), c.says);
    else
      EXPECT_TRUE(SaysTheDiskIsFull(page.StatusText(), L"case.iso", dir_)) << page.StatusText();
    EXPECT_FALSE(page.InstallNowEnabled());
    EXPECT_FALSE(fs::exists(fs::path(dir_ + L"\\case.iso")));
  }
}

}  // namespace
