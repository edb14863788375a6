// The home page in the real main window, on a machine without disks or catalogue (storage,
// hardware and memory answered by the test): the offline branch with environment packages on
// disk, the user's choices, and a close while the start-up collection is still running.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/pages/osinfo_dlg.h"
#include "app/pages/osinfo_rules.h"
#include "framework/thread.h"
#include "state/app_state.h"
#include "support/loopback_server.h"
#include "support/message_pump.h"
#include "support/test_paths.h"
#include "support/tooltip_text.h"
#include "util/file_digest.h"
#include "util/file_helpers.h"
#include "util/ini_file.h"

using namespace brisane::app;
using namespace brisane::pages;
using brisane::catalogue::test::Server;
using brisane::catalogue::test::Upload;
using brisane::test::PumpUntil;
using brisane::ui::test::TipOver;

namespace {

// No disks at all; folders are real (below the test's own folder).
class NoDisks : public brisane::inventory::StorageSystem {
 public:
  // With no disk interface paths and no drive roots, the disk manager finds no partitions. This is
  // why the tests expect the download place 3 (system drive) and a system partition index of -1.
  std::vector<std::wstring> DiskInterfacePaths(std::size_t) override { return {}; }
  std::vector<std::wstring> LogicalDriveRoots() override { return {}; }
  unsigned DriveType(const std::wstring&) override { return DRIVE_NO_ROOT_DIR; }
  std::unique_ptr<brisane::inventory::StorageDevice> OpenDevice(const std::wstring&,
                                                                brisane::inventory::DeviceAccess) override {
    return nullptr;
  }
  bool VolumeNames(const std::wstring&, std::wstring&, std::wstring&) override { return false; }
  bool FreeBytesAvailable(const std::wstring&, std::uint64_t&) override { return false; }
  bool FileExists(const std::wstring&) override { return false; }
  std::optional<std::wstring> ProductVersion(const std::wstring&) override { return std::nullopt; }
  // PathExists and CreateFolder are the only members here that reach the real file system. This
  // lets the download folder below the scratch root be created and then found again; every other
  // query fails or returns nothing.
  bool PathExists(const std::wstring& path) override {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  bool CreateFolder(const std::wstring& path) override { return ::CreateDirectoryW(path.c_str(), nullptr) != FALSE; }
  bool DefineDosName(unsigned, const std::wstring&, const std::wstring&) override { return false; }
  bool ReadFirstSector(std::uint32_t, std::uint8_t (&)[brisane::inventory::kSectorSize]) override { return false; }
};

// Answers every query with "<property> answer"; the first query can be held at a gate.
class Hardware : public brisane::inventory::WmiQuery {
 public:
  // Shared between the test thread and the collection worker, hence atomics. entered records that
  // a query has begun. open starts true, so queries pass straight through unless a test closes the
  // gate before the window is created.
  struct Gate {
    std::atomic<bool> entered{false};
    std::atomic<bool> open{true};
  };
  explicit Hardware(Gate& gate) : gate_(gate) {}
  // The query name is ignored and the answer is the property name plus " answer", so a value line
  // containing "answer" came from this object. While the gate is closed the call polls every 10 ms
  // for at most 1000 rounds (about 10 s) and then answers anyway, so a gate never reopened delays
  // a test but cannot hang it.
  bool QueryProperty(const std::wstring&, const std::wstring& property, std::wstring& text) override {
    gate_.entered = true;
    for (int i = 0; i < 1000 && !gate_.open; ++i) ::Sleep(10);
    text = property + L" answer";
    return true;
  }

