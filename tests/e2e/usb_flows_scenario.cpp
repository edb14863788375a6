// Boot sticks made on the simulated machine's USB stick (a raw image) with the demo
// catalogue's environment, from the make-disk button to the success message; the tool log
// shows the run order. usb_stick_check.sh then writes the partition folders into the image,
// checks it with the toolkit and boots it in QEMU. One stick per run: the test to run is
// chosen with --gtest_filter.
#include "e2e/usb_scenario.h"

#include <fstream>

using brisane::e2e::SimSession;
using namespace brisane::e2e::usb;

namespace {

// Each run's line starts with the expected text; every run ends with 0 but the checks made
// before the stick is complete.
void ExpectRuns(const std::vector<std::pair<std::string, int>>& runs, const std::vector<std::string>& starts) {
  ASSERT_EQ(runs.size(), starts.size()) << RunsText(runs);
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(runs[i].first.rfind(starts[i], 0), 0u) << i << ": " << runs[i].first;
    if (runs[i].first.find(" /check") == std::string::npos) {
      EXPECT_EQ(runs[i].second, 0) << runs[i].first;
    }
  }
}

}  // namespace

TEST(UsbFlowsScenario, Scheme1) {
  SimSession sim;
  ASSERT_FALSE(OpenUsbPage(sim, 32).empty());
  ASSERT_TRUE(sim.Click(kScheme0 + 1));
  const size_t before = sim.ToolLog().size();
  const std::wstring end = RunAndAnswer(sim, kMakeDisk, L"usb-flows-progress-copy", [](const std::wstring& status) {
    return status.rfind(L"正在复制 ", 0) == 0 && status.find(L'%') != std::wstring::npos;
  });
  sim.Screenshot(L"usb-flows-success", true);
  EXPECT_NE(end.find(L"制作成功"), std::wstring::npos) << WideToUtf8(end);
  // The add-on package the demo server does not hold is named, and no tool is run on it.
  EXPECT_NE(end.find(L"ud.zip（下载目录中没有这个文件）"), std::wstring::npos) << WideToUtf8(end);
  ASSERT_TRUE(sim.AnswerMessageBox());
  // Wipe, boot partition, environment and data partitions, boot code, the environment's
  // boot sector and files, the packed packages.
  ExpectRuns(
      RunsFrom(sim, before),
      {"imgtool.exe /info /gdisk=3", "gdisk.exe 3 /del /all /y",
       "gdisk.exe 3 /cre /pri /sz:", "gdisk.exe 3 /cre /pri /sz:", "gdisk.exe 3 /cre /pri /sz:0", "gdisk.exe 3 /list",
       "bootice.exe /device=2 /mbr /install", "bootice.exe /device=2 /partitions /activate", "imgtool.exe /bootsect",
       "imgtool.exe /info /disk=2 /label=BRSPE", "imgtool.exe /disk=2 /part=1 /name=", "packtool.exe /pack",
       "imgtool.exe /disk=2 /part=2", "packtool.exe /pack", "imgtool.exe /disk=2 /part=2", "imgtool.exe /info"});
  EXPECT_TRUE(sim.Close());
}

// Scheme 0: the first scheme's delete is refused twice, so the second scheme makes the stick.
TEST(UsbFlowsScenario, Scheme0FallsThroughToScheme2) {
  SimSession sim;
  ASSERT_FALSE(OpenUsbPage(sim).empty());
  ASSERT_TRUE(sim.Checked(kScheme0));
  sim.ScriptTool(L"gdisk.exe", L"*/del /all*", 5, true);
  sim.ScriptTool(L"gdisk.exe", L"*/del /all*", 5, true);
  const size_t before = sim.ToolLog().size();
  const std::wstring end = RunAndAnswer(sim, kMakeDisk, nullptr, [](const std::wstring&) { return true; });
  EXPECT_NE(end.find(L"制作成功"), std::wstring::npos) << WideToUtf8(end);
  ASSERT_TRUE(sim.AnswerMessageBox());
  const auto runs = RunsFrom(sim, before);
  ASSERT_GE(runs.size(), 5u);
  // Scheme 1: its look at the disk and the two refused deletes; then scheme 2 from the start.
  EXPECT_EQ(runs[0].first, "imgtool.exe /info /gdisk=3");
  EXPECT_EQ(runs[1], std::make_pair(std::string("gdisk.exe 3 /del /all /y"), 5));
  EXPECT_EQ(runs[2], std::make_pair(std::string("gdisk.exe 3 /del /all /y"), 5));
  std::vector<std::pair<std::string, int>> second(runs.begin() + 3, runs.end());
  ExpectRuns(second, {"imgtool.exe /info /gdisk=3", "gdisk.exe 3 /del /all /y",
                      "gdisk.exe 3 /cre /pri /sz:", "imgtool.exe /apply", "imgtool.exe /bootsect", "gdisk.exe 3 /list",
                      "bootice.exe /device=2 /mbr /install", "bootice.exe /device=2 /partitions /activate",
                      "bootice.exe /device=2 /check", "imgtool.exe /info"});
  EXPECT_TRUE(sim.Close());
}

