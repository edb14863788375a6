// The main window driven with the messages its pages and workers send, with recording pages
// and prompts answered by the test (no modal box, no browser, no restart).
#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/single_instance.h"
#include "framework/thread.h"
#include "pages/page_roles.h"
#include "state/app_state.h"
#include "support/message_pump.h"
#include "support/test_paths.h"
#include "support/tooltip_text.h"
#include "ui/labels.h"
#include "ui/picture.h"
#include "util/process_runner.h"

using namespace brisane::app;
using namespace brisane::pages;

namespace {

using Log = std::vector<std::string>;

// Under Wine on a display without a window manager, destroying a managed top-level window
// waits two seconds for a manager that never answers. This binary's windows need none:
// Wine's per-program setting makes them unmanaged (read when the display driver loads, so
// it must be written before the first window).
const bool g_unmanagedUnderWine = [] {
  // Under Wine, ntdll exports wine_get_version, so its absence means a real Windows host: nothing
  // is written and the flag stays false. The lambda runs during static initialisation, before any
  // test creates a window.
  if (!::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return false;
  HKEY key = nullptr;
  // Creates or opens the per-program X11 driver key, which is named after this test executable.
  // Without write access it gives up and returns false.
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\app_window_test.exe\\X11 Driver", 0, nullptr,
                        0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // sizeof counts the terminating null, so the REG_SZ value is stored with its terminator.
  const wchar_t value[] = L"N";
  ::RegSetValueExW(key, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
  ::RegCloseKey(key);
  // The result is held in a global constant only so that the initialiser runs at load time. No
  // test reads it.
  return true;
}();

// Plain page doubles: an empty page window that records what the hub asks of its role and
// reports the busy state the test sets. No real page (nor its workers) runs here.
class DoublePage : public CPageBase {
 public:
  // Every double shares the fixture's one log by reference, so entries from different pages
  // interleave in the order the window called them. The name becomes the entry's prefix.
  DoublePage(int templateId, CBrisaneApp& app, Log& log, std::string name)
      : CPageBase(static_cast<UINT>(templateId), app), log_(log), name_(std::move(name)) {}
  // Entries read "name.what", for example "home.ShowNotice". Tests compare whole logs against
  // these exact strings, so renaming a double changes every expectation that mentions it.
  void Note(const std::string& what) { log_.push_back(name_ + "." + what); }

 private:
  // This is a reference, so the log must outlive the page. NewWindow destroys the window, and with
  // it the pages, before it clears the log.
  Log& log_;
  std::string name_;
};

// This mixes the recording base with one of the three environment-choice roles. Home, OS-select
// and image pages get the same choice and radio bookkeeping, which ChoicePages reads back.
template <typename Role>
class ChoiceDouble : public DoublePage, public Role {
 public:
  using DoublePage::DoublePage;
  // SetPeChoice(1) on the home double stores 1 and logs "home.choice1".
  // EnvironmentChoiceIsMirroredOnTheThreePages matches these entries in order.
  void SetPeChoice(int choice) override {
    peChoice = choice;
    Note("choice" + std::to_string(choice));
  }
  // The choice indexes radioEnabled directly, so only 0 to 2 are valid. Enabling choice 1 on the
  // image double logs "image.radio1+", and disabling it would log "image.radio1-".
  void EnablePeRadio(int choice, bool enable) override {
    radioEnabled[choice] = enable;
    Note("radio" + std::to_string(choice) + (enable ? "+" : "-"));
  }
  // The choice starts at 2, the value app.m_nPeIndex is expected to hold before any choice is
  // made. A message repeating choice 2 therefore changes nothing on any page.
  int peChoice = 2;
  // All three buttons start enabled, so any disabled button a test sees was disabled by the
  // window.
  bool radioEnabled[3] = {true, true, true};
};

// The home double: its only own request is the update notice, which
// UpdateNoticeTurnsTheVersionLineIntoALink expects exactly once.
class TestHome : public ChoiceDouble<IHomePage> {
 public:
  TestHome(CBrisaneApp& app, Log& log) : ChoiceDouble(kTemplateHome, app, log, "home") {}
  void ShowNotice() override { Note("ShowNotice"); }
};

class TestOsSelect : public ChoiceDouble<IOsSelectPage> {
 public:
  TestOsSelect(CBrisaneApp& app, Log& log) : ChoiceDouble(kTemplateOsSelect, app, log, "os") {}
  void FillImageList() override { Note("FillImageList"); }
  void CollectInstallOptions() override { Note("CollectInstallOptions"); }
  // When an image is chosen, the window copies this tab into app.m_nOsSelectOption.
  // ImageChosenRecordsTheChoiceAndStartsTheDownloadPage sets it to 4 and checks that 4 arrives.
  int CurrentTab() const override { return tab; }
  void FocusImageList() override { Note("FocusImageList"); }
  // Defaults to 3 and is set by tests when the copied value matters.
  int tab = 3;
};

class TestImage : public ChoiceDouble<IImagePage> {
 public:
  TestImage(CBrisaneApp& app, Log& log) : ChoiceDouble(kTemplateImage, app, log, "image") {}
  // Tests set working to make the image page refuse navigation away and to pick the cancel-work
  // quit question.
  bool IsWorking() const override { return working; }
  void RefreshDefaultTarget() override { Note("RefreshDefaultTarget"); }
  void CancelWork() override { Note("CancelWork"); }
  bool working = false;
};

// The download page double. Its run state decides whether the home button's pages count as busy,
// and its preparation runs on a real page worker.
class TestDownload : public DoublePage, public IDownloadPage {
 public:
  TestDownload(CBrisaneApp& app, Log& log) : DoublePage(kTemplateDownload, app, log, "download") {}
  // 0 is idle, 1 running and 2 paused, as the busy and quit tests use them. Any non-zero value
  // blocks leaving the home button's pages.
  int RunState() const override { return runState; }
  // This records the folder the window passes after collection finishes, for
  // CollectionFinishedPreparesFoldersAndLinks.
  void ShowDownloadFolder(const std::wstring& folder) override { shownFolder = folder; }
  // The counter goes up before the worker starts, so starts counts requests even if StartWorker
  // refuses. The tests use it to tell whether a chain step started the preparation.
  bool StartPreparation() override {
    ++starts;
    return StartWorker([this] {
      // The worker records its own thread id so the test can check, after joining, that the
      // preparation ran off the window's thread.
      workerThread = ::GetCurrentThreadId();
      // Tests that need the worker to block until it is stopped install a preparation. Without one
      // the worker ends at once.
      if (preparation) preparation(*this);
    });
  }
  void StopDownload() override { Note("StopDownload"); }
  int runState = 0;
  std::wstring shownFolder;
  int starts = 0;
  // This is atomic because the worker writes it and the test thread reads it after StopAndJoin.
  std::atomic<DWORD> workerThread{0};
  std::function<void(TestDownload&)> preparation;  // what the preparation worker does
};

// The USB page double. running drives the busy refusal and the stop-download quit path; writing
// drives the deferred close.
class TestUsb : public DoublePage, public IUsbPage {
 public:
  TestUsb(CBrisaneApp& app, Log& log) : DoublePage(kTemplateUsb, app, log, "usb") {}
  bool IsRunInProgress() const override { return running; }
  void RefreshDiskList() override { Note("RefreshDiskList"); }
  void SetDefaultImagePath() override { Note("SetDefaultImagePath"); }
  void StopDownloadTask() override { Note("StopDownloadTask"); }
  // When nothing is writing it returns false and stores nothing, so the window takes its ordinary
  // path. While writing it keeps the continuation, and QuitDuringAUsbWriteClosesOnceTheRunHasEnded
  // invokes it from its own run-ended message.
  bool StopRunThen(std::function<void()> then) override {
    if (!writing) return false;
    Note("StopRunThen");
    afterRun = std::move(then);
    return true;
  }
  bool running = false;
  bool writing = false;            // a worker runs tools on the disk
  std::function<void()> afterRun;  // what the window asked to be done once the run has ended
};

// The data page double. Its busy flag blocks navigation, but on quit it gets only the plain
// question and no stop call.
class TestData : public DoublePage, public IDataPage {
 public:
  TestData(CBrisaneApp& app, Log& log) : DoublePage(kTemplateData, app, log, "data") {}
  bool IsWorking() const override { return working; }
  void RefreshDefaultFolder() override { Note("RefreshDefaultFolder"); }
  bool working = false;
};

class TestKeepData : public DoublePage, public IKeepDataPage {
 public:
  TestKeepData(CBrisaneApp& app, Log& log) : DoublePage(kTemplateKeepData, app, log, "keep") {}
  void RefreshDataFolder() override { Note("RefreshDataFolder"); }
};

// The reboot page is never busy. AQuitConfirmedStopsTheWorkersAtOnceAndRefusesTheirRestart uses it
// only as the owner of a worker.
class TestReboot : public DoublePage, public IRebootPage {
 public:
  TestReboot(CBrisaneApp& app, Log& log) : DoublePage(kTemplateReboot, app, log, "reboot") {}
  bool IsWorking() const override { return false; }
};

// There is one record per call of the prompt seam. The text is copied into a wstring, so the
// window's pointer need not outlive the call.
struct Prompted {
  UINT type;
  BOOL autoClose;
  std::wstring text;
  int seconds;
};

// Pages that record what the window asks of them and start no work of their own.
MainWindowPages RecordingPages(CBrisaneApp& app, Log& log) {
  // Each page is built fresh and owned by the returned set until the window takes it. All of them
  // write into the one log passed in.
  MainWindowPages pages;
  pages.home = std::make_unique<TestHome>(app, log);
  pages.usb = std::make_unique<TestUsb>(app, log);
  pages.image = std::make_unique<TestImage>(app, log);
  pages.data = std::make_unique<TestData>(app, log);
  pages.keepData = std::make_unique<TestKeepData>(app, log);
  pages.osSelect = std::make_unique<TestOsSelect>(app, log);
  pages.download = std::make_unique<TestDownload>(app, log);
  pages.reboot = std::make_unique<TestReboot>(app, log);
  return pages;
}

// One main window with recording pages and seams.
class MainWindowTest : public ::testing::Test {
 public:
  // The restart seam only counts calls, so no test can restart the machine. The version string
  // gives the version line text that FrameLayoutAndHomePageFirst searches for.
  MainWindowTest() {
    app.m_restartMachine = [this] { ++restarts; };
    app.m_strVersion = L"1.0.0.0";
    NewWindow();
  }

  // The old window is destroyed before the records are cleared, so whatever its teardown logs or
  // prompts is discarded rather than counted against the new window.
  void NewWindow() {
    window.reset();
    log.clear();
    prompts.clear();
    MainWindowSeams seams;
    // This stands in for every message box. It records the request, runs whilePrompted as if
    // messages arrived while the box was open, then returns the test's answer. The answer is
    // atomic because RunModal scripts change it from another thread.
    seams.prompt = [this](UINT type, BOOL autoClose, const wchar_t* text, int seconds) {
      prompts.push_back({type, autoClose, text, seconds});
      if (whilePrompted) whilePrompted();
      return answer.load();
    };
    seams.openAddress = [this](const std::wstring& address) { opened.push_back(address); };
    seams.writeInstallSettings = [this](CBrisaneApp&) { log.push_back("WriteInstallSettings"); };
    seams.copySelfToDownloads = [this](CBrisaneApp&) { log.push_back("CopySelfToDownloads"); };
    // The window obtains its pages through this seam, so every page is a recording double. The
    // static casts in the accessors rely on this.
    seams.createPages = [this](CBrisaneApp& a) { return RecordingPages(a, log); };
    window = std::make_unique<CBrisaneDlg>(app, std::move(seams));
  }

  // Modeless, for the messages that do not close the window.
  void Open() { ASSERT_TRUE(window->Create(nullptr)); }

  // Modal, as the program runs it: `script` runs on another thread once the window is up.
  INT_PTR RunModal(std::function<void(HWND)> script) {
    // The WM_SHOWWINDOW handler sets shown on the window's thread, and the script thread polls it.
    // Only the first visible show counts.
    std::atomic<HWND> shown{nullptr};
    window->OnMessage(WM_SHOWWINDOW, [&](WPARAM visible, LPARAM) {
      if (visible && !shown) shown = window->Hwnd();
      return LRESULT{0};
    });
    brisane::fw::Thread thread = brisane::fw::StartThread([&] {
      // The script thread polls for up to 500 times 10 ms, that is 5 seconds. If the window never
      // shows, the script is skipped.
      for (int i = 0; i < 500 && !shown; ++i) ::Sleep(10);
      if (shown) script(shown);
    });
    // DoModal runs the message loop on this thread. The script's SendMessage calls are therefore
    // handled here, in order, while DoModal is blocked.
    const INT_PTR result = window->DoModal();
    // The script thread is joined with a 10-second limit after the modal loop has returned.
    thread.Join(10000);
    return result;
  }

  // Send is synchronous, so every effect of the message has happened when it returns.
  LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return window->Send(message, w, l); }
  // This sends only the button notification, with the control's handle as lParam. Unlike BM_CLICK,
  // it never ticks the radio itself.
  void Click(UINT id) { Send(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(window->Control(id))); }
  bool Checked(UINT id) { return ::SendMessageW(window->Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool Shown(CPageBase* page) { return ::IsWindowVisible(page->Hwnd()) != FALSE; }
  // This counts the pages that are visible. The tests expect exactly 1 after every switch.
  int VisiblePages() {
    int n = 0;
    for (CPageBase* page : window->Pages().InCreationOrder()) n += Shown(page) ? 1 : 0;
    return n;
  }
  bool Logged(const std::string& entry) { return std::find(log.begin(), log.end(), entry) != log.end(); }

  // The static casts hold only because createPages builds these exact double types.
  TestHome* home() { return static_cast<TestHome*>(window->Pages().home.Page()); }
  TestUsb* usb() { return static_cast<TestUsb*>(window->Pages().usb.Page()); }
  TestImage* image() { return static_cast<TestImage*>(window->Pages().image.Page()); }
  TestData* data() { return static_cast<TestData*>(window->Pages().data.Page()); }
  TestOsSelect* osSelect() { return static_cast<TestOsSelect*>(window->Pages().osSelect.Page()); }
  TestDownload* download() { return static_cast<TestDownload*>(window->Pages().download.Page()); }
  CPageBase* keepData() { return window->Pages().keepData.Page(); }
  CPageBase* reboot() { return window->Pages().reboot.Page(); }
  // What the three environment-choice pages show: the ticked choice and the enabled buttons.
  std::vector<std::pair<int, std::array<bool, 3>>> ChoicePages() {
    std::vector<std::pair<int, std::array<bool, 3>>> shown;
    shown.push_back({home()->peChoice, {home()->radioEnabled[0], home()->radioEnabled[1], home()->radioEnabled[2]}});
    shown.push_back({osSelect()->peChoice,
                     {osSelect()->radioEnabled[0], osSelect()->radioEnabled[1], osSelect()->radioEnabled[2]}});
    shown.push_back(
        {image()->peChoice, {image()->radioEnabled[0], image()->radioEnabled[1], image()->radioEnabled[2]}});
    return shown;
  }

  // The application object lives for the whole fixture and is kept across NewWindow, so settings
  // written in one case stay for the next unless reset.
  CBrisaneApp app;
  int restarts = 0;
  Log log;
  std::vector<Prompted> prompts;
  std::vector<std::wstring> opened;
  // The default answer is IDNO. Tests that need a confirmation set IDYES, and NewWindow does not
  // reset it.
  std::atomic<int> answer{IDNO};
  std::function<void()> whilePrompted;  // runs while a question is shown (its own message loop)
  // The window is declared last, so it is destroyed before the log, prompts and app it refers to.
  std::unique_ptr<CBrisaneDlg> window;
};

}  // namespace

// The frame is a fixed 900 by 580 with no caption or sizing border, but it keeps the minimise box.
TEST_F(MainWindowTest, FrameLayoutAndHomePageFirst) {
  Open();
  RECT rc{};
  ::GetWindowRect(window->Hwnd(), &rc);
  EXPECT_EQ(rc.right - rc.left, 900);
  EXPECT_EQ(rc.bottom - rc.top, 580);
  const LONG_PTR style = ::GetWindowLongPtrW(window->Hwnd(), GWL_STYLE);
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_EQ(window->GetText(), app.m_strTitle);

  struct Expect {
    UINT id;
    RECT rect;
  };
  // The rectangles are in client coordinates. The header spans 800 by 120, and the navigation
  // column from x 800 to 900 holds four 100-pixel buttons starting at y 50.
  const Expect controls[] = {{kIdHeader, {0, 0, 800, 120}},    {kIdMinimise, {844, 0, 872, 24}},
                             {kIdClose, {872, 0, 900, 24}},    {kNavHome, {800, 50, 900, 150}},
                             {kNavUsb, {800, 150, 900, 250}},  {kNavImage, {800, 250, 900, 350}},
                             {kNavData, {800, 350, 900, 450}}, {kIdLinkB, {813, 475, 887, 497}},
                             {kIdLinkA, {813, 520, 887, 542}}, {kIdVersionLine, {800, 558, 900, 578}}};
  // MapWindowPoints with two points converts the screen rectangle's corners into the window's
  // client coordinates.
  for (const Expect& c : controls) {
    HWND control = window->Control(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(HWND_DESKTOP, window->Hwnd(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_TRUE(::EqualRect(&r, &c.rect))
        << c.id << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  EXPECT_FALSE(::IsWindowEnabled(window->Control(kIdHeader)));
  // Both links stay hidden until collection finishes and the app flags allow them.
  EXPECT_FALSE(::IsWindowVisible(window->Control(kIdLinkA)));
  EXPECT_FALSE(::IsWindowVisible(window->Control(kIdLinkB)));
  EXPECT_TRUE(Checked(kNavHome));
  EXPECT_EQ(window->CurrentNav(), kNavHome);

  wchar_t version[64] = {};
  ::GetWindowTextW(window->Control(kIdVersionLine), version, 64);
  EXPECT_NE(std::wstring(version).find(L"1.0.0.0"), std::wstring::npos);

  // Only the home page shows at start. It fills the area below the header and left of the
  // navigation column: 0,120 to 800,580.
  EXPECT_EQ(window->ShownPage(), window->Pages().home.Page());
  EXPECT_EQ(VisiblePages(), 1);
  RECT page{};
  ::GetWindowRect(home()->Hwnd(), &page);
  ::MapWindowPoints(HWND_DESKTOP, window->Hwnd(), reinterpret_cast<POINT*>(&page), 2);
  const RECT area{0, 120, 800, 580};
  EXPECT_TRUE(::EqualRect(&page, &area));
  EXPECT_EQ(::GetDlgCtrlID(home()->Hwnd()), 0);  // pages are dialogs, not numbered controls
  // Pages are identified by dialog template id; home is 130, USB 131 and reboot 137.
  EXPECT_EQ(home()->TemplateId(), 130u);
  EXPECT_EQ(usb()->TemplateId(), 131u);
  EXPECT_EQ(reboot()->TemplateId(), 137u);
}

// Clicking the button that is already active keeps the same page and asks nothing.
TEST_F(MainWindowTest, NavigationShowsOnePageAndTheActiveButtonDoesNothing) {
  Open();
  Click(kNavUsb);
  EXPECT_EQ(window->ShownPage(), usb());
  EXPECT_EQ(VisiblePages(), 1);
  EXPECT_EQ(window->CurrentNav(), kNavUsb);
  Click(kNavUsb);
  EXPECT_EQ(window->ShownPage(), usb());
  Click(kNavImage);
  EXPECT_EQ(window->ShownPage(), image());
  Click(kNavData);
  EXPECT_EQ(window->ShownPage(), data());
  Click(kNavHome);
  EXPECT_EQ(window->ShownPage(), home());
  EXPECT_EQ(VisiblePages(), 1);
  EXPECT_TRUE(prompts.empty());
}

// Each case makes the shown page busy and then tries another button. The home button's busy state
// comes from the download page's run state even while the home page itself is shown.
TEST_F(MainWindowTest, LeavingABusyPageIsRefusedWithASelfClosingInfoBox) {
  struct Case {
    UINT nav;
    std::function<void(MainWindowTest&, bool)> setBusy;
  };
  const Case cases[] = {
      {kNavHome, [](MainWindowTest& t, bool b) { t.download()->runState = b ? 1 : 0; }},
      {kNavUsb, [](MainWindowTest& t, bool b) { t.usb()->running = b; }},
      {kNavImage, [](MainWindowTest& t, bool b) { t.image()->working = b; }},
      {kNavData, [](MainWindowTest& t, bool b) { t.data()->working = b; }},
  };
  Open();
  for (const Case& c : cases) {
    Click(c.nav);
    CPageBase* busyPage = window->ShownPage();
    c.setBusy(*this, true);
    prompts.clear();
    // The data button is tested against home, and every other button against data, so the target
    // always differs from the busy button.
    const UINT other = c.nav == kNavData ? kNavHome : kNavData;
    ::SendMessageW(window->Control(other), BM_CLICK, 0, 0);  // as a user's click: the radio ticks itself
    // BM_CLICK has already ticked the target radio. The window must restore the busy button's tick
    // and leave both its current button and its page unchanged.
    EXPECT_EQ(window->ShownPage(), busyPage) << c.nav;
    EXPECT_EQ(window->CurrentNav(), static_cast<int>(c.nav));
    EXPECT_TRUE(Checked(c.nav)) << c.nav;
    EXPECT_FALSE(Checked(other)) << c.nav;
    ASSERT_EQ(prompts.size(), 1u) << c.nav;
    // A refusal is an information box that closes itself after 3 seconds.
    EXPECT_EQ(prompts[0].type, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_TRUE(prompts[0].autoClose);
    EXPECT_EQ(prompts[0].seconds, 3);
    c.setBusy(*this, false);
  }
  // A paused download is refused too, but waiting would not end it: the warning says what does.
  Click(kNavHome);
  // The same refusal is compared for run states 1 and 2: only the running text contains 请等, and
  // only the paused text contains 下载已暂停.
  download()->runState = 1;
  prompts.clear();
  ::SendMessageW(window->Control(kNavData), BM_CLICK, 0, 0);
  ASSERT_EQ(prompts.size(), 1u);
  const std::wstring running = prompts[0].text;
  download()->runState = 2;
  prompts.clear();
  ::SendMessageW(window->Control(kNavData), BM_CLICK, 0, 0);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].text.find(L"下载已暂停"), std::wstring::npos);
  EXPECT_EQ(prompts[0].text.find(L"请等"), std::wstring::npos);
  EXPECT_NE(running.find(L"请等"), std::wstring::npos);
  EXPECT_EQ(window->CurrentNav(), kNavHome);
  download()->runState = 0;
  EXPECT_EQ(VisiblePages(), 1);
}

// The chain order here is home, keep-data, OS-select, download, reboot, and lParam is a step
// relative to the sender. Home plus 2 reaches OS-select, which also gets its image list focused.
// OS-select plus 1 reaches download, and download plus 1 reaches reboot.
TEST_F(MainWindowTest, ChainStepsFollowTheSenderAndIgnoreTheRest) {
  Open();
  Send(kMsgChainStep, kTemplateHome, 2);
  EXPECT_EQ(window->ShownPage(), osSelect());
  EXPECT_TRUE(Logged("os.FocusImageList"));
  Send(kMsgChainStep, kTemplateOsSelect, 1);
  EXPECT_EQ(window->ShownPage(), download());
  Send(kMsgChainStep, kTemplateDownload, 1);
  EXPECT_EQ(window->ShownPage(), reboot());
  // Steps that fall outside the chain, or come from a page not in it, are ignored. The reboot page
  // stays shown.
  Send(kMsgChainStep, kTemplateReboot, 1);                      // beyond the reboot page
  Send(kMsgChainStep, kTemplateHome, static_cast<LPARAM>(-1));  // before the home page
  Send(kMsgChainStep, kTemplateUsb, 1);                         // not a chain page
  EXPECT_EQ(window->ShownPage(), reboot());
  // Reboot is the fifth page; stepping back 3 reaches the second, keep-data. That page becomes the
  // place the home button remembers.
  Send(kMsgChainStep, kTemplateReboot, static_cast<LPARAM>(-3));
  EXPECT_EQ(window->ShownPage(), keepData());
  EXPECT_EQ(window->HomeChainPage(), keepData());
  EXPECT_EQ(VisiblePages(), 1);

  // The home button returns to where the chain stands.
  Click(kNavUsb);
  Click(kNavHome);
  EXPECT_EQ(window->ShownPage(), keepData());

  // A chain step while another button's page is shown switches to the chain and its button.
  Click(kNavData);
  // Keep-data plus 1 reaches OS-select. The home button gets the tick back from the data button.
  Send(kMsgChainStep, kTemplateKeepData, 1);
  EXPECT_EQ(window->ShownPage(), osSelect());
  EXPECT_TRUE(Checked(kNavHome));
  EXPECT_FALSE(Checked(kNavData));
  Click(kNavData);
  EXPECT_EQ(window->ShownPage(), data());
}

// wParam 2, 3 and 4 select the USB, image and data buttons, and lParam 0 disables them. The home
// button is never touched here.
TEST_F(MainWindowTest, NavigationButtonsAreEnabledAndDisabled) {
  Open();
  Send(kMsgEnableNavigation, 2, 0);
  Send(kMsgEnableNavigation, 3, 0);
  Send(kMsgEnableNavigation, 4, 0);
  EXPECT_FALSE(::IsWindowEnabled(window->Control(kNavUsb)));
  EXPECT_FALSE(::IsWindowEnabled(window->Control(kNavImage)));
  EXPECT_FALSE(::IsWindowEnabled(window->Control(kNavData)));
  EXPECT_TRUE(::IsWindowEnabled(window->Control(kNavHome)));
  // Disabling the USB button does not ask the page for its default image path. Enabling it again
  // does, as the next check shows.
  EXPECT_FALSE(Logged("usb.SetDefaultImagePath"));
  Send(kMsgEnableNavigation, 2, 1);
  EXPECT_TRUE(::IsWindowEnabled(window->Control(kNavUsb)));
  EXPECT_TRUE(Logged("usb.SetDefaultImagePath"));
  Send(kMsgEnableNavigation, 4, 1);
  EXPECT_TRUE(::IsWindowEnabled(window->Control(kNavData)));
  EXPECT_FALSE(::IsWindowEnabled(window->Control(kNavImage)));
}

// lParam is the choice, 0 to 2. wParam names the sending page, or is -2 or -1 for a change from
// outside the pages.
TEST_F(MainWindowTest, EnvironmentChoiceIsMirroredOnTheThreePages) {
  Open();
  // The current choice from a page changes nothing.
  Send(kMsgEnvironmentChoice, kTemplateHome, 2);
  EXPECT_TRUE(log.empty());
  // A choice above 2 (or negative) is ignored.
  Send(kMsgEnvironmentChoice, static_cast<WPARAM>(-2), 3);
  Send(kMsgEnvironmentChoice, kTemplateHome, static_cast<LPARAM>(-1));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(app.m_nPeIndex, 2);

  // The OS-select page sent the change, so only home and image are told. The new choice is stored
  // in app.m_nPeIndex.
  Send(kMsgEnvironmentChoice, kTemplateOsSelect, 1);
  EXPECT_EQ(log, (Log{"home.choice1", "image.choice1"}));
  EXPECT_EQ(app.m_nPeIndex, 1);

  log.clear();
  // With -2 all three pages are told, and the choice is stored.
  Send(kMsgEnvironmentChoice, static_cast<WPARAM>(-2), 1);
  EXPECT_EQ(log, (Log{"home.choice1", "os.choice1", "image.choice1"}));
  EXPECT_EQ(app.m_nPeIndex, 1);

  log.clear();
  // With GPT set, every page keeps button 0 disabled and buttons 1 and 2 enabled, while showing
  // choice 2.
  app.m_bSysGpt = TRUE;
  Send(kMsgEnvironmentChoice, static_cast<WPARAM>(-1), 2);
  EXPECT_EQ(app.m_nPeIndex, 1);  // -1 shows the choice but does not store it
  for (const auto& [choice, enabled] : ChoicePages()) {
    EXPECT_EQ(choice, 2);
    EXPECT_FALSE(enabled[0]);
    EXPECT_TRUE(enabled[1]);
    EXPECT_TRUE(enabled[2]);
  }
}

// As the expectations show, wParam is the enable flag and lParam the choice, with -1 meaning all
// three. (0, -1) disables every button on every page.
TEST_F(MainWindowTest, EnvironmentButtonsFollowTheGptRule) {
  Open();
  Send(kMsgEnvironmentEnable, 0, static_cast<LPARAM>(-1));
  for (int c = 0; c < 3; ++c) EXPECT_FALSE(osSelect()->radioEnabled[c]);
  // This enables choice 1. The image page is told last, and home's button 0 stays disabled from
  // the previous message.
  Send(kMsgEnvironmentEnable, 1, 1);
  EXPECT_EQ(log.back(), "image.radio1+");
  EXPECT_TRUE(home()->radioEnabled[1]);
  EXPECT_FALSE(home()->radioEnabled[0]);
  // With GPT set, enabling all and then enabling choice 0 still leaves button 0 disabled on all
  // three pages.
  app.m_bSysGpt = TRUE;
  Send(kMsgEnvironmentEnable, 1, static_cast<LPARAM>(-1));
  Send(kMsgEnvironmentEnable, 1, 0);
  for (const auto& [choice, enabled] : ChoicePages()) {
    EXPECT_FALSE(enabled[0]);
    EXPECT_TRUE(enabled[1]);
    EXPECT_TRUE(enabled[2]);
  }
}

// With download place 3 and no catalogue, only the download page learns its folder. Nothing is
// refreshed, written or copied, and link A stays hidden.
TEST_F(MainWindowTest, CollectionFinishedPreparesFoldersAndLinks) {
  Open();
  app.m_strDownloadDir = L"D:\\BrisaneDown";
  app.m_nDownloadPlace = 3;
  app.m_bCatalogueOk = FALSE;
  Send(kMsgCollectionFinished);
  EXPECT_EQ(download()->shownFolder, L"D:\\BrisaneDown");
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(::IsWindowVisible(window->Control(kIdLinkA)));

  // With place 2 and the catalogue loaded, the data and keep-data folders are refreshed, settings
  // are written and the program is copied, in that order. Each link shows according to its own
  // flag.
  app.m_nDownloadPlace = 2;
  app.m_bCatalogueOk = TRUE;
  app.m_bShowLinkA = TRUE;
  app.m_bShowLinkB = FALSE;
  Send(kMsgCollectionFinished);
  EXPECT_EQ(
      log, (Log{"data.RefreshDefaultFolder", "keep.RefreshDataFolder", "WriteInstallSettings", "CopySelfToDownloads"}));
  EXPECT_TRUE(::IsWindowVisible(window->Control(kIdLinkA)));
  EXPECT_FALSE(::IsWindowVisible(window->Control(kIdLinkB)));

  app.m_strLinkA = L"https://a.example/";
  // The link address is read when the link is clicked, so setting it after the links appear still
  // takes effect. Opening goes through the openAddress seam.
  Click(kIdLinkA);
  EXPECT_EQ(opened, (std::vector<std::wstring>{L"https://a.example/"}));
}

// Each request is passed to its one page, in the order sent.
TEST_F(MainWindowTest, PageRequestsReachTheirPages) {
  Open();
  Send(kMsgCatalogueLoaded);
  Send(kMsgPrepareImageTarget);
  EXPECT_EQ(log, (Log{"os.FillImageList", "image.RefreshDefaultTarget"}));
}

// wParam is the image index stored in app.m_nSelOs. The OS-select page's current tab becomes the
// install option, and its options are collected.
TEST_F(MainWindowTest, ImageChosenRecordsTheChoiceAndStartsTheDownloadPage) {
  Open();
  osSelect()->tab = 4;
  Send(kMsgImageChosen, 7);
  EXPECT_EQ(app.m_nSelOs, 7);
  EXPECT_EQ(app.m_nOsSelectOption, 4);
  EXPECT_TRUE(Logged("os.CollectInstallOptions"));
  // The preparation runs on one of the download page's own workers.
  download()->Workers().StopAndJoin();
  EXPECT_NE(download()->workerThread, 0u);
  EXPECT_NE(download()->workerThread, ::GetCurrentThreadId());
  // The download page is shown through the posted chain step.
  brisane::test::PumpMessages();
  EXPECT_EQ(window->ShownPage(), download());
  EXPECT_EQ(download()->starts, 1) << "the posted step does not start it again";
}

// Only the home page's way straight to the download page starts its preparation with the
// step; other steps onto the download page show it as it stands.
TEST_F(MainWindowTest, TheHomePagesDirectStepStartsTheDownloadPreparation) {
  // Each case lands on the download page at chain index 3. Only home plus 3 counts as the direct
  // step that starts the preparation; keep-data plus 2, OS-select plus 1 and reboot minus 1 only
  // show the page.
  struct Case {
    int sender;
    LPARAM step;
    int starts;
  };
  const Case cases[] = {
      {kTemplateHome, 3, 1},  // 继续下载
      {kTemplateKeepData, 2, 0},
      {kTemplateOsSelect, 1, 0},  // an image's start comes with its choice (0x415)
      {kTemplateReboot, -1, 0},
  };
  for (const Case& c : cases) {
    // A fresh window per case restarts the start count at 0.
    NewWindow();
    Open();
    Send(kMsgChainStep, static_cast<WPARAM>(c.sender), c.step);
    EXPECT_EQ(window->ShownPage(), download()) << c.sender;
    EXPECT_EQ(download()->starts, c.starts) << c.sender;
  }
}

// Until device watching is switched on, a volume arrival returns 0 and refreshes nothing.
TEST_F(MainWindowTest, DeviceChangesAreIgnoredUntilWatched) {
  Open();
  DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
  EXPECT_EQ(Send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume)), 0);
  EXPECT_TRUE(log.empty());
  // Switching watching on sets the app flag and refreshes the disk list once at once.
  Send(kMsgWatchDevices);
  EXPECT_TRUE(app.m_bWatchDevices);
  EXPECT_EQ(log, (Log{"usb.RefreshDiskList"}));
  // A volume removal is now handled and returns TRUE. A port arrival afterwards is ignored, so the
  // log holds only the two refreshes.
  EXPECT_EQ(Send(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volume)), TRUE);
  DEV_BROADCAST_HDR port{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_PORT, 0};
  Send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&port));
  EXPECT_EQ(log, (Log{"usb.RefreshDiskList", "usb.RefreshDiskList"}));
}

// A right double-click at the first and third points toggles debug mode, and at the middle point
// does nothing. Debug mode also sets whether tools started from then on show their windows.
TEST_F(MainWindowTest, HiddenSwitchTogglesDebugMode) {
  Open();
  Send(WM_RBUTTONDBLCLK, 0, MAKELPARAM(860, 45));
  EXPECT_EQ(app.m_bDebugMode, 1);
  EXPECT_TRUE(ChildWindowsVisible());  // tools started from now on show their windows
  ASSERT_EQ(prompts.size(), 1u);
  // Each toggle reports in an information box that stays open, with different texts for on and
  // off.
  EXPECT_EQ(prompts[0].type, static_cast<UINT>(MB_ICONINFORMATION));
  EXPECT_FALSE(prompts[0].autoClose);
  Send(WM_RBUTTONDBLCLK, 0, MAKELPARAM(400, 45));  // elsewhere: nothing
  EXPECT_EQ(app.m_bDebugMode, 1);
  Send(WM_RBUTTONDBLCLK, 0, MAKELPARAM(899, 99));
  EXPECT_EQ(app.m_bDebugMode, 0);
  EXPECT_FALSE(ChildWindowsVisible());
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_NE(prompts[0].text, prompts[1].text);
}

// The handler swallows WM_SYSCOMMAND so that the test records the command instead of entering the
// modal move loop.
TEST_F(MainWindowTest, PressOnTheBackgroundStartsDragging) {
  std::vector<WPARAM> commands;
  window->OnMessage(WM_SYSCOMMAND, [&](WPARAM command, LPARAM) {
    commands.push_back(command);  // recorded instead of entering the move loop
    return LRESULT{0};
  });
  Open();
  // The point lies right of the header and left of the minimise button, away from every control in
  // the layout table.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(810, 20));
  EXPECT_EQ(commands, (std::vector<WPARAM>{0xF012}));
}

// The activation message is registered from the title. The window answers with the message's own
// value and restores itself if minimised.
TEST_F(MainWindowTest, ActivationRestoresAMinimisedWindow) {
  Open();
  ::ShowWindow(window->Hwnd(), SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(window->Hwnd()));
  const UINT activation = ActivationMessage(app.m_strTitle);
  EXPECT_EQ(Send(activation), static_cast<LRESULT>(activation));
  EXPECT_FALSE(::IsIconic(window->Hwnd()));
}

// The fixture built the window in its constructor, so on this thread the system, display and
// continuous flags are already set. Destroying the window clears the first two.
TEST_F(MainWindowTest, KeepsTheMachineAwakeWhileItExists) {
  // Asking with no flags changes nothing and returns the thread's current state.
  EXPECT_EQ(::SetThreadExecutionState(0) & (ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_CONTINUOUS),
            static_cast<EXECUTION_STATE>(ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_CONTINUOUS));
  window.reset();
  EXPECT_EQ(::SetThreadExecutionState(0) & (ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED), static_cast<EXECUTION_STATE>(0));
}

// Esc and Enter are posted and given 300 ms to be processed. No prompt means neither reached the
// quit question. The restart message then ends the modal loop with IDOK.
TEST_F(MainWindowTest, RestartMessageSetsTheFlagAndClosesAndEscEnterDoNot) {
  const INT_PTR result = RunModal([](HWND hwnd) {
    ::PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    ::PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
    ::Sleep(300);
    ::SendMessageW(hwnd, kMsgRestartNow, 0, 0);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(prompts.empty()) << "Esc or Enter reached the dialog";
  EXPECT_TRUE(app.m_bRebootOnExit);
  EXPECT_EQ(restarts, 0);  // the restart happens when the application object ends
}

// Closing the window while workers of two pages are waiting: both are woken by the stop,
// may still report to the window (SendMessage) on their way out, and are joined before
// their pages go. Closed both ways the program can end: the modal loop ends, or the window
// object is destroyed while its window is open.
TEST_F(MainWindowTest, ClosingWhileWorkersWaitStopsAndJoinsThemBeforeThePagesGo) {
  for (const bool modal : {true, false}) {
    NewWindow();
    std::atomic<int> waiting{0};
    std::atomic<bool> downloadStopped{false}, downloadPageAlive{false}, usbStopped{false};
    std::atomic<LRESULT> reportAnswered{-1};
    std::atomic<HWND> mainWindow{nullptr};
    // This manual-reset event is never signalled, so the download worker's Wait can end only by
    // being stopped.
    brisane::fw::UniqueHandle never(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    download()->preparation = [&](TestDownload& page) {
      ++waiting;
      downloadStopped = page.Workers().Wait(never.Get()) == brisane::fw::WaitResult::Stopped;
      // A page window that still exists after the stop shows the workers are joined before the
      // pages are destroyed.
      downloadPageAlive = ::IsWindow(page.Hwnd()) != FALSE;
      // A last report on the way out, as workers send them.
      reportAnswered = ::SendMessageW(mainWindow, kMsgEnvironmentEnable, 1, 2);
    };
    TestUsb* usbPage = usb();
    // SleepUnlessStopped keeps returning true in one-second slices until the stop, so the loop
    // ends only then.
    usbPage->StartWorker([&, usbPage] {
      ++waiting;
      while (usbPage->Workers().SleepUnlessStopped(1000)) {
      }
      usbStopped = true;
    });
    // This runs the whole open-and-close sequence on its own thread with a 20-second limit. A hang
    // while closing fails the test instead of blocking it.
    const bool ended = brisane::fw::RunThreadAndWait(
        [&] {
          if (modal) {
            // The image-chosen message starts the download preparation, and the script waits until
            // both workers block. The restart message then closes the modal window.
            RunModal([&](HWND hwnd) {
              mainWindow = hwnd;
              ::SendMessageW(hwnd, kMsgImageChosen, 0, 0);
              while (waiting < 2) ::Sleep(5);
              ::SendMessageW(hwnd, kMsgRestartNow, 0, 0);
            });
          } else {
            ASSERT_TRUE(window->Create(nullptr));
            mainWindow = window->Hwnd();
            Send(kMsgImageChosen, 0, 0);
            while (waiting < 2) ::Sleep(5);
          }
          // The window is destroyed on the thread that created it, which Win32 requires for
          // destroying a window.
          window.reset();
        },
        20000);
    ASSERT_TRUE(ended) << "closing hung, modal=" << modal;
    EXPECT_TRUE(downloadStopped) << modal;
    EXPECT_TRUE(downloadPageAlive) << modal;
    EXPECT_TRUE(usbStopped) << modal;
    // The last report returns 0, and its "image.radio2+" entry is logged, so the window still
    // handled messages sent while it was joining its workers.
    EXPECT_EQ(reportAnswered, 0) << modal;  // handled by the window, not dropped
    EXPECT_TRUE(Logged("image.radio2+")) << modal;
  }
}

// Each case first answers no, which must leave the window open with nothing stopped, then answers
// yes. That closes with IDCANCEL and logs the one stop call the busy page needs.
TEST_F(MainWindowTest, QuitAsksTheQuestionOfTheBusyPageAndStopsItOnYes) {
  struct Case {
    UINT nav;
    std::function<void(MainWindowTest&)> setBusy;
    std::string stop;  // expected stop call, empty for the plain question
  };
  const Case cases[] = {
      {kNavHome, [](MainWindowTest&) {}, ""},
      {kNavHome, [](MainWindowTest& t) { t.download()->runState = 1; }, "download.StopDownload"},
      {kNavHome, [](MainWindowTest& t) { t.download()->runState = 2; }, "download.StopDownload"},  // paused
      {kNavUsb, [](MainWindowTest& t) { t.usb()->running = true; }, "usb.StopDownloadTask"},
      {kNavImage, [](MainWindowTest& t) { t.image()->working = true; }, "image.CancelWork"},
      {kNavData, [](MainWindowTest& t) { t.data()->working = true; }, ""},  // always the plain question
  };
  std::vector<std::wstring> questions;
  for (const Case& c : cases) {
    NewWindow();
    answer = IDNO;
    bool stillOpenAfterNo = false;
    const INT_PTR result = RunModal([&](HWND hwnd) {
      ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(c.nav, BN_CLICKED), 0);
      c.setBusy(*this);
      ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kIdClose, BN_CLICKED), 0);
      // The window must still be visible and the log empty after the "no" answer.
      stillOpenAfterNo = ::IsWindowVisible(hwnd) && log.empty();
      answer = IDYES;
      ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kIdClose, BN_CLICKED), 0);
    });
    EXPECT_EQ(result, IDCANCEL) << c.nav;
    EXPECT_TRUE(stillOpenAfterNo) << c.nav;
    ASSERT_EQ(prompts.size(), 2u) << c.nav;
    EXPECT_EQ(prompts[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_FALSE(prompts[0].autoClose);
    EXPECT_EQ(log, c.stop.empty() ? Log{} : Log{c.stop}) << c.nav;
    questions.push_back(prompts[0].text);
    EXPECT_FALSE(app.m_bRebootOnExit);
  }
  // An idle home page and a busy data page get the same plain question. Running and paused
  // downloads share a question, and every busy page's question differs from the plain one.
  EXPECT_EQ(questions[0], questions[5]);
  EXPECT_EQ(questions[1], questions[2]);  // running or paused: the same question
  for (size_t i = 1; i < 5; ++i) EXPECT_NE(questions[i], questions[0]) << i;
}

// Quitting while the USB page writes a disk: the window stays until the page's run has
// ended (its running tool finished and its message shown), then closes.
TEST_F(MainWindowTest, QuitDuringAUsbWriteClosesOnceTheRunHasEnded) {
  NewWindow();
  answer = IDYES;
  constexpr UINT kRunEnded = WM_APP + 77;
  window->OnMessage(kRunEnded, [&](WPARAM, LPARAM) {
    if (usb()->afterRun) usb()->afterRun();
    return LRESULT{0};
  });
  bool openWhileTheToolRuns = false;
  const INT_PTR result = RunModal([&](HWND hwnd) {
    ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kNavUsb, BN_CLICKED), 0);
    usb()->running = true;
    usb()->writing = true;
    ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kIdClose, BN_CLICKED), 0);
    ::Sleep(200);
    openWhileTheToolRuns = ::IsWindow(hwnd) && ::IsWindowVisible(hwnd);
    ::SendMessageW(hwnd, kRunEnded, 0, 0);
  });
  EXPECT_TRUE(openWhileTheToolRuns);
  EXPECT_EQ(result, IDCANCEL);
  // The download task is stopped first, and then the window defers its close until the run ends.
  EXPECT_EQ(log, (Log{"usb.StopDownloadTask", "usb.StopRunThen"}));
}