 private:
  // Held by reference, so the gate must outlive every Hardware the factory hands out; the fixture
  // owns the gate and destroys the window first.
  Gate& gate_;
};

// Plain doubles of the other pages: what the home page's messages reach.
template <typename Role>
class ChoiceDouble : public CPageBase, public Role {
 public:
  // Each SetPeChoice argument is appended to choices, so a test can count how many choices the
  // home page sent and read the last one.
  ChoiceDouble(int id, CBrisaneApp& app) : CPageBase(static_cast<UINT>(id), app) {}
  void SetPeChoice(int choice) override { choices.push_back(choice); }
  void EnablePeRadio(int, bool) override {}
  std::vector<int> choices;
};
class OsSelectDouble : public ChoiceDouble<IOsSelectPage> {
 public:
  explicit OsSelectDouble(CBrisaneApp& app) : ChoiceDouble(kTemplateOsSelect, app) {}
  void FillImageList() override {}
  void CollectInstallOptions() override {}
  int CurrentTab() const override { return 1; }
  void FocusImageList() override {}
};
class ImageDouble : public ChoiceDouble<IImagePage> {
 public:
  explicit ImageDouble(CBrisaneApp& app) : ChoiceDouble(kTemplateImage, app) {}
  bool IsWorking() const override { return false; }
  // targets counts RefreshDefaultTarget calls.
  void RefreshDefaultTarget() override { ++targets; }
  void CancelWork() override {}
  int targets = 0;
};
class DownloadDouble : public CPageBase, public IDownloadPage {
 public:
  explicit DownloadDouble(CBrisaneApp& app) : CPageBase(kTemplateDownload, app) {}
  int RunState() const override { return 0; }
  void ShowDownloadFolder(const std::wstring&) override {}
  // The lambda runs on the worker that StartWorker starts and stores that thread's id. The test
  // uses it to prove that preparation left the UI thread. preparedOn is atomic because the worker
  // writes it while the test thread polls it.
  bool StartPreparation() override {
    return StartWorker([this] { preparedOn = ::GetCurrentThreadId(); });
  }
  void StopDownload() override {}
  std::atomic<DWORD> preparedOn{0};
};
class UsbDouble : public CPageBase, public IUsbPage {
 public:
  explicit UsbDouble(CBrisaneApp& app) : CPageBase(kTemplateUsb, app) {}
  bool IsRunInProgress() const override { return false; }
  void RefreshDiskList() override {}
  void SetDefaultImagePath() override {}
  void StopDownloadTask() override {}
  // Returns false and never calls the continuation it is given.
  bool StopRunThen(std::function<void()>) override { return false; }
};
class DataDouble : public CPageBase, public IDataPage {
 public:
  explicit DataDouble(CBrisaneApp& app) : CPageBase(kTemplateData, app) {}
  bool IsWorking() const override { return false; }
  void RefreshDefaultFolder() override {}
};
class KeepDataDouble : public CPageBase, public IKeepDataPage {
 public:
  explicit KeepDataDouble(CBrisaneApp& app) : CPageBase(kTemplateKeepData, app) {}
  void RefreshDataFolder() override {}
};
class RebootDouble : public CPageBase, public IRebootPage {
 public:
  explicit RebootDouble(CBrisaneApp& app) : CPageBase(kTemplateReboot, app) {}
  bool IsWorking() const override { return false; }
};

class HomePageTest : public ::testing::Test {
 public:
  // Order matters here. The old disk manager is reset before the storage it was built on is
  // replaced, and the new manager is built from the new storage. Otherwise a manager could be left
  // beside a storage object that has already been destroyed.
  HomePageTest() {
    // A folder of its own per test: packages found are held open until the process ends.
    static int serial = 0;
    root_ = brisane::test::MakeScratchFolder(L"home-" + std::to_wstring(++serial));
    app.m_strSysDrive = root_;  // the download folder falls back to "<system drive>\<name>"
    app.m_strWorkDir = root_;
    app.m_arrCatalogueUrls.clear();  // offline
    app.m_pDiskInfo.reset();
    app.m_pStorage = std::make_unique<NoDisks>();
    app.m_pDiskInfo = std::make_unique<brisane::inventory::CDiskManager>(*app.m_pStorage);
    // Every hardware query object the app asks for is bound to this fixture's gate, so closing the
    // gate holds the first query the worker makes.
    app.m_makeHardwareQuery = [this] { return std::make_unique<Hardware>(gate); };
    // The flag is ignored. Each call is counted and reports 8 << 30 bytes (8 GiB), which the page
    // shows as "8.0 GB"; the close test expects the count to stay at zero.
    app.m_queryInstalledMemory = [this](bool) {
      ++memoryQueries;
      return std::uint64_t{8} << 30;
    };
    MainWindowSeams seams;
    // Every question is answered IDYES at once, so no modal prompt can stop a test.
    seams.prompt = [](UINT, BOOL, const wchar_t*, int) { return IDYES; };
    seams.openAddress = [](const std::wstring&) {};
    seams.writeInstallSettings = [](CBrisaneApp&) {};
    seams.copySelfToDownloads = [](CBrisaneApp&) {};
    // Only the home page is real; the other pages are doubles, so what the home page sends them
    // lands on objects the tests can inspect.
    seams.createPages = [](CBrisaneApp& a) {
      MainWindowPages pages;
      pages.home = std::make_unique<COsinfoDlg>(a);
      pages.usb = std::make_unique<UsbDouble>(a);
      pages.image = std::make_unique<ImageDouble>(a);
      pages.data = std::make_unique<DataDouble>(a);
      pages.keepData = std::make_unique<KeepDataDouble>(a);
      pages.osSelect = std::make_unique<OsSelectDouble>(a);
      pages.download = std::make_unique<DownloadDouble>(a);
      pages.reboot = std::make_unique<RebootDouble>(a);
      return pages;
    };
    window = std::make_unique<CBrisaneDlg>(app, std::move(seams));
  }
  // The window, with its page and worker, goes before the scratch folder is deleted, so nothing
  // running still uses the folder.
  ~HomePageTest() override {
    window.reset();
    DeleteDirectoryTree(root_.c_str());
  }

