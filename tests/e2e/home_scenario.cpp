// The home page's start-up collection on each simulated machine: the ten lines show the
// machine's facts, the download place is the one the machine implies, and the buttons the
// user can press are those of the branch the machine falls into. The offline run (no
// catalogue) finds the installer environments put into the download folder beforehand.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pages/osinfo_rules.h"
#include "e2e/driver/sim_driver.h"
#include "e2e/startup_wait.h"
#include "state/app_state.h"

namespace {

using brisane::e2e::SimSession;

constexpr UINT kOnline = 10109, kDirect = 10112, kPe0 = 10705;
constexpr UINT kNavUsb = 10105, kNavImage = 10106, kNavData = 10107;
constexpr UINT kValue = 10122;  // values of lines 0 to 9
constexpr UINT kCaption = 10141;

struct Expected {
  const wchar_t* run;  // the end of the run's name
  bool offline;
  std::vector<std::wstring> lines[10];  // pieces each line must show
  int place;
  bool online, direct;
  bool pe[3];  // environment buttons enabled
  int peChoice;
};

const Expected kRuns[] = {
    {L"offline_bios-desktop",
     true,
     {{L"Windows 7 旗舰版"},
      {L"C:", L"Harddisk0\\Partition1"},
      {L"MBR"},
      {L"H110M-K"},
      {L"i5-6500"},
      {L"8"},
      {L"GTX 750 Ti"},
      {L"WDC WD5000AAKX-08U6AA0"},
      {L"E:\\BrisaneDown"},
      {L"无法连接"}},
     2,
     false,
     true,
     {true, false, true},
     2},
    {L"uefi-laptop",
     false,
     {{L"Windows 10 专业版"},
      {L"C:", L"Harddisk0\\Partition3"},
      {L"UEFI", L"GPT"},
      {L"HP 8A3C"},
      {L"i5-1135G7"},
      {L"16"},
      {L"Iris(R) Xe"},
      {L"Samsung SSD 970 EVO Plus 500GB"},
      {L"D:\\BrisaneDown"},
      {L"已连接"}},
     1,
     true,
     true,
     {false, true, true},
     2},
    {L"bios-desktop",
     false,
     {{L"Windows 7 旗舰版"},
      {L"C:", L"Harddisk0\\Partition1"},
      {L"MBR"},
      {L"H110M-K"},
      {L"i5-6500"},
      {L"8"},
      {L"GTX 750 Ti"},
      {L"WDC WD5000AAKX-08U6AA0"},
      {L"E:\\BrisaneDown"},
      {L"已连接"}},
     2,
     true,
     true,
     {true, true, true},
     2},
    {L"small-disk",
     false,
     {{L"Windows 10 家庭中文版"},
      {L"C:", L"Harddisk0\\Partition3"},
      {L"UEFI", L"GPT"},
      {L"T100TAF"},
      {L"Z3735F"},
      {L"2"},
      {L"HD Graphics"},
      {L"eMMC HAG4a"},
      {L"C:\\BrisaneDown"},
      {L"已连接"}},
     3,
     false,
     true,
     {false, true, true},
     2},
};

const Expected* ExpectedOfRun() {
  for (const Expected& e : kRuns) {
    if (brisane::e2e::RunNameEndsWith(e.run)) return &e;
  }
  return nullptr;
}

TEST(HomeScenario, StartUpShowsTheMachineAndOffersItsBranch) {
  const Expected* expected = ExpectedOfRun();
  ASSERT_TRUE(expected) << "run folder names no known run";
  // Installer environments 0 and 2 in the download folder, as a finished download leaves them.
  if (expected->offline) ASSERT_TRUE(brisane::e2e::PutEnvironmentsOnDisk(expected->lines[8][0], {L"7pe", L"10pe"}));

  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::WaitForStartupCollection(sim));
  EXPECT_EQ(sim.ShownPage(), 130);

  const wchar_t* captions[10] = {L"当前系统:", L"系统盘符:", L"分区形式:", L"主板型号:", L"CPU型号:",
                                 L"电脑内存:", L"显卡型号:", L"硬盘型号:", L"下载目录:", L"网络状态:"};
  for (UINT line = 0; line < 10; ++line) {
    EXPECT_EQ(sim.Text(kCaption + line), captions[line]);
    const std::wstring value = sim.Text(kValue + line);
    for (const std::wstring& piece : expected->lines[line]) {
      EXPECT_NE(value.find(piece), std::wstring::npos)
          << "line " << line << ": " << std::string(value.begin(), value.end());
    }
  }
  // The system line ends with the bitness of the Windows the program runs on (the 32-bit
  // program asks the system), whatever the program's own.
  SYSTEM_INFO native{};
  ::GetNativeSystemInfo(&native);
  const bool windows64 = native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
  const std::wstring systemLine = sim.Text(kValue);
  EXPECT_TRUE(systemLine.ends_with(windows64 ? L"64位" : L"32位")) << std::string(systemLine.begin(), systemLine.end());
  EXPECT_EQ(sim.Field(brisane::sim::kFieldDownloadPlace), expected->place);
  EXPECT_EQ(sim.Field(brisane::sim::kFieldCatalogueOk), expected->offline ? 0 : 1);
  EXPECT_EQ(sim.Enabled(kOnline), expected->online);
  EXPECT_EQ(sim.Enabled(kDirect), expected->direct);
  for (UINT i = 0; i < 3; ++i) EXPECT_EQ(sim.Enabled(kPe0 + i), expected->pe[i]) << "environment " << i;
  EXPECT_TRUE(sim.Checked(kPe0 + static_cast<UINT>(expected->peChoice)));
  EXPECT_EQ(sim.Field(brisane::sim::kFieldPeIndex), expected->peChoice);
  // USB maker and system image are offered whenever a reinstall is.
  EXPECT_TRUE(sim.Enabled(kNavUsb));
  EXPECT_TRUE(sim.Enabled(kNavImage));
  if (expected->offline) {
    EXPECT_EQ(sim.Field(brisane::sim::kFieldUsbPeIndex), expected->peChoice);
  }

  std::wstring shot = L"home-";
  shot += expected->run;
  EXPECT_TRUE(sim.Screenshot(shot));

  // A choice of environment reaches the run's settings; the same choice again changes nothing.
  const UINT other = kPe0 + 1;
  if (sim.Enabled(other)) {
    ASSERT_TRUE(sim.Click(other));
    EXPECT_TRUE(SimSession::WaitUntil([&] { return sim.Field(brisane::sim::kFieldPeIndex) == 1; }, 5000));
  }
  // Straight to the download page.
  ASSERT_TRUE(sim.Click(kDirect));
  EXPECT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == 136; }, 5000));
  EXPECT_EQ(sim.Field(brisane::sim::kFieldDirectDownload), 1);
  EXPECT_TRUE(sim.Close());
  for (const auto& run : sim.ToolLog()) EXPECT_FALSE(run.restart);
}

}  // namespace
