// Two removable disks plugged in: a card (disk 1, E:), which the writing tool lists first and
// selects by itself, and the stick the user chooses (disk 2). Every road of the USB maker
// writes only the stick: after each run the card's image has the same digest as before. One
// program start per machine (the test is chosen with --gtest_filter):
// - WithLetters: schemes 3, 2 (a required step refused), 1 and 0, then the second flow on the
//   stick 一键制作 made; usb_stick_check.sh boots that stick in QEMU.
// - ChosenStickWithoutLetter: the writing tool does not list the stick, so scheme 3 stops
//   before anything is pressed; schemes 1, 2 and the second flow; then the user quits during
//   scheme 1 of 一键制作 and no tool starts after the running one.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/usb_scenario.h"
#include "util/file_digest.h"

using brisane::e2e::SimSession;
using namespace brisane::e2e::usb;

namespace {

constexpr int kStickRow = 1;  // rows in disk-number order: the card, then the stick
constexpr int kSecondFlowRun = -1;

std::wstring DigestOf(const SimSession& sim, const wchar_t* image) {
  return FileMd5Hex((sim.RunFolder() + L"\\" + image).c_str());
}

// Back on the disk view with both disks listed, the stick chosen and `scheme` ticked; then
// the button and yes. Empty once the run shows its progress, otherwise what went wrong.
std::wstring StartOnStick(const SimSession& sim, int scheme) {
  if (!SimSession::WaitUntil(
          [&] { return sim.Visible(kMakeDisk) && ListCount(sim) == 2 && sim.OtherWindows().empty(); }))
    return L"the disk view did not come back";
  if (scheme != kSecondFlowRun && !sim.Click(kScheme0 + static_cast<UINT>(scheme))) return L"no scheme radio";
  ::SendMessageW(sim.Control(kDiskList), LB_SETCURSEL, kStickRow, 0);
  return StartAndAnswer(sim, scheme == kSecondFlowRun ? kSecondFlow : kMakeDisk);
}

// StartOnStick, then the run's message (answered).
std::wstring RunOnStick(const SimSession& sim, int scheme) {
  if (const std::wstring failed = StartOnStick(sim, scheme); !failed.empty()) return failed;
  const std::wstring end = WaitForRunEnd(sim);
  sim.AnswerMessageBox();
  return end;
}

}  // namespace

TEST(UsbTwoSticksScenario, WithLetters) {
  SimSession sim;
  // The first environment as large as a real one: the partition scheme 1 makes for the
  // environments is then large enough for the second flow's boot partition.
  ASSERT_FALSE(OpenUsbPage(sim, 32, 2, kStickRow).empty());
  const std::wstring card = DigestOf(sim, L"card.img");
  ASSERT_EQ(card.size(), 32u);

  {  // Scheme 3: the writing tool, kept out of sight, writes the stick it is told by number.
    std::atomic<bool> watching{true}, seen{false}, shown{false};
    std::thread watcher([&] {
      while (watching) {
        if (HWND w = ::FindWindowW(L"BrisaneUsbWriter", nullptr)) {
          seen = true;
          if (::IsWindowVisible(w)) shown = true;
        }
        ::Sleep(10);
      }
    });
    const std::wstring stick = DigestOf(sim, L"stick.img");
    const std::wstring end = RunOnStick(sim, 3);
    watching = false;
    watcher.join();
    EXPECT_TRUE(Has(end, L"制作成功")) << WideToUtf8(end);
    EXPECT_TRUE(Has(end, L"ud.zip（下载目录中没有这个文件）")) << WideToUtf8(end);
    EXPECT_TRUE(seen) << "the writing tool's window was never there";
    EXPECT_FALSE(shown) << "the writing tool's window showed";
    EXPECT_NE(DigestOf(sim, L"stick.img"), stick) << "the stick was not written";
    EXPECT_EQ(DigestOf(sim, L"card.img"), card) << "scheme 3 wrote the card";
  }
  {  // Scheme 2 with its boot code refused: the run fails naming the step, nothing runs after it.
    sim.ScriptTool(L"bootice.exe", L"*/mbr /install*", 3, true);
    const size_t before = sim.ToolLog().size();
    const std::wstring end = RunOnStick(sim, 2);
    EXPECT_TRUE(Has(end, L"制作失败")) << WideToUtf8(end);
    EXPECT_TRUE(Has(end, L"写入主引导记录没有完成（返回代码 3）")) << WideToUtf8(end);
    EXPECT_TRUE(Has(end, L"请重新制作")) << WideToUtf8(end);
    const auto runs = RunsFrom(sim, before);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back(), std::make_pair(std::string("bootice.exe /device=2 /mbr /install /quiet"), 3))
        << RunsText(runs);
    EXPECT_EQ(DigestOf(sim, L"card.img"), card) << "scheme 2 wrote the card";
  }
  {  // Scheme 1: made, the add-on package the catalogue's server does not hold named as left out.
    const size_t before = sim.ToolLog().size();
    const std::wstring end = RunOnStick(sim, 1);
    EXPECT_TRUE(Has(end, L"U盘启动盘制作成功")) << WideToUtf8(end);
    EXPECT_TRUE(Has(end, L"以下可选内容没有放到U盘上")) << WideToUtf8(end);
    EXPECT_TRUE(Has(end, L"ud.zip（下载目录中没有这个文件）")) << WideToUtf8(end);
    for (const auto& run : RunsFrom(sim, before)) {
      EXPECT_EQ(run.first.find("ud.zip"), std::string::npos) << run.first;
      EXPECT_EQ(run.second, 0) << run.first;
    }
    EXPECT_EQ(DigestOf(sim, L"card.img"), card) << "scheme 1 wrote the card";
  }
  {  // 一键制作 (推荐模式), then 兼容模式 on the same stick: both succeed.
    const std::wstring made = RunOnStick(sim, 0);
    EXPECT_TRUE(Has(made, L"U盘启动盘制作成功")) << WideToUtf8(made);
    EXPECT_EQ(DigestOf(sim, L"card.img"), card) << "scheme 0 wrote the card";
    const size_t before = sim.ToolLog().size();
    const std::wstring second = RunOnStick(sim, kSecondFlowRun);
    EXPECT_TRUE(Has(second, L"兼容模式制作成功")) << WideToUtf8(second);
    const auto runs = RunsFrom(sim, before);
    EXPECT_FALSE(runs.empty());
    for (const auto& run : runs) EXPECT_EQ(run.first.find("/device=1"), std::string::npos) << run.first;
    EXPECT_EQ(DigestOf(sim, L"card.img"), card) << "the second flow wrote the card";
  }
  EXPECT_TRUE(sim.Close());
}