  // Because m_strSysDrive is the scratch root, this is the same "<system drive>\<name>" folder the
  // page falls back to when there are no partitions.
  std::wstring DownloadDir() const { return root_ + L"\\" + app.m_strDownFolderName; }

  // Environment packages in the download folder, with their digests recorded.
  void PutEnvironments(std::initializer_list<int> positions) {
    // BuildPeList fills m_arrPe first, because positions index it and must be below its size. For
    // position 2 the file "environment 2" (13 bytes) is written, and the encrypted MD5 hex of
    // those bytes is recorded under that package's key.
    app.BuildPeList();
    ::CreateDirectoryW(DownloadDir().c_str(), nullptr);
    // One INI file in the download folder holds the digest of every package. Each value is the MD5
    // hex of the file, encrypted with m_strIniPassword.
    const std::wstring records = DownloadDir() + L"\\" + DigestFileName(app.m_strNamePrefix);
    for (int position : positions) {
      const COnlinefileinfo& pe = app.m_arrPe[static_cast<std::size_t>(position)];
      const std::wstring file = DownloadDir() + L"\\" + pe.fileName;
      const std::string body = "environment " + std::to_string(position);
      HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      // ASSERT_NE leaves only this helper on failure; the failure is recorded and the calling test
      // continues.
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      DWORD written = 0;
      ::WriteFile(h, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
      ::CloseHandle(h);
      ::WritePrivateProfileStringW(DigestSection(app.m_strNamePrefix).c_str(), pe.key.c_str(),
                                   EncryptText(FileMd5Hex(file.c_str()), app.m_strIniPassword).c_str(),
                                   records.c_str());
    }
  }

  // Looked up from the window each time, so it is valid only while the window exists.
  COsinfoDlg* home() { return static_cast<COsinfoDlg*>(window->Pages().home.Page()); }
  HWND Item(UINT id) { return ::GetDlgItem(home()->Hwnd(), static_cast<int>(id)); }
  std::wstring Text(UINT id) {
    wchar_t text[512] = {};
    ::GetWindowTextW(Item(id), text, 512);
    return text;
  }
  bool Enabled(UINT id) { return ::IsWindowEnabled(Item(id)) != FALSE; }
  bool Checked(UINT id) { return ::SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  // Sent, not posted, with a BN_CLICKED notification like a real button's, so the page's handler
  // has finished when Click returns.
  void Click(UINT id) { home()->Send(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id))); }

