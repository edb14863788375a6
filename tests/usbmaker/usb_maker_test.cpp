// The USB maker page on a machine made of data: the disks it lists, the writing actions it
// refuses (and that nothing starts then), the question naming the disk, the run through the
// preparation to the flows, the views, and the tools menu's disk panel.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "catalogue/item_files.h"
#include "framework/system_error.h"
#include "state/app_state.h"
#include "support/fake_storage.h"
#include "support/test_paths.h"
#include "ui/picture.h"
#include "usbmaker/usb_maker.h"

#include "usb_page_fixture.h"

namespace {

class UsbMakerPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(brisane::ui::EnsureGdiplus());
    SetUpDesktopApp(app, L"usbmaker");
    app.m_nSysPartIndex = 1;
    page = std::make_unique<CUsbMaker>(app);
    page->SetFlows(std::make_unique<Recorder>(&log));
    page->SetAsk([this](UINT type, const std::wstring& text) {
      asked.push_back(text);
      askedTypes.push_back(type);
      return answer;
    });
    ASSERT_TRUE(CreatePage());
    page->RefreshDiskList();
  }
  void TearDown() override {
    page->Workers().Shutdown();
    ::DestroyWindow(host);
  }
  // The page in the main window's page area of a plain window.
  bool CreatePage() {
    if (!host) {
      host = ::CreateWindowExW(0, L"STATIC", L"USB maker test", WS_POPUP | WS_VISIBLE, 0, 0, 700, 460, nullptr, nullptr,
                               nullptr, nullptr);
    }
    if (!page->Create(host)) return false;
    ::SetWindowPos(page->Hwnd(), nullptr, 0, 0, 700, 460, SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
  }

  HWND Item(int id) const { return ::GetDlgItem(page->Hwnd(), id); }
  int ListCount() const { return static_cast<int>(::SendMessageW(Item(kIdDiskList), LB_GETCOUNT, 0, 0)); }
  void Select(const wchar_t* interfacePath) {
    const LRESULT at = ::SendMessageW(Item(kIdDiskList), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(interfacePath));
    ASSERT_NE(at, LB_ERR);
    ::SendMessageW(Item(kIdDiskList), LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  void Command(int id) {
    ::SendMessageW(page->Hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
    PumpFor(50);
  }
  bool Visible(int id) const { return ::IsWindowVisible(Item(id)) != FALSE; }

  CBrisaneApp app;
  HWND host = nullptr;
  std::unique_ptr<CUsbMaker> page;
  std::vector<std::string> log;
  std::vector<std::wstring> asked;
  std::vector<UINT> askedTypes;
  int answer = IDYES;
};

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

}  // namespace

TEST_F(UsbMakerPage, ListsTheStickAndTheFixedDiskOnlyWithTheBox) {
  EXPECT_EQ(ListCount(), 1);
  EXPECT_TRUE(::IsWindowEnabled(Item(kIdMakeDisk)));
  Command(kIdIncludeFixed);
  EXPECT_EQ(page->includeFixedDisks, 1);
  EXPECT_EQ(ListCount(), 2);
  Command(kIdIncludeFixed);
  EXPECT_EQ(ListCount(), 1);
}

TEST_F(UsbMakerPage, EmptyListShowsThePictureAndDisablesTheActions) {
  app.m_pStorage = std::make_unique<FakeStorage>();  // nothing attached
  ::DestroyWindow(page->Hwnd());
  page = std::make_unique<CUsbMaker>(app);
  ASSERT_TRUE(CreatePage());
  page->RefreshDiskList();
  EXPECT_EQ(ListCount(), 0);
  EXPECT_TRUE(Visible(kIdEmptyPicture));
  EXPECT_FALSE(Visible(kIdDiskList));
  for (int id : DiskActionButtons()) EXPECT_FALSE(::IsWindowEnabled(Item(id))) << id;
}

TEST_F(UsbMakerPage, WritingActionsRefuseTheDiskOfTheProgramAndNothingRuns) {
  app.m_strAppPath = L"G:\\tools\\brisane.exe";
  Command(kIdIncludeFixed);
  Select(kUsbHdd);
  for (int id : {kIdMakeDisk, kIdSecondFlow, kIdDiskTool, kIdMenuTool1, kIdMenuTool2}) {
    asked.clear();
    Command(id);
    ASSERT_EQ(asked.size(), 1u) << id;
    EXPECT_EQ(askedTypes[0], static_cast<UINT>(MB_ICONWARNING)) << id;
    EXPECT_TRUE(Contains(asked[0], L"G:")) << id;
    EXPECT_TRUE(Contains(asked[0], L"WD Elements")) << id;
    EXPECT_EQ(page->view, kDiskView) << id;
    EXPECT_FALSE(page->IsRunInProgress()) << id;
  }
  PumpFor(200);
  EXPECT_TRUE(log.empty());
}

TEST_F(UsbMakerPage, WritingActionsRefuseTheSystemDisk) {
  app.m_strSysDrive = L"F:";
  app.m_strWinDir = L"F:\\Windows";
  Command(kIdIncludeFixed);
  Select(kUsbHdd);
  for (int id : {kIdMakeDisk, kIdSecondFlow, kIdDiskTool, kIdMenuTool1}) {
    asked.clear();
    Command(id);
    ASSERT_EQ(asked.size(), 1u) << id;
    EXPECT_TRUE(Contains(asked[0], L"WD Elements 1 TB（F: G:）")) << id;
    // The erasing actions say why the disk cannot be erased; the tools menu's panel does not
    // speak of erasing.
    const bool erases = id != kIdMenuTool1;
    EXPECT_TRUE(
        Contains(asked[0], erases ? L"这个磁盘上有正在运行的 Windows，不能清除" : L"这个磁盘上有正在运行的 Windows"))
        << id;
    EXPECT_EQ(Contains(asked[0], L"清除"), erases) << id;
  }
  PumpFor(200);
  EXPECT_TRUE(log.empty());
}

// The list never chooses by itself a disk the page would refuse: with Windows on the stick,
// the fixed disk is chosen when it is shown, and nothing without it.
TEST_F(UsbMakerPage, TheListDoesNotChooseTheSystemDisk) {
  app.m_strSysDrive = L"E:";
  app.m_strWinDir = L"E:\\Windows";
  page->RefreshDiskList();
  ASSERT_EQ(ListCount(), 1);
  EXPECT_EQ(::SendMessageW(Item(kIdDiskList), LB_GETCURSEL, 0, 0), LB_ERR);
  Command(kIdIncludeFixed);
  ASSERT_EQ(ListCount(), 2);
  const LRESULT hdd =
      ::SendMessageW(Item(kIdDiskList), LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(kUsbHdd));
  EXPECT_EQ(::SendMessageW(Item(kIdDiskList), LB_GETCURSEL, 0, 0), hdd);
  asked.clear();
  Command(kIdIncludeFixed);
  Command(kIdMakeDisk);  // nothing chosen: the page asks for a choice
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(Contains(asked[0], L"请先在列表中选择")) << std::string(asked[0].begin(), asked[0].end());
  PumpFor(200);
  EXPECT_TRUE(log.empty());
}

TEST_F(UsbMakerPage, EraseQuestionNamesTheDiskAndNoStopsEverything) {
  Select(kStick);
  answer = IDNO;
  Command(kIdMakeDisk);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(askedTypes[0], static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
  EXPECT_TRUE(Contains(asked[0], L"SanDisk Ultra 18 GB（E:）"));
  EXPECT_EQ(page->view, kDiskView);
  PumpFor(200);
  EXPECT_TRUE(log.empty());
}

TEST_F(UsbMakerPage, MakeDiskRunsThroughThePreparationToTheFlowAndBack) {
  Select(kStick);
  Command(kIdMakeDisk);
  // Nothing to fetch (no packages known): the preparation hands over to the flow at once.
  ASSERT_TRUE(PumpUntil([&] { return !log.empty() && page->view == kDiskView; }));
  EXPECT_EQ(log, (std::vector<std::string>{"RunMakeDisk"}));
  EXPECT_EQ(page->ChosenDisk().number, 1u);
  EXPECT_EQ(page->diskNumber, 1);
  EXPECT_FALSE(page->IsRunInProgress());
  EXPECT_TRUE(page->QueuedEntries().empty());
}

TEST_F(UsbMakerPage, DiskSwappedBeforeTheFirstWriteIsRefused) {
  Select(kStick);
  auto& storage = static_cast<FakeStorage&>(*app.m_pStorage);
  answer = IDYES;
  page->SetAsk([&](UINT, const std::wstring&) {
    // While the user answers, another stick takes the place of the chosen one.
    storage.devices[kStick] = Disk(1, kBusTypeUsb, true, "Kingston", " DT", 32 * kGiB);
    return IDYES;
  });
  Command(kIdMakeDisk);
  ASSERT_TRUE(PumpUntil([&] { return log.size() == 2 && page->view == kDiskView; }));
  EXPECT_EQ(log[1], "refused before writing");
}

TEST_F(UsbMakerPage, ViewsAndSchemes) {
  EXPECT_TRUE(Visible(kIdDiskList));
  EXPECT_TRUE(Visible(kIdLocalBoot));
  EXPECT_FALSE(Visible(kIdImagePath));
  Command(kIdScheme3);
  EXPECT_EQ(page->scheme, 3);
  EXPECT_TRUE(Visible(kIdImagePath));
  EXPECT_TRUE(Visible(kIdBuildImage));
  Command(kIdScheme0 + 1);
  EXPECT_FALSE(Visible(kIdImagePath));
  page->ShowView(kProgressView, false);
  EXPECT_TRUE(Visible(kIdBusyAnimation));
  EXPECT_TRUE(Visible(kIdStatusLine1));
  EXPECT_FALSE(Visible(kIdMakeDisk));
  page->ShowView(kDiskView, false);
  EXPECT_TRUE(Visible(kIdMakeDisk));
  EXPECT_FALSE(Visible(kIdBusyAnimation));
}

// ---- the tools menu with the real flows: the disk panel from the working folder ----

namespace {

// A top-level window of another process by class and title; null when none.
HWND PanelWindow(const wchar_t* title) {
  return ::FindWindowW(L"BrisaneDiskPanel", title);
}

int PanelCount() {
  int count = 0;
  for (HWND w = nullptr; (w = ::FindWindowExW(nullptr, w, L"BrisaneDiskPanel", nullptr)) != nullptr;) ++count;
  return count;
}

std::wstring ReportOf(HWND panel) {
  wchar_t text[4096] = {};
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(::GetDlgItem(panel, 101), WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        2000, &ignored);
  return text;
}

std::wstring ProgramFolder() {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder = self;
  return folder.substr(0, folder.find_last_of(L'\\'));
}

class UsbToolsMenu : public UsbMakerPage {
 protected:
  void SetUp() override {
    UsbMakerPage::SetUp();
    // The panel and bootice reach the fake machine's stick (disk 1) as an empty image only.
    folder = app.m_strDownloadDir + L"\\tools-menu";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring image = folder + L"\\stick.img";
    HANDLE file = ::CreateFileW(image.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // One FAT32-typed partition from 1 MiB, not active, no boot code, no file system.
    unsigned char mbr[512] = {};
    mbr[0x1C2] = 0x0C;
    mbr[0x1C7] = 0x08;                     // first sector 2048
    mbr[0x1CA] = 0x00, mbr[0x1CB] = 0x38;  // 14336 sectors
    mbr[510] = 0x55, mbr[511] = 0xAA;
    DWORD wrote = 0;
    ::WriteFile(file, mbr, sizeof mbr, &wrote, nullptr);
    LARGE_INTEGER size{};
    size.QuadPart = 8 << 20;
    ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
    ::CloseHandle(file);
    stickImage = image;
    const std::string map = "1 removable stick.img\n";
    file = ::CreateFileW((folder + L"\\disks.map").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, map.data(), static_cast<DWORD>(map.size()), &written, nullptr);
    ::CloseHandle(file);
    ::SetEnvironmentVariableW(L"BRISANE_DISK_MAP", (folder + L"\\disks.map").c_str());
    app.m_strWorkDir = ProgramFolder();  // diskpanel.exe and bootice.exe lie beside this test
    page->SetFlows(MakeUsbFlows());
    Select(kStick);
  }
  void TearDown() override {
    UsbMakerPage::TearDown();
    for (int i = 0; i < 10 && PanelCount() > 0; ++i) {
      ::PostMessageW(::FindWindowW(L"BrisaneDiskPanel", nullptr), WM_CLOSE, 0, 0);
      PumpFor(500);
    }
    ::SetEnvironmentVariableW(L"BRISANE_DISK_MAP", nullptr);
  }
  // The first partition entry's status byte as the image holds it.
  int FirstEntryStatus() const {
    HANDLE file = ::CreateFileW(stickImage.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    unsigned char sector[512] = {};
    DWORD got = 0;
    const bool read = file != INVALID_HANDLE_VALUE && ::ReadFile(file, sector, 512, &got, nullptr) && got == 512;
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    return read ? sector[0x1BE] : -1;
  }
  std::wstring folder, stickImage;
};

}  // namespace

TEST_F(UsbToolsMenu, PanelsShowTheStickUnderOurTitleOneAtATimeAndActivateAPartition) {
  Command(kIdMenuTool2);
  HWND panel = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (panel = PanelWindow(L"U盘启动模拟测试")) != nullptr; }, 30000))
      << "no panel under our title";
  EXPECT_TRUE(::IsWindowVisible(panel));
  std::wstring report;
  ASSERT_TRUE(PumpUntil([&] { return Contains(report = ReportOf(panel), L"结论："); }, 20000));
  // bootice looked at the image: no boot code, nothing active.
  EXPECT_TRUE(Contains(report, L"这个U盘目前无法启动")) << report.size();
  EXPECT_TRUE(Contains(report, L"主引导记录中没有引导代码"));
  EXPECT_TRUE(Contains(report, L"没有活动分区"));
  EXPECT_EQ(page->toolRunning.load(), 1);

  // Either menu command while it runs starts nothing.
  Command(kIdMenuTool2);
  Command(kIdMenuTool1);
  PumpFor(1000);
  EXPECT_EQ(PanelCount(), 1);
  EXPECT_TRUE(asked.empty());

  // Closed by the user: the flag clears and the next command opens the other panel.
  ::PostMessageW(panel, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return page->toolRunning.load() == 0; }, 10000));
  EXPECT_TRUE(asked.empty());
  Command(kIdMenuTool1);
  ASSERT_TRUE(PumpUntil([&] { return (panel = PanelWindow(L"U盘分区格式化工具")) != nullptr; }, 30000));
  ASSERT_TRUE(PumpUntil([&] { return Contains(report = ReportOf(panel), L"磁盘 1"); }, 10000));
  EXPECT_TRUE(Contains(report, L"分区 1：起始扇区 2048，14336 扇区"));
  EXPECT_FALSE(Contains(report, L"活动分区"));

  // Partition 1 made active through bootice once the panel's question is answered with yes.
  ::PostMessageW(panel, WM_COMMAND, MAKEWPARAM(200, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(panel, 200)));
  HWND question = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (question = ::FindWindowW(L"#32770", L"Brisane 磁盘工具")) != nullptr; }, 10000));
  EXPECT_EQ(FirstEntryStatus(), 0) << "written before the answer";
  ::PostMessageW(question, WM_COMMAND, IDYES, 0);
  ASSERT_TRUE(PumpUntil([&] { return Contains(report = ReportOf(panel), L"活动分区"); }, 10000));
  EXPECT_EQ(FirstEntryStatus(), 0x80);

  // The page going away stops its worker and closes the panel.
  page->Workers().Shutdown();
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(panel); }, 5000));
}

