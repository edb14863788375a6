// The UEFI laptop with BitLocker on (encrypted-laptop): C: and the data volumes D: and E:
// are encrypted with protection on. The home page says the system drive is encrypted; the
// download folder is D: all the same (no other volume has room), and every restart into
// the installer environment needs D:'s protection suspended, which is asked first.
//   Reinstall: the install-now question names the encryption; the suspension question names
//   D: and E: (the new system has none of the old one's keys for E:); a "no" stops before
//   anything is done; with a yes, D: and E: are suspended right before the boot is
//   redirected, and turned on again when the redirection is refused; once the refusal is
//   lifted, 重试 suspends them again and restarts.
//   Image backup: refused without the yes (the environment cannot read the locked system
//   partition); with it, C: (for one restart) and D: are suspended before the redirection,
//   taken back when the restart is declined, and left to the restart on the second try.
// Every BitLocker run goes to the system's tool by its full path.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/hub_rules.h"
#include "app/main_window.h"
#include "app/pages/osinfo_dlg.h"
#include "backup/ghost_dlg.h"
#include "e2e/boot_files.h"
#include "e2e/driver/sim_driver.h"
#include "e2e/startup_wait.h"
#include "reinstall/reboot_dlg.h"
#include "resources/wide_text.h"

namespace {

using brisane::e2e::SimSession;
using brisane::e2e::ToolRun;
using brisane::resources::WideToUtf8;

const std::wstring kManageBde = L"C:\\windows\\System32\\manage-bde.exe";
const std::wstring kDownloads = L"D:\\BrisaneDown";

std::wstring StorePath() {
  return brisane::e2e::PreparedRunFolder() + L"\\ESP\\EFI\\Microsoft\\Boot\\BCD";
}

// The machine's boot files and the ESP's store as Windows 10 left them; put back afterwards.
class LaptopBootFiles {
 public:
  LaptopBootFiles() : files_(false) {
    std::error_code ignored;
    std::filesystem::remove_all(brisane::e2e::PreparedRunFolder() + L"\\ESP\\EFI", ignored);
    brisane::e2e::WriteBytes(StorePath(), brisane::e2e::EspStoreOfWindows10());
    const std::wstring task = kDownloads + L"\\brisane_task.ini";
    ::SetFileAttributesW(task.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove(task, ignored);
    ::DeleteFileW((std::wstring(L"C:") + ImageMarkerName()).c_str());
  }
  ~LaptopBootFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(brisane::e2e::PreparedRunFolder() + L"\\ESP\\EFI", ignored);
  }

 private:
  brisane::e2e::BootFiles files_;
};

std::vector<ToolRun> RunsSince(const SimSession& sim, std::size_t mark) {
  std::vector<ToolRun> log = sim.ToolLog();
  log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(mark, log.size())));
  return log;
}

// The runs in the order they ended, one a line: "manage-bde <arguments>", "bcdedit" for a
// boot-store run (their number is another test's matter) and "restart"; consecutive
// boot-store runs are one line.
std::wstring Outline(const std::vector<ToolRun>& runs) {
  std::wstring outline;
  std::wstring last;
  for (const ToolRun& run : runs) {
    std::wstring line;
    if (run.restart) {
      line = L"restart";
    } else if (::lstrcmpiW(run.program.c_str(), kManageBde.c_str()) == 0) {
      line = L"manage-bde " + run.arguments;
    } else if (run.program.find(L"manage-bde") != std::wstring::npos) {
      line = L"manage-bde by another path: " + run.program;
    } else if (run.program.find(L"bcdedit") != std::wstring::npos) {
      line = L"bcdedit";
    } else {
      line = run.program;
    }
    if (line == L"bcdedit" && last == line) continue;
    outline += line + L"\n";
    last = line;
  }
  return outline;
}

// Waits for a box whose texts hold `piece`; its texts, or empty when none came.
std::wstring WaitForBoxWith(const SimSession& sim, const std::wstring& piece, DWORD timeoutMs = 120000) {
  std::wstring texts;
  if (!SimSession::WaitUntil(
          [&] {
            texts = brisane::e2e::MessageBoxTexts(sim);
            return texts.find(piece) != std::wstring::npos;
          },
          timeoutMs))
    return {};
  return texts;
}

// From the image list: the download page fetches (or finds) the files and asks to install now.
std::wstring ChooseTheFirstImageAndSayYes(SimSession& sim) {
  ::PostMessageW(sim.MainWindow(), kMsgImageChosen, 0, 0);
  const std::wstring question = WaitForBoxWith(sim, L"确定立即安装吗", 180000);
  if (!question.empty()) sim.AnswerMessageBox(true);
  return question;
}