  CBrisaneApp app;
  Hardware::Gate gate;
  std::atomic<int> memoryQueries{0};
  // Declared after gate and memoryQueries, so the window, and any worker still touching them, is
  // destroyed before they are.
  std::unique_ptr<CBrisaneDlg> window;

 private:
  std::wstring root_;
};

}  // namespace

// Packages 0 and 2 are on disk and there is no catalogue, so the page takes the offline branch.
// The last package present becomes the default, mirrored into both the install index and the USB
// index.
TEST_F(HomePageTest, OfflineWithEnvironmentsZeroAndTwoOffersBothAndDefaultsToTwo) {
  PutEnvironments({0, 2});
  ASSERT_TRUE(window->Create(nullptr));
  ASSERT_TRUE(PumpUntil([&] { return home()->CollectionFinished(); }));
  EXPECT_EQ(app.m_nDownloadPlace, 3);  // no partitions: the system drive
  EXPECT_EQ(app.m_strDownloadDir, DownloadDir());
  EXPECT_FALSE(app.m_bCatalogueOk);

  EXPECT_FALSE(Enabled(COsinfoDlg::kIdOnline));
  EXPECT_TRUE(Enabled(COsinfoDlg::kIdDirect));
  EXPECT_TRUE(Enabled(COsinfoDlg::kIdPeFirst));
  // Package 1 was not put on disk, so its button stays disabled.
  EXPECT_FALSE(Enabled(COsinfoDlg::kIdPeFirst + 1));
  EXPECT_TRUE(Enabled(COsinfoDlg::kIdPeFirst + 2));
  EXPECT_TRUE(Checked(COsinfoDlg::kIdPeFirst + 2));
  EXPECT_EQ(app.m_nPeIndex, 2);
  EXPECT_EQ(app.m_nUsbPeIndex, 2);
  EXPECT_TRUE(::IsWindowVisible(Item(COsinfoDlg::kIdStatus)));
  EXPECT_NE(Text(COsinfoDlg::kIdStatus).find(L"离线"), std::wstring::npos);
  // The packages found are held open for the reinstall.
  EXPECT_EQ(app.m_arrPe[0].state, 2);
  EXPECT_EQ(app.m_arrPe[2].state, 2);
  // The package that is missing keeps state 1, the state the rules test describes as still needing
  // a download.
  EXPECT_EQ(app.m_arrPe[1].state, 1);

  // Lines whose source is missing say so; the others show the answers.
  EXPECT_NE(Text(COsinfoDlg::kIdValueFirst + 3).find(L"answer"), std::wstring::npos);
  // The 8 << 30 bytes from the memory seam, shown to one decimal place.
  EXPECT_EQ(Text(COsinfoDlg::kIdValueFirst + 5), L"8.0 GB");
  // With no disks, the disk line shows its fixed text for an unknown disk.
  EXPECT_EQ(Text(COsinfoDlg::kIdValueFirst + 7), L"未知硬盘");
  EXPECT_EQ(Text(COsinfoDlg::kIdValueFirst + 8), DownloadDir());
  // The value line already shows the whole folder, so no tooltip may repeat it.
  EXPECT_EQ(brisane::ui::test::TipOf(Item(COsinfoDlg::kIdValueFirst + 8)), L"") << "no tip repeating the folder";
  // The network line shows its fixed text for an unreachable server.
  EXPECT_EQ(Text(COsinfoDlg::kIdValueFirst + 9), L"无法连接服务器");
  EXPECT_EQ(app.m_nSysPartIndex, -1);

  // Choosing another environment is mirrored; the same choice again sends nothing.
  auto* image = static_cast<ImageDouble*>(window->Pages().image.Page());
  // The page may already have sent its start-up default to this double, so only what the clicks
  // add is counted.
  const std::size_t before = image->choices.size();
  Click(COsinfoDlg::kIdPeFirst);
  EXPECT_EQ(app.m_nPeIndex, 0);
  ASSERT_EQ(image->choices.size(), before + 1);
  EXPECT_EQ(image->choices.back(), 0);
  // Clicking the already chosen environment again must send no further choice.
  Click(COsinfoDlg::kIdPeFirst);
  EXPECT_EQ(image->choices.size(), before + 1);

  // The two ways into the reinstall.
  auto* download = static_cast<DownloadDouble*>(window->Pages().download.Page());
  // The direct way sets the direct-download flag and shows the download page. That page starts its
  // preparation on a worker, and PumpUntil keeps messages flowing for up to 5000 ms while the test
  // waits for it.
  Click(COsinfoDlg::kIdDirect);
  EXPECT_TRUE(app.m_bDirectDownload);
  EXPECT_EQ(window->ShownPage(), download);
  ASSERT_TRUE(PumpUntil([&] { return download->preparedOn != 0; }, 5000));
  EXPECT_NE(download->preparedOn.load(), ::GetCurrentThreadId());
  // The online way clears the flag again and shows the OS selection page instead.
  Click(COsinfoDlg::kIdOnline);
  EXPECT_FALSE(app.m_bDirectDownload);
  EXPECT_EQ(window->ShownPage(), window->Pages().osSelect.Page());
}

// Only package 0 is on disk. Its button is enabled, but as in the rules test's Nothing branch
// there is no default, and both ways into the reinstall stay disabled.
TEST_F(HomePageTest, OnlyEnvironmentZeroOnDiskIsOfferedButNoReinstall) {
  PutEnvironments({0});
  ASSERT_TRUE(window->Create(nullptr));
  ASSERT_TRUE(PumpUntil([&] { return home()->CollectionFinished(); }));
  EXPECT_TRUE(Enabled(COsinfoDlg::kIdPeFirst));
  EXPECT_FALSE(Enabled(COsinfoDlg::kIdPeFirst + 2));
  EXPECT_FALSE(Enabled(COsinfoDlg::kIdDirect));
  EXPECT_FALSE(Enabled(COsinfoDlg::kIdOnline));
  EXPECT_NE(Text(COsinfoDlg::kIdStatus).find(L"没有可用的安装环境"), std::wstring::npos);
}

// The user closes the program while the worker waits for the hardware: the window goes at
// once, the worker stops at its next step and nothing after it runs.
TEST_F(HomePageTest, ClosingDuringTheCollectionStopsTheWorker) {
  // The gate is closed before the window exists, so the worker's first hardware query blocks
  // inside QueryProperty.
  gate.open = false;
  std::atomic<HWND> shown{nullptr};
  // The handle is recorded the first time the window becomes visible. It is atomic because the
  // script thread reads it.
  window->OnMessage(WM_SHOWWINDOW, [&](WPARAM visible, LPARAM) {
    if (visible && !shown) shown = window->Hwnd();
    return LRESULT{0};
  });
  // The script waits up to 5 s for both the visible window and a worker inside the query. It then
  // posts the close click, lets 300 ms pass while the window closes and joins the worker, and
  // finally reopens the gate so the worker can leave the query and see the stop.
  brisane::fw::Thread script = brisane::fw::StartThread([&] {
    for (int i = 0; i < 500 && !(shown && gate.entered); ++i) ::Sleep(10);
    ::PostMessageW(shown, WM_COMMAND, MAKEWPARAM(kIdClose, BN_CLICKED), 0);
    ::Sleep(300);  // the window is closing and joins the worker, which still waits
    gate.open = true;
  });
  // Timed against the gate's own 10 s limit: staying under 8000 ms shows the close did not wait
  // for the gate to give up on its own.
  const DWORD start = ::GetTickCount();
  window->DoModal();
  EXPECT_TRUE(script.Join(10000));
  EXPECT_LT(::GetTickCount() - start, 8000u);
  EXPECT_TRUE(gate.entered);
  // The memory seam was never called, so the worker did not go on past the hardware step.
  EXPECT_EQ(memoryQueries, 0);
  EXPECT_EQ(app.m_nDownloadPlace, 1);  // untouched
  // The download folder was never created.
  EXPECT_EQ(::GetFileAttributesW(DownloadDir().c_str()), INVALID_FILE_ATTRIBUTES);
  window.reset();  // the page's destructor joins nothing more
}

// A newer version that is not forced: the notice appears on the home page, linked to the
// update address, once the collection has asked for the update check.
TEST_F(HomePageTest, UpdateNoticeIsShownLinkedToTheUpdateAddress) {
  // The latest version is newer than the running one. The notice text and the update address come
  // from app state, and the loopback address is never opened because the openAddress seam does
  // nothing.
  app.m_strVersion = L"1.0.0.0";
  app.m_strLatestVersion = L"1.2.0.0";
  app.m_strNotice = L"新版本修正了下载问题";
  app.m_strUpdateUrl = L"http://127.0.0.1:9/update";
  ASSERT_TRUE(window->Create(nullptr));
  EXPECT_FALSE(::IsWindowVisible(Item(COsinfoDlg::kIdNotice)));
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(Item(COsinfoDlg::kIdNotice)) != FALSE; }));
  EXPECT_EQ(Text(COsinfoDlg::kIdNotice), app.m_strNotice);
  // The notice control must be wrapped by a hyperlink object whose target is the update address.
  auto* link = dynamic_cast<brisane::ui::CHyperLink*>(brisane::fw::Window::FromHandle(Item(COsinfoDlg::kIdNotice)));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Target(), app.m_strUpdateUrl);
}

