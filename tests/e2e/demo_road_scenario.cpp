// The demo as scripts/run starts it: the simulated UEFI laptop exactly as the run's
// preparation leaves it (its ESP store and the system's boot files come from there; this
// scenario adds nothing), from 立即重装系统 on the home page to the restart a real machine
// would now make. The window says so before the program ends.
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
#include "reinstall/reboot_dlg.h"
#include "resources/wide_text.h"

namespace {

using brisane::e2e::BoxSays;
using brisane::e2e::Element;
using brisane::e2e::SimSession;
using brisane::e2e::StoreAt;
using brisane::resources::WideToUtf8;

const std::string kLoader = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a61}";

TEST(DemoRoad, FromReinstallToTheRecordedRestart) {
  const std::wstring store = brisane::e2e::PreparedRunFolder() + L"\\ESP\\EFI\\Microsoft\\Boot\\BCD";
  ASSERT_TRUE(std::filesystem::exists(store)) << "the preparation gave the machine its boot store";
  ASSERT_TRUE(std::filesystem::exists(L"C:\\windows\\Boot\\DVD\\EFI\\boot.sdi"));
  const std::string before = brisane::e2e::ReadBytes(store);

  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::OpenTheSelection(sim));
  // The first category, as the user sees it on arrival.
  ASSERT_TRUE(sim.Click(COsSelectDlg::kIdFirstTab + 1));
  ASSERT_TRUE(sim.Click(COsSelectDlg::kIdFirstTab));
  const ::testing::AssertionResult chosen = brisane::e2e::ChooseFirstRow(sim);
  if (!chosen) sim.Screenshot(L"demo-road-no-rows", true);
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(brisane::e2e::WaitForTheDownloadPage(sim));
  std::wstring seen;
  const bool asked = BoxSays(sim, L"确定立即安装吗", 180000, &seen);
  if (!asked) sim.Screenshot(L"demo-road-no-question", true);
  ASSERT_TRUE(asked) << WideToUtf8(seen) << " / " << WideToUtf8(sim.Text(COsDownloadDlg::kIdFirstLabel + 1));
  ASSERT_TRUE(sim.AnswerMessageBox(true));

  // The reboot page works with its busy animation, then the window says what a real machine does.
  if (SimSession::WaitUntil([&] { return sim.ShownPage() == brisane::pages::kTemplateReboot; }, 20000) &&
      sim.Text(CRebootDlg::kIdStatus).find(L"正在") != std::wstring::npos) {
    sim.Screenshot(L"reboot-busy-animation");
  }
  ASSERT_TRUE(BoxSays(sim, L"真实的电脑此时会重启", 120000, &seen)) << WideToUtf8(seen);
  sim.Screenshot(L"demo-restart-notice", true);
  EXPECT_NE(seen.find(L"安装环境"), std::wstring::npos);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 60000)) << "the demo ends by itself";

  const auto log = sim.ToolLog();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log.back().restart) << "the restart is recorded last";
  // The program's own log holds every tool run with its exit code, and the restart.
  EXPECT_EQ(brisane::e2e::RunsMissingFromActionLog(sim, L"D:\\BrisaneDown\\brisane.log"), std::vector<std::wstring>{});
  std::string error;
  const bcdsim::BcdStore edited = StoreAt(store, &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_NE(brisane::e2e::ReadBytes(store), before);
  EXPECT_EQ(Element(edited, "{bootmgr}", "bootsequence"), kLoader) << "the environment starts next";
  EXPECT_EQ(Element(edited, kLoader, "device").rfind("ramdisk=[D:]\\BrisaneDown\\brs", 0), 0u)
      << Element(edited, kLoader, "device");
  EXPECT_EQ(Element(edited, "{bootmgr}", "default"), brisane::e2e::kEspWindowsEntry);
  EXPECT_TRUE(std::filesystem::exists(L"C:\\brisane_reinstall.tag"));
  EXPECT_TRUE(std::filesystem::exists(L"D:\\BrisaneDown\\brisane_task.ini"));
}

}  // namespace