// A page's worker asks for the restart once its boot edits are made. While the quit question
// is shown the request is refused (the page takes its edits back); a "no" leaves the window
// open and a later request restarts.
TEST_F(MainWindowTest, ARestartAskedWhileTheQuitQuestionIsShownIsRefused) {
  answer = IDNO;
  LRESULT duringQuestion = -1, afterQuestion = -1;
  whilePrompted = [&] { duringQuestion = Send(kMsgRestartNow); };
  const INT_PTR result = RunModal([&](HWND hwnd) {
    ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kIdClose, BN_CLICKED), 0);
    EXPECT_FALSE(app.m_bRebootOnExit);
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    // The hook is cleared so that the later restart request runs without it.
    whilePrompted = nullptr;
    afterQuestion = ::SendMessageW(hwnd, kMsgRestartNow, 0, 0);
  });
  EXPECT_EQ(duringQuestion, 0);
  EXPECT_EQ(afterQuestion, 1);
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(app.m_bRebootOnExit);
}

// Quit confirmed while a page's worker is between its last boot edit and its restart request:
// the worker is told to stop, and a restart it asks for on its way out (while the closing
// window joins it) is refused, so the program ends without restarting.
TEST_F(MainWindowTest, AQuitConfirmedStopsTheWorkersAtOnceAndRefusesTheirRestart) {
  answer = IDYES;
  std::atomic<bool> stopped{false};
  std::atomic<LRESULT> restartAnswer{-1};
  std::atomic<HWND> mainWindow{nullptr};
  brisane::fw::UniqueHandle never(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  CPageBase* page = reboot();
  const INT_PTR result = RunModal([&](HWND hwnd) {
    mainWindow = hwnd;
    ASSERT_TRUE(page->StartWorker([&, page] {
      stopped = page->Workers().Wait(never.Get()) == brisane::fw::WaitResult::Stopped;
      // The restart the worker asks for on its way out is answered 0, so the reboot flag stays
      // unset and the restart seam is never called.
      restartAnswer = ::SendMessageW(mainWindow, kMsgRestartNow, 0, 0);
    }));
    ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kIdClose, BN_CLICKED), 0);
  });
  window.reset();  // joins the worker
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(restartAnswer, 0);
  EXPECT_FALSE(app.m_bRebootOnExit);
  EXPECT_EQ(restarts, 0);
}