TEST(EncryptedLaptop, ReinstallSuspendsTheDataVolumesOnlyWithAYesAndTakesThemBack) {
  LaptopBootFiles files;
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::WaitForStartupCollection(sim));
  const std::wstring status = sim.Text(COsinfoDlg::kIdStatus);
  EXPECT_NE(status.find(L"检测完成；系统盘已加密"), std::wstring::npos) << WideToUtf8(status);
  const std::wstring systemLine = sim.Text(10122 + 1);
  EXPECT_NE(systemLine.find(L"C:  \\Device\\Harddisk0\\Partition3  （BitLocker 加密）"), std::wstring::npos)
      << WideToUtf8(systemLine);
  EXPECT_EQ(sim.Field(brisane::sim::kFieldDownloadPlace), 1) << "D: on the system disk";
  EXPECT_NE(sim.Text(10122 + 8).find(kDownloads), std::wstring::npos) << WideToUtf8(sim.Text(10122 + 8));
  EXPECT_TRUE(sim.Screenshot(L"home-encrypted-laptop"));
  EXPECT_EQ(Outline(sim.ToolLog()), L"") << "nothing is run at start-up";

  // The install-now question names the encryption; the suspension question follows: no.
  const std::wstring question = ChooseTheFirstImageAndSayYes(sim);
  ASSERT_FALSE(question.empty()) << "no install-now question";
  EXPECT_NE(question.find(L"系统盘已启用 BitLocker 加密，重装会连同旧系统一起去掉这层加密"), std::wstring::npos)
      << WideToUtf8(question);
  const std::wstring asked = WaitForBoxWith(sim, L"是否暂停保护并继续");
  ASSERT_FALSE(asked.empty()) << "no suspension question";
  EXPECT_NE(asked.find(L"下载目录所在的 D:"), std::wstring::npos) << WideToUtf8(asked);
  EXPECT_NE(asked.find(L"数据盘 E: 已启用 BitLocker 加密"), std::wstring::npos) << WideToUtf8(asked);
  EXPECT_EQ(asked.find(L"系统盘 C:"), std::wstring::npos) << "a reinstall needs no system volume suspended";
  sim.Screenshot(L"reinstall-encrypted-suspension-question", true);
  ASSERT_TRUE(sim.AnswerMessageBox(false));
  const std::wstring declined = WaitForBoxWith(sim, L"没有做任何改动");
  EXPECT_NE(declined.find(L"电脑不会重启"), std::wstring::npos) << WideToUtf8(declined);
  ASSERT_TRUE(sim.AnswerMessageBox());
  EXPECT_EQ(Outline(sim.ToolLog()), L"") << "declined: nothing run";
  EXPECT_FALSE(std::filesystem::exists(L"C:\\brisane_reinstall.tag"));

  // Yes, but the boot store refuses the loader: D: and E: are suspended before the redirection
  // and turned on again after it failed, last first.
  sim.ScriptTool(L"bcdedit.exe", L"*/application osloader*", 1);
  std::size_t mark = sim.ToolLog().size();
  ASSERT_FALSE(ChooseTheFirstImageAndSayYes(sim).empty());
  ASSERT_FALSE(WaitForBoxWith(sim, L"是否暂停保护并继续").empty());
  ASSERT_TRUE(sim.AnswerMessageBox(true));
  ASSERT_FALSE(WaitForBoxWith(sim, L"无法把下次启动引导到安装环境").empty());
  ASSERT_TRUE(sim.AnswerMessageBox());
  EXPECT_EQ(Outline(RunsSince(sim, mark)),
            L"manage-bde -protectors -disable D:\nmanage-bde -protectors -disable E:\nbcdedit\n"
            L"manage-bde -protectors -enable E:\nmanage-bde -protectors -enable D:\n");
  EXPECT_EQ(sim.Field(brisane::sim::kFieldRebootOnExit), 0);
  // The action log says what each run meant, after the run itself.
  const std::wstring actions = brisane::e2e::ReadUtf8(kDownloads + L"\\brisane.log");
  const std::size_t suspended = actions.find(L"bitlocker D: protection suspended until turned on again");
  const std::size_t resumed = actions.find(L"bitlocker D: protection turned on again (no restart follows), exit 0");
  EXPECT_NE(suspended, std::wstring::npos) << WideToUtf8(actions);
  EXPECT_NE(resumed, std::wstring::npos) << WideToUtf8(actions);
  EXPECT_LT(suspended, resumed);
  EXPECT_EQ(brisane::e2e::RunsMissingFromActionLog(sim, kDownloads + L"\\brisane.log"), std::vector<std::wstring>{});

  // The refusal lifted, 重试: asked again, suspended again, restarted.
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Visible(CRebootDlg::kIdRetry); }));
  std::filesystem::remove(sim.RunFolder() + L"\\tool-script.ini");
  mark = sim.ToolLog().size();
  ASSERT_TRUE(sim.Click(CRebootDlg::kIdRetry));
  ASSERT_FALSE(WaitForBoxWith(sim, L"是否暂停保护并继续").empty());
  ASSERT_TRUE(sim.AnswerMessageBox(true));
  ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 120000)) << "the program ends for the restart";
  EXPECT_EQ(Outline(RunsSince(sim, mark)),
            L"manage-bde -protectors -disable D:\nmanage-bde -protectors -disable E:\nbcdedit\nrestart\n");
  std::string error;
  const bcdsim::BcdStore store = brisane::e2e::StoreAt(StorePath(), &error);
  ASSERT_TRUE(error.empty()) << error;
  const std::string next = brisane::e2e::Element(store, "{bootmgr}", "bootsequence");
  EXPECT_NE(brisane::e2e::Element(store, next, "device").find("[D:]\\BrisaneDown\\brs10pe.wim"), std::string::npos)
      << "the environment starts from D: at the next boot";
}