// The second flow on the stick as it is (three FAT partitions): partition 2 becomes the boot
// partition behind our boot code, the table stays.
TEST(UsbFlowsScenario, SecondFlow) {
  SimSession sim;
  ASSERT_FALSE(OpenUsbPage(sim).empty());
  const size_t before = sim.ToolLog().size();
  const std::wstring end = RunAndAnswer(sim, kSecondFlow, nullptr, [](const std::wstring&) { return true; });
  EXPECT_NE(end.find(L"兼容模式制作成功"), std::wstring::npos) << WideToUtf8(end);
  ASSERT_TRUE(sim.AnswerMessageBox());
  ExpectRuns(RunsFrom(sim, before),
             {"bootice.exe /device=2 /check", "gdisk.exe 3 /list", "bootice.exe /device=2 /check", "imgtool.exe /apply",
              "imgtool.exe /bootsect", "bootice.exe /device=2 /mbr /install",
              "bootice.exe /device=2:2 /partitions /activate", "imgtool.exe /info"});
  EXPECT_TRUE(sim.Close());
}

// Scheme 3: the image file is built first (it is missing), then the windowed writing tool is
// steered onto the stick with its boot-disk method; the tools menu's boot test then reports
// that the stick would start.
TEST(UsbFlowsScenario, Scheme3) {
  SimSession sim;
  ASSERT_FALSE(OpenUsbPage(sim).empty());
  ASSERT_TRUE(sim.Click(kScheme0 + 3));
  const size_t before = sim.ToolLog().size();
  const std::wstring end = RunAndAnswer(sim, kMakeDisk, nullptr, [](const std::wstring&) { return true; });
  EXPECT_NE(end.find(L"制作成功"), std::wstring::npos) << WideToUtf8(end);
  ASSERT_TRUE(sim.AnswerMessageBox());
  ExpectRuns(RunsFrom(sim, before),
             {"imgtool.exe /info /disk=2", "imgtool.exe /apply \"", "isotool.exe", "imgtool.exe /info"});

  // The tools menu's boot test on the stick just made: the disk panel, under the menu entry's
  // title, reads the stick through bootice and says it would start.
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Visible(kMakeDisk) && ListCount(sim) == 1; }));
  ::SendMessageW(sim.Control(kDiskList), LB_SETCURSEL, 0, 0);
  ::PostMessageW(sim.Page(kUsbPage), WM_COMMAND, MAKEWPARAM(kMenuTool2, 0), 0);  // as the tools menu does
  HWND panel = nullptr;
  ASSERT_TRUE(SimSession::WaitUntil(
      [&] { return (panel = ::FindWindowW(L"BrisaneDiskPanel", L"U盘启动模拟测试")) != nullptr; }, 60000))
      << WideToUtf8(BoxText(sim));
  std::wstring report;
  ASSERT_TRUE(SimSession::WaitUntil(
      [&] {
        wchar_t text[4096] = {};
        ::SendMessageW(::GetDlgItem(panel, 101), WM_GETTEXT, 4096,
                       reinterpret_cast<LPARAM>(text));  // another process's control
        report = text;
        return report.find(L"结论：") != std::wstring::npos;
      },
      60000));
  EXPECT_EQ(report.rfind(L"结论：这个U盘可以启动", 0), 0u) << WideToUtf8(report);
  EXPECT_NE(report.find(L"活动分区"), std::wstring::npos) << WideToUtf8(report);
  ::Sleep(300);
  sim.Screenshot(L"usb-tools-boot-test", true);
  ::PostMessageW(panel, WM_CLOSE, 0, 0);
  EXPECT_TRUE(SimSession::WaitUntil([&] { return !::IsWindow(panel); }, 10000));
  EXPECT_TRUE(sim.Close());
}

// The stick pulled out in the middle of a run, between two tool runs (its image gone while the
// run waits before writing the first package to the data partition): the run fails at that
// step, names it and says the stick must be made again; nothing claims success.
TEST(UsbFlowsScenario, StickPulledMidFlow) {
  SimSession sim;
  ASSERT_FALSE(OpenUsbPage(sim).empty());
  ASSERT_TRUE(sim.Click(kScheme0 + 1));
  const std::filesystem::path hold = std::filesystem::path(sim.RunFolder()) / L"pull-the-stick";
  std::ofstream(hold).put('x');
  sim.HoldTool(L"imgtool.exe", L"/disk=2 /part=2*", hold.wstring());
  const size_t before = sim.ToolLog().size();
  ASSERT_EQ(StartAndAnswer(sim, kMakeDisk), L"");
  // The environment is on the stick and the first package packed: the next run is held.
  ASSERT_TRUE(SimSession::WaitUntil(
      [&] {
        const auto runs = RunsFrom(sim, before);
        return !runs.empty() && runs.back().first.rfind("packtool.exe /pack", 0) == 0;
      },
      300000))
      << RunsText(RunsFrom(sim, before));
  std::filesystem::remove(std::filesystem::path(sim.RunFolder()) / L"stick.img");
  std::filesystem::remove(hold);
  const std::wstring end = WaitForRunEnd(sim);
  sim.Screenshot(L"usb-stick-pulled", true);
  EXPECT_EQ(end.find(L"成功"), std::wstring::npos) << WideToUtf8(end);
  EXPECT_NE(end.find(L"写入安装环境时读不到U盘"), std::wstring::npos) << WideToUtf8(end);
  EXPECT_NE(end.find(L"请重新制作"), std::wstring::npos) << WideToUtf8(end);
  ASSERT_TRUE(sim.AnswerMessageBox());
  const auto runs = RunsFrom(sim, before);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().first.rfind("imgtool.exe /disk=2 /part=2", 0), 0u) << "nothing ran after the failed step\n"
                                                                           << RunsText(runs);
  EXPECT_TRUE(sim.Close());
}
