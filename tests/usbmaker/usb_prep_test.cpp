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
#include "util/file_digest.h"
#include "util/md5.h"
#include "ui/picture.h"
#include "usbmaker/usb_maker.h"

using namespace brisane::inventory;
using namespace brisane::inventory::testing;
using namespace brisane::usbmaker;

namespace {

void PumpFor(DWORD ms) {
  const DWORD end = ::GetTickCount() + ms;
  do {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(10);
  } while (static_cast<LONG>(end - ::GetTickCount()) > 0);
}

template <typename Done>
bool PumpUntil(Done done, DWORD ms = 5000) {
  const DWORD end = ::GetTickCount() + ms;
  while (!done()) {
    if (static_cast<LONG>(end - ::GetTickCount()) <= 0) return false;
    PumpFor(20);
  }
  return true;
}

FakeDevice Disk(std::uint32_t number, std::int32_t bus, bool removable, const char* vendor, const char* product,
                std::uint64_t bytes) {
  FakeDevice d;
  d.descriptor = DescriptorBytes(bus, removable, vendor, product);
  d.media = MediaOfSize(bytes);
  d.number = StorageDeviceNumber{7, number, 0};
  return d;
}

const wchar_t* const kStick = L"\\\\?\\usbstor#stick";
const wchar_t* const kUsbHdd = L"\\\\?\\usbstor#hdd";

// Windows on a SATA disk (C:), a USB stick (E:) and a USB hard disk (F:, G:).
std::unique_ptr<FakeStorage> Machine() {
  auto s = std::make_unique<FakeStorage>();
  s->AddDisk(L"\\\\?\\ide#sata", Disk(0, 11, false, "Samsung", " SSD", 500 * kGiB));
  s->AddDisk(kStick, Disk(1, kBusTypeUsb, true, "SanDisk", " Ultra", 16 * kGiB));
  s->AddDisk(kUsbHdd, Disk(2, kBusTypeUsb, false, "WD", " Elements", 1000 * kGiB));
  s->AddLetter(L"C:", 0, 2);
  s->AddLetter(L"E:", 1, 1, FakeVolume{kDriveRemovable});
  s->AddLetter(L"F:", 2, 1);
  s->AddLetter(L"G:", 2, 2);
  return s;
}

// The flows, recorded: each ends its run at once.
struct Recorder : UsbFlows {
  std::vector<std::string>* log;
  explicit Recorder(std::vector<std::string>* l) : log(l) {}
  void RunMakeDisk(CUsbMaker& p) override { End(p, "RunMakeDisk"); }
  void ToggleLocalBootEntry(CUsbMaker& p) override { End(p, "ToggleLocalBootEntry"); }
  void MakeImageFile(CUsbMaker& p) override { End(p, "MakeImageFile"); }
  void RunDiskTool(CUsbMaker& p) override { End(p, "RunDiskTool"); }
  void CheckVolumeFileSystem(CUsbMaker& p) override { End(p, "CheckVolumeFileSystem"); }
  void RunWindowedTool(CUsbMaker& p, bool variant) override {
    log->push_back(variant ? "RunWindowedTool 2" : "RunWindowedTool 1");
    p.FinishTool(L"", 0);
  }
  void End(CUsbMaker& p, const char* name) {
    log->push_back(name);
    std::wstring reason;
    if (!p.CheckSelectedDisk(&reason)) log->push_back("refused before writing");
    p.FinishRun(L"", 0, false);
  }
};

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
  ASSERT_EQ(brisane::catalogue::EnsureDownloadEngine(
                app.m_pDownWrapper,
                brisane::catalogue::test::ExeDir() + L"\\" + brisane::catalogue::DownloadEngineFileName()),
            1);
  app.m_arrPe.push_back(Package(app, L"pe-missing", 41));
  app.m_arrPe.push_back(Package(app, L"pe-damaged", 42));
  app.m_nUsbPeIndex = 1;
  {  // a damaged copy of the USB package waits in the download folder
    std::ofstream damaged(fs::path(app.m_strDownloadDir + L"\\pe-damaged.wim"), std::ios::binary);
    damaged << std::string(kSize, 'x');
  }

  std::vector<std::string> log;
  HWND host = ::CreateWindowExW(0, L"STATIC", L"prep", WS_POPUP | WS_VISIBLE, 0, 0, 700, 460, nullptr, nullptr,
                                nullptr, nullptr);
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