TEST(UsbTwoSticksScenario, ChosenStickWithoutLetter) {
  SimSession sim;
  ASSERT_FALSE(OpenUsbPage(sim, 0, 2, kStickRow).empty());
  const std::wstring card = DigestOf(sim, L"card.img");
  ASSERT_EQ(card.size(), 32u);

  {  // Scheme 3: the stick is not in the writing tool's list; it stops before it writes anything.
    const std::wstring stick = DigestOf(sim, L"stick.img");
    const std::wstring end = RunOnStick(sim, 3);
    EXPECT_TRUE(Has(end, L"制作失败")) << WideToUtf8(end);
    EXPECT_TRUE(Has(end, L"不在写入工具的磁盘列表中")) << WideToUtf8(end);
    EXPECT_TRUE(Has(end, L"没有写入任何磁盘")) << WideToUtf8(end);
    EXPECT_FALSE(Has(end, L"重新制作")) << WideToUtf8(end);
    EXPECT_EQ(DigestOf(sim, L"stick.img"), stick) << "the stick was written";
    EXPECT_EQ(DigestOf(sim, L"card.img"), card) << "scheme 3 wrote the card";
  }
  // The partitioning schemes and the second flow end without a letter to write to; none of
  // them touches the card.
  const struct {
    int scheme;
    const wchar_t* says;
  } runs[] = {{1, L"制作失败"}, {2, L"制作失败"}, {kSecondFlowRun, L"兼容模式制作失败"}};
  for (const auto& r : runs) {
    const std::wstring end = RunOnStick(sim, r.scheme);
    EXPECT_TRUE(Has(end, r.says)) << r.scheme << " " << WideToUtf8(end);
    EXPECT_EQ(DigestOf(sim, L"card.img"), card) << "scheme " << r.scheme << " wrote the card";
  }

  // 一键制作, quit while scheme 1 creates its boot partition (that run is held until the quit
  // is confirmed): the program waits for that run, starts no other tool, says the stick must
  // be made again and closes.
  const std::filesystem::path hold = std::filesystem::path(sim.RunFolder()) / L"hold-boot-partition";
  std::ofstream(hold) << "held";
  sim.HoldTool(L"gdisk.exe", L"*/v:EFI /END*", hold.wstring());
  const std::wstring started = StartOnStick(sim, 0);
  ASSERT_TRUE(started.empty()) << WideToUtf8(started);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return Has(sim.Text(kStatus1), L"正在创建UEFI分区"); }, 60000))
      << WideToUtf8(sim.Text(kStatus1));
  const size_t atQuit = sim.ToolLog().size();
  ::PostMessageW(sim.MainWindow(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return !BoxText(sim).empty(); })) << "no quit question";
  ASSERT_TRUE(sim.AnswerMessageBox());  // yes, quit
  ASSERT_TRUE(SimSession::WaitUntil([&] { return Has(sim.Text(kStatus2), L"正在停止"); }))
      << WideToUtf8(sim.Text(kStatus2));
  EXPECT_TRUE(sim.Running()) << "the program did not wait for the running tool";
  std::filesystem::remove(hold);  // the running tool ends
  std::wstring end;
  ASSERT_TRUE(SimSession::WaitUntil(
      [&] {
        end = BoxText(sim);
        return Has(end, L"已停止");
      },
      60000))
      << WideToUtf8(end);
  EXPECT_TRUE(Has(end, L"请重新制作")) << WideToUtf8(end);
  const auto after = RunsFrom(sim, atQuit);
  ASSERT_EQ(after.size(), 1u) << RunsText(after);
  EXPECT_EQ(after[0].first.rfind("gdisk.exe 3 /cre /pri /sz:", 0), 0u) << after[0].first;
  ASSERT_TRUE(sim.AnswerMessageBox());
  EXPECT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 20000)) << "the program did not close";
  EXPECT_EQ(sim.ToolLog().size(), atQuit + 1);
  EXPECT_EQ(DigestOf(sim, L"card.img"), card) << "the quit run wrote the card";
}