// A close from outside the window, such as WM_CLOSE, gets the same question. With "no" the window
// stays open until the restart message ends it with IDOK.
TEST_F(MainWindowTest, ClosingFromOutsideAsksToo) {
  answer = IDNO;
  const INT_PTR result = RunModal([&](HWND hwnd) {
    ::SendMessageW(hwnd, WM_CLOSE, 0, 0);  // Alt+F4, the taskbar
    ::SendMessageW(hwnd, kMsgRestartNow, 0, 0);
  });
  EXPECT_EQ(prompts.size(), 1u);
  EXPECT_EQ(result, IDOK);
}

// The latest version is newer, and the current version is not in the forced list. The version line
// therefore becomes a link, home shows the notice, and nothing is asked.
TEST_F(MainWindowTest, UpdateNoticeTurnsTheVersionLineIntoALink) {
  Open();
  app.m_strLatestVersion = L"1.0.1";
  app.m_strForceVersions = L"|0.9.0.0|";
  app.m_strUpdateUrl = L"https://update.example/";
  app.m_strNotice = L"新版本可用";
  Send(kMsgUpdateCheck);
  EXPECT_EQ(window->VersionLink(), L"https://update.example/");
  wchar_t text[64] = {};
  ::GetWindowTextW(window->Control(kIdVersionLine), text, 64);
  EXPECT_EQ(std::wstring(text).find(L"1.0.0.0"), std::wstring::npos);
  EXPECT_EQ(log, (Log{"home.ShowNotice"}));
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(::IsWindowVisible(window->Hwnd()));
  std::vector<std::wstring> linkOpened;
  // The link opener is replaced so that clicking does not launch anything. The previous opener is
  // restored right after the click.
  auto previous = brisane::ui::CHyperLink::SetOpener([&](const std::wstring& target) {
    linkOpened.push_back(target);
    return 33;
  });
  ::SendMessageW(window->Control(kIdVersionLine), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  brisane::ui::CHyperLink::SetOpener(previous);
  EXPECT_EQ(linkOpened, (std::vector<std::wstring>{L"https://update.example/"}));
}

// With the latest version equal to the current one and the minimum below it, no link, prompt or
// page request follows.
TEST_F(MainWindowTest, UpToDateVersionChangesNothing) {
  Open();
  app.m_strLatestVersion = L"1.0.0.0";
  app.m_strMinVersion = L"0.5";
  Send(kMsgUpdateCheck);
  EXPECT_TRUE(window->VersionLink().empty());
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(log.empty());
}

TEST_F(MainWindowTest, ForcedUpdateAsksOpensTheAddressAndCloses) {
  for (const bool listed : {true, false}) {
    NewWindow();
    opened.clear();
    app.m_strLatestVersion = L"1.1";
    app.m_strForceVersions = listed ? L"|1.0.0.0|" : L"";
    app.m_strMinVersion = listed ? L"" : L"1.0.0.5";
    app.m_strUpdateUrl = L"https://update.example/get";
    const INT_PTR result = RunModal([](HWND hwnd) { ::SendMessageW(hwnd, kMsgUpdateCheck, 0, 0); });
    EXPECT_EQ(result, IDCANCEL) << listed;
    ASSERT_EQ(prompts.size(), 1u) << listed;
    EXPECT_EQ(prompts[0].type, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_TRUE(prompts[0].autoClose);
    EXPECT_EQ(prompts[0].seconds, 10);
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"https://update.example/get"}));
  }
}

