// The catalogue road of a reinstall on the simulated UEFI laptop, against the demo catalogue
// on loopback: the home page's reinstall button, an image picked on the selection page, its
// download and its installer environment's (whose first address is dead) with pause and
// resume, up to the install-now question. What lands in the download folder is byte for byte
// what the server offers.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/hub_rules.h"
#include "catalogue/os_download_dlg.h"
#include "catalogue/os_select_dlg.h"
#include "e2e/boot_files.h"
#include "e2e/driver/sim_driver.h"
#include "e2e/startup_wait.h"
#include "resources/wide_text.h"

namespace {

using brisane::e2e::BoxSays;
using brisane::e2e::ReadBytes;
using brisane::e2e::SimSession;
using brisane::pages::kTemplateDownload;
using brisane::resources::WideToUtf8;

constexpr UINT kStatusLabel = COsDownloadDlg::kIdFirstLabel + 1;
constexpr UINT kDoneLabel = COsDownloadDlg::kIdFirstLabel + COsDownloadDlg::kDone;
constexpr UINT kTitleLabel = COsDownloadDlg::kIdFirstLabel + COsDownloadDlg::kTitle;
constexpr UINT kSpeedLabel = COsDownloadDlg::kIdFirstLabel + COsDownloadDlg::kSpeed;
constexpr UINT kTotalLabel = COsDownloadDlg::kIdFirstLabel + COsDownloadDlg::kTotal;
constexpr UINT kItemLabel = COsDownloadDlg::kIdFirstLabel + COsDownloadDlg::kItem;

bool Has(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

bool StartsWith(const std::wstring& text, const std::wstring& start) {
  return text.rfind(start, 0) == 0;
}

TEST(DownloadOnTheSimulatedMachine, PickDownloadPauseResumeAndReachInstallNow) {
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::OpenTheSelection(sim));
  sim.Screenshot(L"os-select-tab1");
  // A second category tab shows its own rows; back on the first one for the choice.
  ASSERT_TRUE(sim.Visible(COsSelectDlg::kIdFirstTab + 1));
  ASSERT_TRUE(sim.Click(COsSelectDlg::kIdFirstTab + 1));
  sim.Screenshot(L"os-select-tab2");
  ASSERT_TRUE(sim.Click(COsSelectDlg::kIdFirstTab));
  ASSERT_TRUE(brisane::e2e::ChooseFirstRow(sim));
  ASSERT_TRUE(brisane::e2e::WaitForTheDownloadPage(sim));

  // Mid-download: pause holds the count, resume goes on.
  ASSERT_TRUE(SimSession::WaitUntil(
      [&] {
        return StartsWith(sim.Text(kStatusLabel), L"正在下载") &&
               sim.Text(kDoneLabel).find(L"MB") != std::wstring::npos;
      },
      60000))
      << sim.Text(kStatusLabel);
  sim.Screenshot(L"download-page");
  ASSERT_TRUE(sim.Click(COsDownloadDlg::kIdPause));
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Text(kStatusLabel).find(L"暂停") != std::wstring::npos; }))
      << sim.Text(kStatusLabel);
  const std::wstring paused = sim.Text(kDoneLabel);
  ::Sleep(1500);
  EXPECT_EQ(sim.Text(kDoneLabel), paused);
  // Paused, the page says so: the heading, no speed; leaving is refused with what to do.
  EXPECT_TRUE(StartsWith(sim.Text(kTitleLabel), L"已暂停：")) << WideToUtf8(sim.Text(kTitleLabel));
  EXPECT_EQ(sim.Text(kSpeedLabel), L"-");
  sim.Screenshot(L"download-paused");
  ASSERT_TRUE(sim.Click(brisane::app::kNavUsb));
  std::wstring warning;
  EXPECT_TRUE(BoxSays(sim, L"下载已暂停", 30000, &warning)) << WideToUtf8(warning);
  EXPECT_FALSE(Has(warning, L"请等")) << WideToUtf8(warning);
  EXPECT_TRUE(sim.AnswerMessageBox());
  EXPECT_TRUE(SimSession::WaitUntil([&] { return sim.OtherWindows().empty(); }));
  EXPECT_EQ(sim.ShownPage(), kTemplateDownload);
  ASSERT_TRUE(sim.Click(COsDownloadDlg::kIdPause));
  EXPECT_TRUE(StartsWith(sim.Text(kTitleLabel), L"正在下载：")) << WideToUtf8(sim.Text(kTitleLabel));

  // The auto-install box is ticked: the end of the run asks whether to install now.
  EXPECT_TRUE(BoxSays(sim, L"确定立即安装吗", 120000)) << sim.Text(kStatusLabel);
  sim.Screenshot(L"download-install-now", true);
  ASSERT_TRUE(sim.AnswerMessageBox(/*first=*/false));  // not now: stay on the page
  EXPECT_TRUE(SimSession::WaitUntil([&] { return sim.OtherWindows().empty(); }));
  EXPECT_TRUE(sim.Enabled(COsDownloadDlg::kIdInstallNow));
  // The figures of the whole run: nothing runs, the sizes are of both files together.
  EXPECT_EQ(sim.Text(kSpeedLabel), L"-");
  EXPECT_EQ(sim.Text(kDoneLabel), sim.Text(kTotalLabel));
  EXPECT_TRUE(Has(sim.Text(kDoneLabel), L"MB")) << WideToUtf8(sim.Text(kDoneLabel));
  EXPECT_TRUE(Has(sim.Text(kItemLabel), L"、")) << "image and environment: " << WideToUtf8(sim.Text(kItemLabel));
  EXPECT_TRUE(StartsWith(sim.Text(kTitleLabel), L"下载完成：")) << WideToUtf8(sim.Text(kTitleLabel));
  sim.Screenshot(L"download-complete");

  // The image and one environment package are in the download folder as the server has them.
  const std::wstring served = sim.RunFolder() + L"\\demo\\files\\";
  const std::wstring folder = L"D:\\BrisaneDown\\";
  auto presentAndIntact = [&](std::initializer_list<const wchar_t*> names) {
    int present = 0;
    for (const wchar_t* name : names) {
      if (!std::filesystem::exists(folder + name)) continue;
      ++present;
      EXPECT_EQ(ReadBytes(folder + name), ReadBytes(served + name)) << name;
    }
    return present;
  };
  EXPECT_EQ(presentAndIntact({L"win10_x64.iso", L"win7_x64.iso", L"win11_x64.iso"}), 1);
  EXPECT_EQ(presentAndIntact({L"brs7pe.wim", L"brs8pe.wim", L"brs10pe.wim"}), 1);
  EXPECT_TRUE(sim.Close());
}