// The server answers, but with no catalogue this program can read: the network line and the
// status say what the server gave, not that it could not be reached.
struct CatalogueCause {
  const char* name;
  // The path is combined with the test server's address to give the single catalogue URL.
  const wchar_t* path;  // on the test server
  // An empty body means nothing is uploaded, so the server answers 404 for that path.
  std::string body;     // uploaded there first (none: nothing is)
  const wchar_t* says;
};

// Runs the same checks once for each cause below, on a fresh fixture each time.
class HomePageCatalogueCauseTest : public HomePageTest, public ::testing::WithParamInterface<CatalogueCause> {};

TEST_P(HomePageCatalogueCauseTest, TheNetworkLineSaysWhatTheServerGave) {
  const CatalogueCause& c = GetParam();
  if (!c.body.empty()) {
    ASSERT_TRUE(Upload(c.path, c.body));
  }
  // Replaces the cleared, offline URL list with one address on the loopback test server.
  app.m_arrCatalogueUrls = {Server() + c.path};
  ASSERT_TRUE(window->Create(nullptr));
  ASSERT_TRUE(PumpUntil([&] { return home()->CollectionFinished(); }));
  EXPECT_FALSE(app.m_bCatalogueOk);
  EXPECT_EQ(Text(COsinfoDlg::kIdValueFirst + 9), c.says);
  // No packages are put on disk, so the status is the network text followed by a fixed suffix
  // saying this machine has no usable environment either.
  EXPECT_EQ(Text(COsinfoDlg::kIdStatus), std::wstring(c.says) + L"，本机也没有可用的安装环境");
}

