// The USB maker page on a machine that starts Windows from a USB SSD: the list shows the
// stick, and with the fixed-disk box the two USB hard disks too; every writing action on the
// disk of the program and the system, and on the disk with another Windows, is refused with
// its reason and runs no tool. Screenshots of both views, the tools menu and the hotkey
// guide. Then the image file (button 10711): the preparation fetches the damaged environment
// from the demo catalogue again, and the image is built; usb_stick_check.sh boots it in QEMU.
#include <fstream>

#include "e2e/usb_scenario.h"

using brisane::e2e::SimSession;
using namespace brisane::e2e::usb;

namespace {

constexpr UINT kBuildImage = 10711;

// The list's rows are the disks in number order: 0 the system SSD, 1 the hard disk, 2 the stick.
void SelectRow(const SimSession& sim, int row) {
  ::SendMessageW(sim.Control(kDiskList), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

// Waits for a message box whose text holds `part`; gives every box text seen.
std::wstring WaitForBox(const SimSession& sim, const std::wstring& part, DWORD timeoutMs = 20000) {
  std::wstring seen;
  SimSession::WaitUntil(
      [&] {
        seen = BoxText(sim);
        return Has(seen, part);
      },
      timeoutMs);
  return seen;
}

void CloseMenus(const SimSession& sim) {
  HWND menu = nullptr;
  while ((menu = ::FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(menu, &pid);
    if (pid == sim.ProcessId()) ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  }
  ::Sleep(300);
}

}  // namespace

TEST(UsbMakerScenario, ListsRefusesAndBuildsTheImageFile) {
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::WaitForStartupCollection(sim));
  // Windows runs from the USB SSD: its roomy D: takes the downloads, and the home page offers
  // the whole reinstall instead of saying the other partitions are too small.
  EXPECT_EQ(sim.Field(brisane::sim::kFieldDownloadPlace), 1);
  EXPECT_EQ(sim.Text(10122 + 8), L"D:\\BrisaneDown");  // the download-folder line
  const std::wstring homeStatus = sim.Text(10119);
  EXPECT_TRUE(Has(homeStatus, L"检测完成")) << WideToUtf8(homeStatus);
  EXPECT_TRUE(sim.Enabled(10109)) << "reinstall with a chosen image";
  EXPECT_TRUE(sim.Screenshot(L"home-usb-boot"));
  ASSERT_TRUE(ShowUsbPage(sim));

  // Only the stick without the box; the two USB hard disks with it.
  ASSERT_TRUE(SimSession::WaitUntil([&] { return ListCount(sim) == 1; })) << ListCount(sim);
  EXPECT_TRUE(sim.Screenshot(L"usb-maker-disk-view"));
  ASSERT_TRUE(sim.Click(kIncludeFixed));
  ASSERT_TRUE(SimSession::WaitUntil([&] { return ListCount(sim) == 3; })) << ListCount(sim);
  // The list chooses by itself only a disk it would write: the stick, not the Windows disk
  // listed first nor the hard disk with another Windows.
  EXPECT_EQ(::SendMessageW(sim.Control(kDiskList), LB_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(sim.Screenshot(L"usb-maker-fixed-disks"));
  const size_t runsBefore = sim.ToolLog().size();

  // The disk of the program and the system: every writing action is refused with its reason,
  // the running Windows; the tools menu's panel, which does not erase, does not speak of it.
  SelectRow(sim, 0);
  for (UINT id : {kMakeDisk, kSecondFlow, kDiskTool, kMenuTool1, kMenuTool2}) {
    const bool menu = id == kMenuTool1 || id == kMenuTool2;
    if (menu) {
      ::PostMessageW(sim.Page(kUsbPage), WM_COMMAND, MAKEWPARAM(id, 0), 0);  // as the tools menu does
    } else {
      ASSERT_TRUE(sim.Click(id)) << id;
    }
    const std::wstring box = WaitForBox(sim, L"Samsung Portable SSD T7");
    EXPECT_TRUE(Has(box, menu ? L"这个磁盘上有正在运行的 Windows" : L"这个磁盘上有正在运行的 Windows，不能清除"))
        << id << " " << WideToUtf8(box);
    EXPECT_FALSE(Has(box, L"复制")) << id << " " << WideToUtf8(box);
    if (menu) {
      EXPECT_FALSE(Has(box, L"清除")) << id << " " << WideToUtf8(box);
    }
    ASSERT_TRUE(sim.AnswerMessageBox());
    ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.OtherWindows().empty(); }));
    EXPECT_TRUE(sim.Visible(kMakeDisk)) << "no run started";
  }
  // The hard disk with another Windows.
  SelectRow(sim, 1);
  for (UINT id : {kMakeDisk, kDiskTool}) {
    ASSERT_TRUE(sim.Click(id));
    const std::wstring box = WaitForBox(sim, L"WD Elements");
    EXPECT_TRUE(Has(box, L"E: 装有 Windows 系统")) << WideToUtf8(box);
    ASSERT_TRUE(sim.AnswerMessageBox());
    ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.OtherWindows().empty(); }));
  }
  EXPECT_EQ(sim.ToolLog().size(), runsBefore) << "a refused action ran a tool";

  // The tools menu open, then closed without a choice; the hotkey guide.
  ASSERT_TRUE(sim.Click(kToolsMenu));
  ::Sleep(800);
  EXPECT_TRUE(sim.Screenshot(L"usb-maker-tools-menu", true));
  CloseMenus(sim);
  ASSERT_TRUE(sim.Click(kHotkeys));
  HWND guide = nullptr;
  ASSERT_TRUE(SimSession::WaitUntil([&] {
    for (HWND w : sim.OtherWindows()) {
      RECT rc;
      ::GetWindowRect(w, &rc);
      if (rc.right - rc.left == 720 && rc.bottom - rc.top == 400) guide = w;
    }
    return guide != nullptr;
  }));
  // The guide stands centred over the program's window, inside it.
  RECT main{}, shown{};
  ::GetWindowRect(sim.MainWindow(), &main);
  ::GetWindowRect(guide, &shown);
  EXPECT_EQ(shown.left - main.left, main.right - shown.right);
  EXPECT_EQ(shown.top - main.top, main.bottom - shown.bottom);
  EXPECT_GT(shown.left, main.left);
  EXPECT_GT(shown.top, main.top);
  ::PostMessageW(::GetDlgItem(guide, 10105), BM_CLICK, 0, 0);  // the laptop tab
  ::Sleep(500);
  sim.Screenshot(L"usb-maker-hotkey-guide", true);
  ::PostMessageW(::GetDlgItem(guide, 10107), BM_CLICK, 0, 0);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.OtherWindows().empty(); }));

  // The image file: the stick's environment is damaged in the download folder; the
  // preparation fetches it again before the image is built.
  ASSERT_EQ(sim.Field(brisane::sim::kFieldDownloadPlace), 1);
  const std::filesystem::path downloads(L"D:\\BrisaneDown");
  std::filesystem::create_directories(downloads);
  {
    std::ofstream damaged(downloads / L"brs10pe.wim", std::ios::binary);
    damaged << std::string(6 * 1024 * 1024, 'x');
  }
  ASSERT_TRUE(sim.Click(kScheme0 + 3));
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Visible(kBuildImage); }));
  ASSERT_TRUE(sim.Click(kBuildImage));
  const std::wstring end = WaitForBox(sim, L"ISO", 300000);
  EXPECT_TRUE(Has(end, L"ISO文件已生成")) << WideToUtf8(end);
  sim.Screenshot(L"usb-maker-image-built", true);
  ASSERT_TRUE(sim.AnswerMessageBox());

  // The fetched environment is the catalogue's (the demo file), and the image is there; a
  // copy beside the description is what the host boots.
  const std::filesystem::path demo = std::filesystem::path(sim.RunFolder()) / L"demo" / L"files" / L"brs10pe.wim";
  auto bytes = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(downloads / L"brs10pe.wim"), bytes(demo)) << "the damaged copy was not fetched again";
  std::filesystem::path image;
  for (const auto& entry : std::filesystem::directory_iterator(downloads))
    if (entry.path().extension() == L".iso") image = entry.path();
  ASSERT_FALSE(image.empty()) << "no image file in the download folder";
  std::filesystem::copy_file(image, std::filesystem::path(sim.RunFolder()) / L"image.iso",
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<std::string> runs;
  for (const auto& run : RunsFrom(sim, runsBefore)) runs.push_back(run.first);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().rfind("isotool.exe ", 0), 0u) << runs.back();

  // The stick put back to one plain partition (the first try refused), then its file system
  // checked by the system's checker, started by its full path, which found errors and fixed
  // them (exit code 1).
  ASSERT_TRUE(sim.Click(kScheme0));
  SelectRow(sim, 2);
  sim.ScriptTool(L"gdisk.exe", L"*/restore*", 2, true);
  const size_t beforeRestore = sim.ToolLog().size();
  ASSERT_TRUE(sim.Click(kDiskTool));
  ASSERT_TRUE(SimSession::WaitUntil([&] { return Has(BoxText(sim), L"SanDisk Ultra"); })) << WideToUtf8(BoxText(sim));
  ASSERT_TRUE(sim.AnswerMessageBox());  // yes
  EXPECT_TRUE(Has(WaitForBox(sim, L"U盘已还原", 60000), L"U盘已还原"));
  ASSERT_TRUE(sim.AnswerMessageBox());
  const auto restores = RunsFrom(sim, beforeRestore);
  ASSERT_EQ(restores.size(), 2u);
  EXPECT_EQ(restores[0], std::make_pair(std::string("gdisk.exe 3 /restore /v:BRISANE /y"), 2));
  EXPECT_EQ(restores[1], std::make_pair(std::string("gdisk.exe 3 /restore /v:BRISANE /y"), 0));
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Visible(kCheckVolume) && ListCount(sim) == 3; }));
  SelectRow(sim, 2);
  const size_t beforeCheck = sim.ToolLog().size();
  sim.ScriptTool(L"chkdsk.exe", L"*", 1, true);
  ASSERT_TRUE(sim.Click(kCheckVolume));
  const std::wstring checked = WaitForBox(sim, L"检测完成", 60000);
  EXPECT_TRUE(Has(checked, L"有错误，已经全部修复")) << WideToUtf8(checked);
  EXPECT_FALSE(Has(checked, L"无法全部修复")) << WideToUtf8(checked);
  ASSERT_TRUE(sim.AnswerMessageBox());
  const std::vector<brisane::e2e::ToolRun> log = sim.ToolLog();
  ASSERT_EQ(log.size(), beforeCheck + 1);
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  EXPECT_EQ(WideToUtf8(log.back().program), WideToUtf8(std::wstring(windows) + L"\\System32\\chkdsk.exe"));
  EXPECT_EQ(log.back().exitCode, 1);
  EXPECT_EQ(WideToUtf8(log.back().arguments), "F: /f /x");
  EXPECT_TRUE(sim.Close());
}
