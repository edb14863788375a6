// An operator's own catalogue on the simulated UEFI laptop (operator_catalogue.sh builds it
// protected, serves it and runs this with the code page of Simplified Chinese Windows): the
// catalogue is read with the INI password, its Chinese titles come out as written, the
// environment it gives no address for cannot be chosen, and an image downloads byte for byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/hub_rules.h"
#include "catalogue/os_download_dlg.h"
#include "catalogue/os_select_dlg.h"
#include "e2e/boot_files.h"
#include "e2e/driver/sim_driver.h"
#include "e2e/startup_wait.h"

namespace {

using brisane::e2e::ReadBytes;
using brisane::e2e::SimSession;
using brisane::pages::kTemplateDownload;
using brisane::pages::kTemplateOsSelect;

constexpr UINT kNetworkLine = 10131;  // the home page's value of line 9
constexpr UINT kTitleLabel = COsDownloadDlg::kIdFirstLabel;
constexpr UINT kStatusLabel = COsDownloadDlg::kIdFirstLabel + 1;

std::wstring ServedFiles() {
  const wchar_t* folder = _wgetenv(L"BRISANE_OPERATOR_FILES");
  return folder ? std::wstring(folder) + L"\\" : std::wstring();
}

TEST(OperatorCatalogue, ProtectedChineseCatalogueIsReadAndAnImageDownloads) {
  ASSERT_EQ(::GetACP(), 936u) << "the scenario runs with the users' code page";
  ASSERT_FALSE(ServedFiles().empty());
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::OpenTheSelection(sim)) << sim.Text(kNetworkLine);
  EXPECT_EQ(sim.Text(kNetworkLine), L"已连接服务器");
  sim.Screenshot(L"operator-catalogue-os-select");

  // Win7PE: not on a GPT disk; Win8PE: the catalogue has no address for it; Win10PE is chosen.
  const UINT env = COsSelectDlg::kIdFirstEnvironment;
  EXPECT_FALSE(sim.Enabled(env));
  EXPECT_FALSE(sim.Enabled(env + 1));
  EXPECT_TRUE(sim.Enabled(env + 2));
  EXPECT_TRUE(sim.Checked(env + 2));

  ASSERT_TRUE(brisane::e2e::ChooseFirstRow(sim));
  ASSERT_TRUE(brisane::e2e::WaitForTheDownloadPage(sim));

  EXPECT_TRUE(brisane::e2e::BoxSays(sim, L"确定立即安装吗", 120000)) << sim.Text(kStatusLabel);
  // The title as the description wrote it, through GBK, the protection and back.
  EXPECT_EQ(sim.Text(kTitleLabel), L"下载完成：Windows 10 专业版 64位（运营目录）");
  sim.Screenshot(L"operator-catalogue-downloaded", true);
  ASSERT_TRUE(sim.AnswerMessageBox(/*first=*/false));

  const std::wstring folder = L"D:\\BrisaneDown\\";
  for (const wchar_t* name : {L"win10_x64.iso", L"brs10pe.wim"})
    EXPECT_EQ(ReadBytes(folder + name), ReadBytes(ServedFiles() + name)) << name;
  EXPECT_TRUE(sim.Close());
}

}  // namespace