// Three causes: a path with nothing uploaded, a body that is not a catalogue, and a catalogue
// whose marker line and section name are encrypted with a password other than the program's. Each
// cause's name is the test name's suffix.
INSTANTIATE_TEST_SUITE_P(
    Causes, HomePageCatalogueCauseTest,
    ::testing::Values(CatalogueCause{"not_found", L"/home-missing.ini", "", L"服务器上没有找到系统目录（404）"},
                      CatalogueCause{"damaged", L"/home-damaged.ini", "\x1F\x8B\x08\x00 gzip, not a catalogue",
                                     L"服务器送来的系统目录已损坏，无法读取"},
                      CatalogueCause{
                          "other_password", L"/home-other-password.ini",
                          "\r\n;" + brisane::catalogue::test::Narrow(EncryptText(L"brisane-catalogue", L"another")) +
                              "\r\n[" + brisane::catalogue::test::Narrow(EncryptText(L"os_a", L"another")) + "]\r\n",
                          L"服务器上的系统目录无法解密（目录密码与本程序不符）"}),
    [](const auto& info) { return std::string(info.param.name); });

// A catalogue without an address for Win10PE: its button cannot be chosen and says why, and
// the default moves to an environment the catalogue offers.
TEST_F(HomePageTest, AnEnvironmentWithoutAnAddressCannotBeChosen) {
  // The catalogue lists one system and the environments 7pe and 8pe but no 10pe. The addresses on
  // port 9 are only listed, never fetched by this test.
  ASSERT_TRUE(Upload(L"/home-two-environments.ini",
                     ";brisane-catalogue\r\n[os_a]\r\ntitle=A\r\nkind=x64\r\ncats=mini\r\nurls=l1\r\n"
                     "url_l1=http://127.0.0.1:9/a.iso\r\n[pe_7pe]\r\nurls=l1\r\nurl_l1=http://127.0.0.1:9/7.wim\r\n"
                     "[pe_8pe]\r\nurls=l1\r\nurl_l1=http://127.0.0.1:9/8.wim\r\n"));
  app.m_arrCatalogueUrls = {Server() + L"/home-two-environments.ini"};
  ASSERT_TRUE(window->Create(nullptr));
  ASSERT_TRUE(PumpUntil([&] { return home()->CollectionFinished(); }));
  ASSERT_TRUE(app.m_bCatalogueOk);
  EXPECT_EQ(Text(COsinfoDlg::kIdValueFirst + 9), L"已连接服务器");
  EXPECT_EQ(app.m_nPeIndex, 1);  // 8 GB would take Win10PE; the catalogue has none
  EXPECT_TRUE(Checked(COsinfoDlg::kIdPeFirst + 1));
  EXPECT_TRUE(Enabled(COsinfoDlg::kIdPeFirst));
  EXPECT_TRUE(Enabled(COsinfoDlg::kIdPeFirst + 1));
  EXPECT_FALSE(Enabled(COsinfoDlg::kIdPeFirst + 2));
  // The disabled 10pe button explains in its tooltip that the catalogue gives no address and that
  // there is no local file.
  EXPECT_EQ(TipOver(Item(COsinfoDlg::kIdPeFirst + 2)),
            L"系统目录没有提供这个安装环境的下载地址，本机也没有它的文件，不能选择");
  // An environment that can be chosen has no tooltip.
  EXPECT_EQ(TipOver(Item(COsinfoDlg::kIdPeFirst)), L"");
}

