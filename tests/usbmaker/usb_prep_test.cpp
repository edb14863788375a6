// The USB maker's preparation with the real download engine against the loopback test
// server: a missing package is fetched, a damaged one is thrown away and fetched again,
// and the flow starts once both are in place.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../catalogue/loopback_server.h"
#include "../inventory/fake_storage.h"
#include "app/brisane_app.h"
#include "catalogue/down_wrapper.h"
#include "catalogue/item_files.h"
#include "ui/picture.h"
#include "usbmaker/usb_maker.h"
#include "util/file_digest.h"
#include "util/md5.h"

#include "usb_page_fixture.h"

namespace {

constexpr std::uint64_t kSize = 6 * 1024 * 1024;

// Digest of the test server's synthetic file /gen/<size>/<seed>.
std::wstring GenDigest(std::uint64_t size, std::uint64_t seed) {
  std::string data(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) {
    const std::uint64_t j = i % 1048573;
    data[i] = static_cast<char>((31 * j * j + 7 * j + seed) % 251);
  }
  return Md5HexUpper(brisane::util::Md5::Digest(data));
}

COnlinefileinfo Package(CBrisaneApp& app, const std::wstring& name, std::uint64_t seed) {
  COnlinefileinfo item;
  item.key = name;
  item.title = name;
  item.fileName = name + L".wim";
  item.checkMode = 2;
  item.expectedDigest = GenDigest(kSize, seed);
  item.linkIndex = static_cast<int>(app.m_arrLinks.size());
  item.linkCount = 1;
  app.m_arrLinks.push_back(
      {0, brisane::catalogue::test::Server() + L"/gen/" + std::to_wstring(kSize) + L"/" + std::to_wstring(seed)});
  return item;
}

}  // namespace

TEST(UsbMakerPreparation, FetchesTheMissingAndTheDamagedPackageThenStartsTheFlow) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(brisane::ui::EnsureGdiplus());
  CBrisaneApp app;
  app.m_pStorage = Machine();
  app.m_strAppPath = L"C:\\Users\\me\\brisane.exe";
  app.m_strSysDrive = L"C:";
  app.m_strWinDir = L"C:\\Windows";
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  app.m_strDownloadDir = std::wstring(temp) + L"brisane-usbmaker-prep";
  fs::remove_all(fs::path(app.m_strDownloadDir));
  fs::create_directories(fs::path(app.m_strDownloadDir));
  brisane::catalogue::SetUpFileStore(app.m_strDownloadDir, L"key", L"digests.ini", L"digests");
  ASSERT_EQ(
      brisane::catalogue::EnsureDownloadEngine(app.m_pDownWrapper, brisane::catalogue::test::ExeDir() + L"\\" +
                                                                       brisane::catalogue::DownloadEngineFileName()),
      1);
  app.m_arrPe.push_back(Package(app, L"pe-missing", 41));
  app.m_arrPe.push_back(Package(app, L"pe-damaged", 42));
  app.m_nUsbPeIndex = 1;
  {  // a damaged copy of the USB package waits in the download folder
    std::ofstream damaged(fs::path(app.m_strDownloadDir + L"\\pe-damaged.wim"), std::ios::binary);
    damaged << std::string(kSize, 'x');
  }

  std::vector<std::string> log;
  HWND host = ::CreateWindowExW(0, L"STATIC", L"prep", WS_POPUP | WS_VISIBLE, 0, 0, 700, 460, nullptr, nullptr, nullptr,
                                nullptr);
  {
    CUsbMaker page(app);
    page.SetFlows(std::make_unique<Recorder>(&log));
    std::vector<std::wstring> asked;
    page.SetAsk([&](UINT, const std::wstring& text) {
      asked.push_back(text);
      return IDYES;
    });
    ASSERT_TRUE(page.Create(host));
    page.RefreshDiskList();
    ::SendMessageW(page.Hwnd(), WM_COMMAND, MAKEWPARAM(kIdMakeDisk, BN_CLICKED), 0);
    ASSERT_TRUE(PumpUntil([&] { return !log.empty() && page.view == kDiskView; }, 120000));
    EXPECT_EQ(log, (std::vector<std::string>{"RunMakeDisk"}));
    EXPECT_EQ(asked.size(), 1u);  // the erase question only: no failure message
    ASSERT_EQ(page.QueuedEntries().size(), 2u);
    for (const COnlinefileinfo& pe : app.m_arrPe) {
      EXPECT_EQ(FileMd5Hex((app.m_strDownloadDir + L"\\" + pe.fileName).c_str()), pe.expectedDigest) << pe.key.size();
      EXPECT_EQ(pe.state, 3);
    }
    page.Workers().Shutdown();
    ::DestroyWindow(page.Hwnd());
  }
  ::DestroyWindow(host);
  for (COnlinefileinfo& pe : app.m_arrPe)
    if (pe.fileHandle != kNoFileHandle && pe.fileHandle) ::CloseHandle(pe.fileHandle);
  if (app.m_pDownWrapper && app.m_pDownWrapper->UnInit) app.m_pDownWrapper->UnInit();
  fs::remove_all(fs::path(app.m_strDownloadDir));
}