// A missing tool is reported in the system's words; a tool that never shows a window is still
// waited for (the menu stays closed to a second command until it ends).
TEST_F(UsbToolsMenu, MissingToolIsReportedAndOneWithoutAWindowIsWaitedFor) {
  app.m_strWorkDir = folder;  // the stick image and map only
  Command(kIdMenuTool2);
  ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }, 10000));
  EXPECT_EQ(askedTypes[0], static_cast<UINT>(MB_ICONERROR));
  EXPECT_TRUE(Contains(asked[0], L"无法启动U盘启动模拟测试")) << asked[0].size();
  EXPECT_TRUE(Contains(asked[0], folder + L"\\diskpanel.exe"));
  EXPECT_TRUE(Contains(asked[0], brisane::fw::SystemErrorText(ERROR_FILE_NOT_FOUND)));
  ASSERT_TRUE(PumpUntil([&] { return page->toolRunning.load() == 0; }, 2000));

  asked.clear();
  const std::wstring quiet = folder + L"\\quiet";
  ::CreateDirectoryW(quiet.c_str(), nullptr);
  ASSERT_TRUE(
      ::CopyFileW((ProgramFolder() + L"\\windowless_tool.exe").c_str(), (quiet + L"\\diskpanel.exe").c_str(), FALSE));
  app.m_strWorkDir = quiet;
  Command(kIdMenuTool1);
  PumpFor(1500);  // it runs three seconds without a window
  EXPECT_EQ(page->toolRunning.load(), 1);
  Command(kIdMenuTool2);
  ASSERT_TRUE(PumpUntil([&] { return page->toolRunning.load() == 0; }, 15000));
  EXPECT_TRUE(asked.empty());
}
