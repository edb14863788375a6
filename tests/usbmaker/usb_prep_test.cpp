// The USB maker's preparation with the real download engine against the loopback test
// server: a missing package is fetched, a damaged one is thrown away and fetched again,
// and the flow starts once both are in place.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/down_wrapper.h"
#include "catalogue/item_files.h"
#include "state/app_state.h"
#include "support/disk_full_text.h"
#include "support/fake_storage.h"
#include "support/loopback_server.h"
#include "support/test_paths.h"
#include "ui/picture.h"
#include "usbmaker/usb_maker.h"
#include "util/file_digest.h"

#include "usb_page_fixture.h"

namespace {

constexpr std::uint64_t kSize = 6 * 1024 * 1024;

using brisane::catalogue::test::GenDigest;

COnlinefileinfo Package(CBrisaneApp& app, const std::wstring& name, std::uint64_t seed, std::uint64_t size = kSize) {
  COnlinefileinfo item;
  item.key = name;
  item.title = L"启动环境 " + name;
  item.fileName = name + L".wim";
  item.checkMode = 2;
  item.expectedDigest = size == kSize ? GenDigest(kSize, seed) : L"";
  item.linkIndex = static_cast<int>(app.m_arrLinks.size());
  item.linkCount = 1;
  app.m_arrLinks.push_back({0, brisane::catalogue::test::GenUrl(size, seed)});
  return item;
}

namespace fs = std::filesystem;

// The page on the desktop machine, with the real download engine and a fresh download folder.
class UsbMakerPreparation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(brisane::ui::EnsureGdiplus());
    SetUpDesktopApp(app, L"usbmaker-prep");
    ASSERT_EQ(
        brisane::catalogue::EnsureDownloadEngine(app.m_pDownWrapper, brisane::catalogue::test::ExeDir() + L"\\" +
                                                                         brisane::catalogue::DownloadEngineFileName()),
        1);
    host = ::CreateWindowExW(0, L"STATIC", L"prep", WS_POPUP | WS_VISIBLE, 0, 0, 700, 460, nullptr, nullptr, nullptr,
                             nullptr);
  }
  void TearDown() override {
    ::DestroyWindow(host);
    for (COnlinefileinfo& pe : app.m_arrPe)
      if (pe.fileHandle != kNoFileHandle && pe.fileHandle) ::CloseHandle(pe.fileHandle);
    if (app.m_pDownWrapper && app.m_pDownWrapper->UnInit) app.m_pDownWrapper->UnInit();
    fs::remove_all(fs::path(app.m_strDownloadDir));
  }
  // Makes a disk with the recorded flows, answering every question with yes; the texts
  // asked go to `asked`. Returns once the page is back at its disk list.
  template <typename Check>
  void MakeDisk(Check check) {
    CUsbMaker page(app);
    page.SetFlows(std::make_unique<Recorder>(&log));
    page.SetAsk([&](UINT, const std::wstring& text) {
      asked.push_back(text);
      return IDYES;
    });
    ASSERT_TRUE(page.Create(host));
    page.RefreshDiskList();
    ::SendMessageW(page.Hwnd(), WM_COMMAND, MAKEWPARAM(kIdMakeDisk, BN_CLICKED), 0);
    check(page);
    page.Workers().Shutdown();
    ::DestroyWindow(page.Hwnd());
  }

  CBrisaneApp app;
  HWND host = nullptr;
  std::vector<std::string> log;
  std::vector<std::wstring> asked;
};

}  // namespace

TEST_F(UsbMakerPreparation, FetchesTheMissingAndTheDamagedPackageThenStartsTheFlow) {
  app.m_arrPe.push_back(Package(app, L"pe-missing", 41));
  app.m_arrPe.push_back(Package(app, L"pe-damaged", 42));
  app.m_nUsbPeIndex = 1;
  {  // a damaged copy of the USB package waits in the download folder
    std::ofstream damaged(fs::path(app.m_strDownloadDir + L"\\pe-damaged.wim"), std::ios::binary);
    damaged << std::string(kSize, 'x');
  }
  MakeDisk([&](CUsbMaker& page) {
    ASSERT_TRUE(PumpUntil([&] { return !log.empty() && page.view == kDiskView; }, 120000));
    EXPECT_EQ(log, (std::vector<std::string>{"RunMakeDisk"}));
    EXPECT_EQ(asked.size(), 1u);  // the erase question only: no failure message
    ASSERT_EQ(page.QueuedEntries().size(), 2u);
    for (const COnlinefileinfo& pe : app.m_arrPe) {
      EXPECT_EQ(FileMd5Hex((app.m_strDownloadDir + L"\\" + pe.fileName).c_str()), pe.expectedDigest) << pe.key.size();
      EXPECT_EQ(pe.state, 3);
    }
  });
}

// A package larger than the download folder's free space ends the preparation with the
// download pages' own words: the package by its title, the space it needs and the space left.
// Nothing is written to the stick.
TEST_F(UsbMakerPreparation, APackageTooLargeForTheDiskSaysHowMuchSpaceItNeeds) {
  app.m_arrPe.push_back(Package(app, L"pe-small", 41));
  app.m_arrPe.push_back(Package(app, L"pe-huge", 43, brisane::catalogue::test::kTooLargeForAnyDisk));
  app.m_nUsbPeIndex = 1;
  MakeDisk([&](CUsbMaker& page) {
    ASSERT_TRUE(PumpUntil([&] { return asked.size() >= 2 && page.view == kDiskView; }, 120000));
    EXPECT_TRUE(log.empty()) << "no flow ran";
    EXPECT_TRUE(brisane::catalogue::test::SaysTheDiskIsFull(asked.back(), L"启动环境 pe-huge", app.m_strDownloadDir))
        << asked.back();
  });
}