// This test has no fixture. The settings and copy seams are left unset, and the checks expect the
// real settings file and program copy to appear in a scratch download folder.
TEST(MainWindowDefaults, CollectionFinishedWritesSettingsAndCopiesTheProgram) {
  CBrisaneApp app;
  app.m_strDownloadDir = brisane::test::MakeScratchFolder(L"app-downloads");
  const std::wstring settings = app.m_strDownloadDir + L"\\" + app.m_strSettingsName;
  const std::wstring copy = app.m_strDownloadDir + L"\\" + app.m_strAppName;
  app.m_nDownloadPlace = 1;
  MainWindowSeams seams;
  seams.prompt = [](UINT, BOOL, const wchar_t*, int) { return IDOK; };
  seams.openAddress = [](const std::wstring&) {};
  // The real home page would start the machine survey, whose choice of download place races
  // with the folder set here; only the settings file and the program copy are under test.
  Log log;
  seams.createPages = [&log](CBrisaneApp& a) { return RecordingPages(a, log); };
  // The window is created modeless on the test thread, so the Send below is handled before the
  // checks run.
  CBrisaneDlg window(app, seams);
  ASSERT_TRUE(window.Create(nullptr));
  window.Send(kMsgCollectionFinished);
  EXPECT_NE(::GetFileAttributesW(settings.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(::GetFileAttributesW(copy.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MainWindowTest, SkinnedButtonsWhenTheArchiveHasTheirPictures) {
  // These are the bytes the loader returns for every matching picture name.
  static const unsigned char kPixel[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
      0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
      0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  std::vector<std::wstring> asked;
  // The loader is consulted only while the window is built, so it is restored right after Open.
  // Only names containing "nav_" or "header" get pictures.
  auto previous = brisane::ui::SetPictureLoader([&](const std::wstring& name, brisane::ui::PictureBytes& out) {
    asked.push_back(name);
    if (name.find(L"nav_") == std::wstring::npos && name.find(L"header") == std::wstring::npos) return false;
    out.assign(std::begin(kPixel), std::end(kPixel));
    return true;
  });
  Open();
  brisane::ui::SetPictureLoader(previous);
  // With a picture, a navigation button becomes owner-drawn and its tooltip is dropped. The close
  // button has no picture and keeps its ordinary style.
  EXPECT_EQ(::GetWindowLongPtrW(window->Control(kNavUsb), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  // The picture shows the caption: no tip says it again over the page beside it.
  EXPECT_EQ(brisane::ui::test::TipOf(window->Control(kNavUsb)), L"");
  EXPECT_NE(::GetWindowLongPtrW(window->Control(kIdClose), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);  // no pictures
  // Skinned buttons still behave as radios: the tick follows the shown page, and a refused switch
  // away from a busy page leaves the tick where it was.
  EXPECT_TRUE(Checked(kNavHome));
  ::SendMessageW(window->Control(kNavUsb), BM_CLICK, 0, 0);
  EXPECT_EQ(window->ShownPage(), usb());
  EXPECT_TRUE(Checked(kNavUsb));
  EXPECT_FALSE(Checked(kNavHome));
  usb()->running = true;
  ::SendMessageW(window->Control(kNavData), BM_CLICK, 0, 0);
  EXPECT_EQ(window->ShownPage(), usb());
  EXPECT_TRUE(Checked(kNavUsb));
  EXPECT_FALSE(Checked(kNavData));
}