TEST(EncryptedLaptop, ImageBackupOnlyWithTheSuspensionOfTheSystemVolume) {
  LaptopBootFiles files;
  const std::wstring marker = std::wstring(L"C:") + ImageMarkerName();
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::WaitForStartupCollection(sim));
  ::PostMessageW(sim.Control(brisane::app::kNavImage), BM_CLICK, 0, 0);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == brisane::pages::kTemplateImage; }));
  const std::size_t start = sim.ToolLog().size();

  // Without the yes the page refuses, saying why, and nothing is run.
  ASSERT_TRUE(sim.Click(CGhostDlg::kIdStartBackup));
  const std::wstring asked = WaitForBoxWith(sim, L"是否暂停保护并继续", 30000);
  ASSERT_FALSE(asked.empty()) << "no suspension question";
  EXPECT_NE(asked.find(L"系统盘 C: 已启用 BitLocker 加密"), std::wstring::npos) << WideToUtf8(asked);
  EXPECT_NE(asked.find(L"之后 Windows 会自动重新开启保护"), std::wstring::npos) << WideToUtf8(asked);
  EXPECT_NE(asked.find(L"下载目录所在的 D:"), std::wstring::npos) << WideToUtf8(asked);
  sim.Screenshot(L"image-backup-encrypted-question", true);
  ASSERT_TRUE(sim.AnswerMessageBox(false));
  const std::wstring refused = WaitForBoxWith(sim, L"没有做任何改动", 30000);
  EXPECT_NE(refused.find(L"安装环境就读不到系统分区，无法备份"), std::wstring::npos) << WideToUtf8(refused);
  sim.Screenshot(L"image-backup-encrypted-refused", true);
  ASSERT_TRUE(sim.AnswerMessageBox());
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Enabled(CGhostDlg::kIdStartBackup); }));
  EXPECT_EQ(Outline(RunsSince(sim, start)), L"");
  EXPECT_FALSE(std::filesystem::exists(marker));

  // With the yes: the environment is fetched, both volumes suspended before the redirection;
  // a "no" to the restart takes the boot entry and both suspensions back.
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "restart" : "restart declined");
    const std::size_t mark = sim.ToolLog().size();
    ASSERT_TRUE(sim.Click(CGhostDlg::kIdStartBackup));
    ASSERT_FALSE(WaitForBoxWith(sim, L"是否暂停保护并继续", 30000).empty());
    ASSERT_TRUE(sim.AnswerMessageBox(true));
    ASSERT_FALSE(WaitForBoxWith(sim, L"现在重启吗", 180000).empty()) << WideToUtf8(brisane::e2e::MessageBoxTexts(sim));
    ASSERT_TRUE(sim.AnswerMessageBox(restart));
    if (!restart) {
      ASSERT_FALSE(WaitForBoxWith(sim, L"不会重启").empty());
      ASSERT_TRUE(sim.AnswerMessageBox());
      EXPECT_EQ(Outline(RunsSince(sim, mark)),
                L"manage-bde -protectors -disable C: -RebootCount 1\nmanage-bde -protectors -disable D:\nbcdedit\n"
                L"manage-bde -protectors -enable D:\nmanage-bde -protectors -enable C:\n");
      EXPECT_FALSE(std::filesystem::exists(marker));
      ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Enabled(CGhostDlg::kIdStartBackup); }));
      continue;
    }
    ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 60000)) << "the program ends for the restart";
    EXPECT_EQ(Outline(RunsSince(sim, mark)),
              L"manage-bde -protectors -disable C: -RebootCount 1\nmanage-bde -protectors -disable D:\nbcdedit\n"
              L"restart\n");
  }
  // The store read back: the environment on D: starts once at the next boot.
  std::string error;
  const bcdsim::BcdStore store = brisane::e2e::StoreAt(StorePath(), &error);
  ASSERT_TRUE(error.empty()) << error;
  const std::string next = brisane::e2e::Element(store, "{bootmgr}", "bootsequence");
  const bcdsim::BcdObject* entry = store.Find(next);
  ASSERT_NE(entry, nullptr) << "no start-once entry: " << next;
  EXPECT_EQ(entry->type, "osloader");
  EXPECT_NE(brisane::e2e::Element(store, next, "device").find("[D:]\\BrisaneDown\\brs10pe.wim"), std::string::npos);
  EXPECT_EQ(brisane::e2e::Element(store, next, "winpe"), "Yes");
  EXPECT_TRUE(std::filesystem::exists(marker));
  ::DeleteFileW(marker.c_str());
}

}  // namespace