// The digest record of an intact environment package is damaged. Offline the package stays
// on disk and is offered, and the status says it is unchecked; with a catalogue that names
// its digest the package is checked against that and its record written anew.
struct RecordDamage {
  const char* name;
  // Each damage gets the records file, the digest section and the package key, and uses only the
  // parts it needs.
  void (*damage)(const std::wstring& records, const std::wstring& section, const std::wstring& key);
};

// Replaces the whole content of the file with the given bytes.
void OverwriteWith(const std::wstring& path, const std::string& bytes) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(h);
}

// Returns an empty string if the file cannot be opened, and otherwise reads in 4096-byte chunks
// until ReadFile reports zero bytes.
std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(h, buffer, sizeof buffer, &read, nullptr) && read) bytes.append(buffer, read);
  ::CloseHandle(h);
  return bytes;
}

// Returns an empty string when the key is missing; at most 1023 characters are read.
std::wstring ReadRecord(const std::wstring& records, const std::wstring& section, const std::wstring& key) {
  wchar_t value[1024] = {};
  ::GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", value, 1024, records.c_str());
  return value;
}

// Three damages: the whole file replaced by noise, the file cut short, and one character of the
// encrypted value changed.
const RecordDamage kRecordDamages[] = {
    {"random_bytes",
     [](const std::wstring& records, const std::wstring&, const std::wstring&) {
       std::string noise(300, '\0');
       unsigned seed = 12345;
       // A fixed seed gives the same 300 noise bytes on every run, each taken from the upper bits
       // of the generator's next state.
       for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
       OverwriteWith(records, noise);
     }},
    {"cut_short",
     [](const std::wstring& records, const std::wstring&, const std::wstring&) {
       const std::string whole = ReadAll(records);
       // Dropping the last 20 bytes cuts into the single record that PutEnvironments wrote.
       OverwriteWith(records, whole.substr(0, whole.size() - 20));
     }},
    {"one_hex_digit_changed",
     [](const std::wstring& records, const std::wstring& section, const std::wstring& key) {
       std::wstring value = ReadRecord(records, section, key);
       // The middle character is toggled: 'A' becomes 'B' and anything else becomes 'A', so the
       // value always differs from what it was.
       value[value.size() / 2] = value[value.size() / 2] == L'A' ? L'B' : L'A';
       ::WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), records.c_str());
     }},
};