// A large copy of the image already in the download folder (left by an earlier run, not
// the catalogue's): while it is checked, leaving the page is refused as during a download.
TEST(DownloadOnTheSimulatedMachine, LeavingDuringTheLocalCheckIsRefused) {
  const std::wstring folder = L"D:\\BrisaneDown\\";
  std::filesystem::create_directories(folder);
  std::wstring image = L"win10_x64.iso";
  for (const wchar_t* name : {L"win10_x64.iso", L"win7_x64.iso", L"win11_x64.iso"})
    if (std::filesystem::exists(folder + name)) image = name;  // the first row's, fetched above
  {
    HANDLE big = ::CreateFileW((folder + image).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(big, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 3LL * 1024 * 1024 * 1024;  // sparse on the host
    EXPECT_TRUE(::SetFilePointerEx(big, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(big));
    ::CloseHandle(big);
  }
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::ChooseTheFirstImage(sim));
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Text(kStatusLabel).find(L"正在检查本地文件") == 0; }, 30000))
      << sim.Text(kStatusLabel);
  ASSERT_TRUE(sim.Click(brisane::app::kNavUsb));
  EXPECT_TRUE(BoxSays(sim, L"请等完成后再切换页面"));
  sim.Screenshot(L"download-leaving-refused", true);
  EXPECT_EQ(sim.ShownPage(), kTemplateDownload) << "still on the download page";
  EXPECT_TRUE(sim.AnswerMessageBox());

  // The copy was not the catalogue's: it is fetched again, and the question comes on this page.
  EXPECT_TRUE(BoxSays(sim, L"确定立即安装吗", 180000)) << sim.Text(kStatusLabel);
  EXPECT_EQ(sim.ShownPage(), kTemplateDownload);
  ASSERT_TRUE(sim.AnswerMessageBox(/*first=*/false));
  EXPECT_EQ(ReadBytes(folder + image), ReadBytes(sim.RunFolder() + L"\\demo\\files\\" + image));
  EXPECT_TRUE(sim.Close());
}

// The server's installer environment no longer matches the catalogue's digest, and the program
// is ended while the downloaded copy is checked: nothing lies under the package's name then or
// afterwards, so no later start can take the damaged copy for the catalogue's.
TEST(DownloadOnTheSimulatedMachine, EndedDuringTheCheckOfADamagedDownloadLeavesNothingUnderItsName) {
  const std::wstring folder = L"D:\\BrisaneDown\\";
  const wchar_t* const environments[] = {L"brs7pe.wim", L"brs8pe.wim", L"brs10pe.wim"};
  // The image fetched above stays; its environment is fetched again, from a server whose copy
  // is large enough (512 MiB, sparse on the host) for its check to be seen.
  for (const wchar_t* name : environments) {
    std::filesystem::remove(folder + name);
    const std::wstring served = brisane::e2e::PreparedRunFolder() + L"\\demo\\files\\" + name;
    HANDLE file = ::CreateFileW(served.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 512LL * 1024 * 1024;
    EXPECT_TRUE(::SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(file));
    ::CloseHandle(file);
  }
  auto present = [&] {
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::wstring name = entry.path().filename().wstring();
      if (name.find(L"pe.wim") != std::wstring::npos) names.push_back(name);
    }
    return names;
  };

  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::ChooseTheFirstImage(sim));
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Text(kStatusLabel).find(L"正在校验文件") == 0; }, 180000))
      << sim.Text(kStatusLabel);
  const std::vector<std::wstring> duringCheck = present();
  ASSERT_TRUE(sim.Kill());
  ASSERT_EQ(duringCheck.size(), 1u);
  EXPECT_NE(duringCheck[0].find(L".unchecked"), std::wstring::npos) << duringCheck[0];
  for (const wchar_t* name : environments) EXPECT_FALSE(std::filesystem::exists(folder + name)) << name;
}
}  // namespace