// Each damage is combined with offline and with-catalogue, giving six cases.
class HomePageDamagedRecordTest : public HomePageTest,
                                  public ::testing::WithParamInterface<std::tuple<RecordDamage, bool>> {};

TEST_P(HomePageDamagedRecordTest, TheIntactPackageStays) {
  const auto& [damage, withCatalogue] = GetParam();
  PutEnvironments({2});
  const COnlinefileinfo& pe = app.m_arrPe[2];
  const std::wstring package = DownloadDir() + L"\\" + pe.fileName;
  const std::wstring records = DownloadDir() + L"\\" + DigestFileName(app.m_strNamePrefix);
  const std::wstring section = DigestSection(app.m_strNamePrefix);
  // The package content and its digest are taken before the damage, so both can be compared
  // afterwards.
  const std::string body = ReadAll(package);
  const std::wstring digest = FileMd5Hex(package.c_str());
  damage.damage(records, section, pe.key);
  const std::string damaged = ReadAll(records);
  if (withCatalogue) {
    // The damage name is widened character by character, so each case uploads its own catalogue
    // path.
    const std::wstring path =
        std::wstring(L"/home-record-") + std::wstring(damage.name, damage.name + strlen(damage.name));
    // The catalogue names pe_10pe with an md5 equal to the intact package's digest, so the page
    // can check the package against it.
    ASSERT_TRUE(Upload(path,
                       ";brisane-catalogue\r\n[os_a]\r\ntitle=A\r\nkind=x64\r\ncats=mini\r\nurls=l1\r\n"
                       "url_l1=http://127.0.0.1:9/a.iso\r\n[pe_10pe]\r\nmd5=" +
                           brisane::catalogue::test::Narrow(digest) + "\r\n"));
    app.m_arrCatalogueUrls = {Server() + path};
  }
  ASSERT_TRUE(window->Create(nullptr));
  ASSERT_TRUE(PumpUntil([&] { return home()->CollectionFinished(); }));
  // m_bCatalogueOk is a BOOL, so it is compared with FALSE before being matched against the bool
  // parameter.
  ASSERT_EQ(app.m_bCatalogueOk != FALSE, withCatalogue);

  EXPECT_EQ(ReadAll(package), body);  // still there, untouched
  EXPECT_TRUE(Enabled(COsinfoDlg::kIdPeFirst + 2));
  EXPECT_TRUE(Enabled(COsinfoDlg::kIdDirect));
  const std::wstring status = Text(COsinfoDlg::kIdStatus);
  if (withCatalogue) {
    // Checked against the catalogue, and the record mended.
    EXPECT_EQ(status.find(L"未经校验"), std::wstring::npos);
    // The mended record decrypts to the package digest again.
    EXPECT_EQ(DecryptText(ReadRecord(records, section, pe.key), app.m_strIniPassword), digest);
  } else {
    EXPECT_EQ(status, L"无法连接服务器，可离线重装（Win10PE 未经校验）");
    // Offline, the damaged records file is left exactly as it was.
    EXPECT_EQ(ReadAll(records), damaged);  // nothing vouches for the package now
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, HomePageDamagedRecordTest,
                         ::testing::Combine(::testing::ValuesIn(kRecordDamages), ::testing::Bool()),
                         [](const auto& info) {
                           // Names such as "cut_short_offline" and "random_bytes_with_catalogue".
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_with_catalogue" : "_offline");
                         });
