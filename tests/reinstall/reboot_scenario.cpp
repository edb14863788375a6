// The end of a one-key reinstall on the simulated machines, from the download page on: the
// first image of the demo catalogue is chosen, the download page fetches it and the
// installer environment and asks whether to install now; on yes the reboot page records
// the environment, redirects the boot through the system's boot-configuration tool (the
// store simulator here), leaves the marker and the instruction file and restarts. When the
// tool refuses the loader's creation, nothing is redirected, the user is told, and there is
// no restart.
//   BIOS desktop: the active partition is C: (store C:\Boot\BCD), downloads go to E: on the
//   second disk, so the environment is also copied to the system drive with its own entry.
//   UEFI laptop: the ESP has no letter; it gets one for the time of the edit, and its store
//   (in the run's ESP folder) is edited through that letter; downloads go to D:.
#include <windows.h>
#include <cstdlib>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/hub_rules.h"
#include "app/main_window.h"
#include "catalogue/os_select_dlg.h"
#include "e2e/boot_files.h"
#include "e2e/driver/sim_driver.h"
#include "e2e/startup_wait.h"
#include "reinstall/reboot_dlg.h"
#include "resources/wide_text.h"
#include "util/ini_file.h"

namespace {

using brisane::e2e::BoxSays;
using brisane::e2e::Element;
using brisane::e2e::ReadBytes;
using brisane::e2e::SimSession;
using brisane::e2e::StoreAt;
using brisane::resources::WideToUtf8;

const std::string kLoader = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a61}";
const std::string kOptions = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a62}";
const std::string kSysLoader = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a63}";
const std::string kSysOptions = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a64}";
const std::string kWindows = brisane::e2e::kEspWindowsEntry;

struct Machine {
  bool uefi;
  int place;                 // the fixture's download place
  const wchar_t* downloads;  // its download folder
  std::string imageDrive;    // as the store names it
};
const Machine kBios{false, 2, L"E:\\BrisaneDown", "E:"};
const Machine kUefi{true, 1, L"D:\\BrisaneDown", "D:"};

const Machine& ThisMachine() {
  return brisane::e2e::RunNameEndsWith(L"uefi") ? kUefi : kBios;
}

// The store the redirection edits: the BIOS desktop's on C:, the UEFI laptop's on its ESP.
std::wstring StorePath(const Machine& m) {
  return m.uefi ? brisane::e2e::PreparedRunFolder() + L"\\ESP\\EFI\\Microsoft\\Boot\\BCD" : L"C:\\Boot\\BCD";
}

// The machine's boot files, put back after the scenario.
// The scenarios of one run share its folders: each starts from the same files.
class MachineBootFiles {
 public:
  explicit MachineBootFiles(const Machine& m) : machine_(m), files_(!m.uefi) {
    std::error_code ignored;
    ResetStore();
    std::filesystem::remove(std::wstring(m.downloads) + L"\\brisane_task.ini", ignored);
    before_ = ReadBytes(StorePath(m));
  }
  // The ESP's store as Windows left it (the BIOS desktop's is made by BootFiles).
  void ResetStore() {
    if (!machine_.uefi) return;
    std::error_code ignored;
    std::filesystem::remove_all(brisane::e2e::PreparedRunFolder() + L"\\ESP\\EFI", ignored);
    brisane::e2e::WriteBytes(StorePath(machine_), brisane::e2e::EspStoreOfWindows10());
  }
  const std::string& StoreBefore() const { return before_; }

 private:
  const Machine& machine_;
  brisane::e2e::BootFiles files_;
  std::string before_;
};

std::wstring Decrypted(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                       const std::wstring& password) {
  wchar_t stored[1024] = {};
  ::GetPrivateProfileStringW(section, key, L"", stored, 1024, file.c_str());
  return DecryptText(stored, password);
}

// Start-up done with the demo catalogue; the first image chosen on the selection page; the
// download page fetches it with the environment and asks to install now; the answer is yes.
void InstallFromTheDownloadPage(SimSession& sim, const Machine& m) {
  ASSERT_TRUE(brisane::e2e::WaitForStartupCollection(sim));
  ASSERT_EQ(sim.Field(brisane::sim::kFieldCatalogueOk), 1);
  ASSERT_EQ(sim.Field(brisane::sim::kFieldDownloadPlace), m.place);
  ASSERT_TRUE(brisane::e2e::ChooseTheFirstImage(sim));
  // A box appears with the question (or with what went wrong); its texts follow its window.
  std::wstring question;
  BoxSays(sim, L"确定立即安装吗", 180000, &question);
  sim.Screenshot(m.uefi ? L"reboot-uefi-question" : L"reboot-bios-question", true);
  ASSERT_NE(question.find(L"确定立即安装吗"), std::wstring::npos)
      << "the install-now question: " << WideToUtf8(question);
  ASSERT_TRUE(sim.AnswerMessageBox(true));
}

// Every key of the instruction file with its decrypted value, "key=value;" in file order.
std::wstring InstructionListing(const std::wstring& file) {
  const wchar_t* section = L"BrisaneTask";
  wchar_t keys[4096] = {};
  ::GetPrivateProfileStringW(section, nullptr, L"", keys, 4096, file.c_str());
  std::wstring listing;
  for (const wchar_t* key = keys; *key; key += wcslen(key) + 1)
    listing += std::wstring(key) + L"=" + Decrypted(file, section, key, L"Brisane#Ini!2024") + L";";
  return listing;
}

// From the OS selection page again (the files are in place by now): the question, yes,
// then the refusal's box, answered. False when the box did not come.
bool InstallAgainAndAnswerTheRefusal(SimSession& sim) {
  ::PostMessageW(sim.MainWindow(), kMsgImageChosen, 0, 0);
  BoxSays(sim, L"确定立即安装吗", 120000);
  if (!sim.AnswerMessageBox(true)) return false;
  return BoxSays(sim, L"无法", 120000) && sim.AnswerMessageBox();
}

bool FailureViewShown(const SimSession& sim) {
  return SimSession::WaitUntil([&] {
    return sim.ShownPage() == brisane::pages::kTemplateReboot && sim.Visible(CRebootDlg::kIdRetry) &&
           sim.Visible(CRebootDlg::kIdBack);
  });
}

TEST(RebootRoad, RedirectsTheBootWritesTheInstructionsAndRestarts) {
  const Machine& m = ThisMachine();
  MachineBootFiles files(m);
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  InstallFromTheDownloadPage(sim, m);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 120000)) << "the program ends for the restart";

  const auto log = sim.ToolLog();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log.back().restart) << "the restart is the last thing done";
  int bootRuns = 0;
  const std::wstring espStore = L"/store \"E:\\EFI\\Microsoft\\Boot\\BCD\"";
  for (const auto& run : log) {
    if (run.restart) continue;
    EXPECT_EQ(::lstrcmpiW(run.program.c_str(), L"C:\\windows\\System32\\bcdedit.exe"), 0) << run.program;
    // UEFI: every edit goes to the ESP's store through the letter it got for the while.
    if (m.uefi) {
      EXPECT_NE(run.arguments.find(espStore), std::wstring::npos) << run.arguments;
    }
    if (run.arguments.find(L"/enum ") != std::wstring::npos) continue;  // reads the store, edits nothing
    ++bootRuns;
  }
  EXPECT_EQ(bootRuns, m.uefi ? 16 : 15 + 14) << "the entry pattern (BIOS: and the system-disk entries)";

  // The edited store: our entry is started at the next boot, the system's stays the default.
  std::string error;
  const bcdsim::BcdStore store = StoreAt(StorePath(m), &error);
  ASSERT_TRUE(error.empty()) << error;
  const std::string image = "ramdisk=[" + m.imageDrive + "]\\BrisaneDown\\brs10pe.wim," + kOptions;
  EXPECT_EQ(Element(store, kLoader, "device"), image);
  EXPECT_EQ(Element(store, kLoader, "osdevice"), image);
  EXPECT_EQ(Element(store, kLoader, "path"),
            m.uefi ? "\\Windows\\System32\\Boot\\winload.efi" : "\\Windows\\System32\\Boot\\winload.exe");
  EXPECT_EQ(Element(store, kLoader, "winpe"), "Yes");
  EXPECT_EQ(Element(store, kLoader, "systemroot"), "\\Windows");
  EXPECT_EQ(Element(store, kLoader, "description"), "Brisane 系统安装环境");
  EXPECT_EQ(Element(store, kOptions, "ramdisksdidevice"), "partition=" + m.imageDrive);
  EXPECT_EQ(Element(store, kOptions, "ramdisksdipath"), "\\BrisaneDown\\boot.sdi");
  EXPECT_NE(Element(store, "{bootmgr}", "displayorder").find(kLoader), std::string::npos);
  EXPECT_EQ(Element(store, "{bootmgr}", "default"), kWindows);
  EXPECT_EQ(Element(store, "{bootmgr}", "timeout"), "5");
  EXPECT_EQ(ReadBytes(std::wstring(m.downloads) + L"\\boot.sdi"), "SDI");
  const std::string environment = ReadBytes(std::wstring(m.downloads) + L"\\brs10pe.wim");
  EXPECT_GT(environment.size(), 1000000u) << "the environment was downloaded";
  if (m.uefi) {
    EXPECT_EQ(Element(store, "{bootmgr}", "bootsequence"), kLoader);
    EXPECT_FALSE(std::filesystem::exists(L"C:\\brs10pe.wim")) << "downloads are on the system disk already";
  } else {
    EXPECT_EQ(Element(store, "{bootmgr}", "bootsequence"), kSysLoader) << "the copy on the system disk starts next";
    EXPECT_EQ(Element(store, kSysLoader, "device"), "ramdisk=[C:]\\brs10pe.wim," + kSysOptions);
    EXPECT_EQ(Element(store, kSysOptions, "ramdisksdipath"), "\\BrisaneBoot\\boot.sdi");
    EXPECT_TRUE(ReadBytes(L"C:\\brs10pe.wim") == environment) << "the environment copied to the system drive";
  }

  // Marker, settings and instruction files.
  EXPECT_TRUE(std::filesystem::exists(L"C:\\brisane_reinstall.tag"));
  EXPECT_EQ(Decrypted(std::wstring(m.downloads) + L"\\brisane_setting.ini", L"BrisanePE", L"PEImageFile",
                      L"Brisane#Set!2024"),
            L"brs10pe.wim");
  // The menu title as the environment reads it (through the code page): whole on a Chinese
  // system, the part the code page holds elsewhere, never "Brisane ??????".
  EXPECT_EQ(Decrypted(std::wstring(m.downloads) + L"\\brisane_setting.ini", L"BrisaneSetup", L"MenuTitle",
                      L"Brisane#Set!2024"),
            ::GetACP() == 936 ? L"Brisane 系统安装环境" : L"Brisane");
  if (const char* locale = std::getenv("BRISANE_WINE_LOCALE"); locale && std::string(locale).rfind("zh_CN", 0) == 0)
    EXPECT_EQ(::GetACP(), 936u) << "run as on a Chinese system";
  const std::wstring task = std::wstring(m.downloads) + L"\\brisane_task.ini";
  EXPECT_TRUE(::GetFileAttributesW(task.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  const wchar_t* section = L"BrisaneTask";
  const wchar_t* password = L"Brisane#Ini!2024";
  EXPECT_EQ(Decrypted(task, section, L"Task", password), L"Reinstall");
  EXPECT_EQ(Decrypted(task, section, L"AutoInstall", password), L"Yes");
  EXPECT_EQ(Decrypted(task, section, L"ImageFile", password), L"win10_x64.iso");
  EXPECT_EQ(Decrypted(task, section, L"Source", password), L"BrisaneOneKey");
  EXPECT_FALSE(Decrypted(task, section, L"ImageOption", password).empty());
}

TEST(RebootRoad, RefusedLoaderCreationMeansNoRestart) {
  const Machine& m = ThisMachine();
  MachineBootFiles files(m);
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  const std::size_t earlierRuns = sim.ToolLog().size();  // of the run's other scenario
  sim.ScriptTool(L"bcdedit.exe", L"*/application osloader*", 1);
  InstallFromTheDownloadPage(sim, m);
  std::wstring told;
  ASSERT_TRUE(BoxSays(sim, L"无法", 120000, &told)) << "an error box: " << WideToUtf8(told);
  sim.Screenshot(m.uefi ? L"reboot-uefi-not-redirected" : L"reboot-bios-not-redirected", true);
  EXPECT_TRUE(sim.AnswerMessageBox());
  EXPECT_TRUE(sim.Running()) << "no restart";
  EXPECT_EQ(sim.Field(brisane::sim::kFieldRebootOnExit), 0);
  const auto log = sim.ToolLog();
  ASSERT_GT(log.size(), earlierRuns);
  bool refused = false;
  for (std::size_t i = earlierRuns; i < log.size(); ++i) {
    EXPECT_FALSE(log[i].restart);
    refused =
        refused || (log[i].exitCode == 1 && log[i].arguments.find(L"/application osloader") != std::wstring::npos);
  }
  EXPECT_TRUE(refused) << "the loader's creation was refused";
  EXPECT_EQ(ReadBytes(StorePath(m)), files.StoreBefore()) << "the store as before";
  bool backup = false;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(StorePath(m)).parent_path())) {
    backup = backup || entry.path().filename().wstring().rfind(L"BCD.brs-", 0) == 0;
  }
  EXPECT_TRUE(backup) << "the backup stays";
  EXPECT_FALSE(std::filesystem::exists(L"C:\\brisane_reinstall.tag"));
  EXPECT_FALSE(std::filesystem::exists(std::wstring(m.downloads) + L"\\brisane_task.ini"));
  EXPECT_FALSE(std::filesystem::exists(L"C:\\brs10pe.wim")) << "no copy on the system drive is left";

  // The page says what happened and offers 重试 and 返回; the home button leads home.
  ASSERT_TRUE(FailureViewShown(sim));
  EXPECT_NE(sim.Text(CRebootDlg::kIdStatus).find(L"无法"), std::wstring::npos)
      << WideToUtf8(sim.Text(CRebootDlg::kIdStatus));
  sim.Screenshot(m.uefi ? L"reboot-uefi-failure-view" : L"reboot-bios-failure-view");
  // The page is grey like every other page, not white.
  EXPECT_EQ(sim.ScreenPixel(sim.Page(brisane::pages::kTemplateReboot), 5, 5), RGB(0xED, 0xED, 0xED));
  EXPECT_TRUE(sim.Click(brisane::app::kNavHome));
  EXPECT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == brisane::pages::kTemplateHome; }))
      << "home leads to the home page, page " << sim.ShownPage();

  // Again, refused again: 返回 leads to the OS selection page.
  ASSERT_TRUE(InstallAgainAndAnswerTheRefusal(sim));
  ASSERT_TRUE(FailureViewShown(sim));
  EXPECT_TRUE(sim.Click(CRebootDlg::kIdBack));
  EXPECT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == brisane::pages::kTemplateOsSelect; }))
      << "back to the selection, page " << sim.ShownPage();

  // Once more; the refusal is lifted before 重试: the boot is redirected and the restart recorded.
  ASSERT_TRUE(InstallAgainAndAnswerTheRefusal(sim));
  ASSERT_TRUE(FailureViewShown(sim));
  std::filesystem::remove(sim.RunFolder() + L"\\tool-script.ini");
  EXPECT_TRUE(sim.Click(CRebootDlg::kIdRetry));
  ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 120000)) << "the program ends for the restart";
  EXPECT_TRUE(sim.ToolLog().back().restart);
  std::string error;
  const bcdsim::BcdStore store = StoreAt(StorePath(m), &error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(Element(store, kLoader, "device"), "ramdisk=[" + m.imageDrive + "]\\BrisaneDown\\brs10pe.wim," + kOptions);
  EXPECT_EQ(Element(store, "{bootmgr}", "bootsequence"), m.uefi ? kLoader : kSysLoader);
  EXPECT_TRUE(std::filesystem::exists(L"C:\\brisane_reinstall.tag"));
  EXPECT_EQ(
      Decrypted(std::wstring(m.downloads) + L"\\brisane_task.ini", L"BrisaneTask", L"ImageFile", L"Brisane#Ini!2024"),
      L"win10_x64.iso");
}

// The instruction file cannot be written (a folder stands in its place): the boot is not
// touched, there is no restart, and the user learns which file it was.
TEST(RebootRoad, UnwritableInstructionFileMeansNoRestart) {
  const Machine& m = ThisMachine();
  if (!m.uefi) GTEST_SKIP() << "one machine is enough: the store is never reached";
  MachineBootFiles files(m);
  const std::wstring task = std::wstring(m.downloads) + L"\\brisane_task.ini";
  ASSERT_TRUE(std::filesystem::create_directories(task));
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  const std::size_t earlierRuns = sim.ToolLog().size();
  InstallFromTheDownloadPage(sim, m);
  std::wstring told;
  BoxSays(sim, L"brisane_task.ini", 120000, &told);
  EXPECT_NE(told.find(task), std::wstring::npos) << "names the file: " << WideToUtf8(told);
  EXPECT_TRUE(sim.AnswerMessageBox());
  ASSERT_TRUE(FailureViewShown(sim));
  EXPECT_TRUE(sim.Running()) << "no restart";
  EXPECT_EQ(sim.Field(brisane::sim::kFieldRebootOnExit), 0);
  EXPECT_EQ(sim.ToolLog().size(), earlierRuns) << "the boot configuration was never run";
  EXPECT_EQ(ReadBytes(StorePath(m)), files.StoreBefore()) << "the store as before";
  EXPECT_FALSE(std::filesystem::exists(L"C:\\brisane_reinstall.tag"));
  EXPECT_TRUE(std::filesystem::is_directory(task)) << "what stood there is left alone";
  EXPECT_TRUE(sim.Close());
  std::filesystem::remove(task);
}

// A second reinstall after one made with other options (an image of tab 4, with the driver
// entries): its instruction file holds its own entries only.
TEST(RebootRoad, SecondReinstallLeavesOnlyItsOwnInstructions) {
  const Machine& m = ThisMachine();
  if (!m.uefi) GTEST_SKIP() << "one machine is enough for the file";
  MachineBootFiles files(m);
  const std::wstring task = std::wstring(m.downloads) + L"\\brisane_task.ini";
  {
    SimSession sim;
    ASSERT_TRUE(sim.Started());
    ASSERT_TRUE(brisane::e2e::WaitForStartupCollection(sim));
    ::PostMessageW(sim.MainWindow(), kMsgChainStep, brisane::pages::kTemplateHome, 2);
    ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == brisane::pages::kTemplateOsSelect; }));
    ASSERT_TRUE(sim.Click(COsSelectDlg::kIdFirstTab + 3));
    ::PostMessageW(sim.MainWindow(), kMsgImageChosen, 0, 0);
    std::wstring question;
    BoxSays(sim, L"确定立即安装吗", 180000, &question);
    ASSERT_TRUE(sim.AnswerMessageBox(true)) << WideToUtf8(question);
    ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 120000));
    const std::wstring first = InstructionListing(task);
    ASSERT_NE(first.find(L"OptionC"), std::wstring::npos) << WideToUtf8(first);
    ASSERT_EQ(first.find(L"AutoInstall"), std::wstring::npos) << WideToUtf8(first);
  }
  files.ResetStore();
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  InstallFromTheDownloadPage(sim, m);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 120000));
  EXPECT_EQ(InstructionListing(task),
            L"Task=Reinstall;OptionA=Yes;OptionB=Yes;ImageKind=Standard;AutoInstall=Yes;ImageFile=win10_x64.iso;"
            L"Source=BrisaneOneKey;ImageOption=" +
                Decrypted(task, L"BrisaneTask", L"ImageOption", L"Brisane#Ini!2024") + L";");
  EXPECT_TRUE(::GetFileAttributesW(task.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

// The store's entries, whatever its serial number.
std::string StoreEntries(const Machine& m) {
  std::string error;
  bcdsim::BcdStore store = StoreAt(StorePath(m), &error);
  if (!error.empty()) return "unreadable store: " + error;
  store.serial = 0;
  return bcdsim::FormatStore(store);
}

// Closed while the last edit of the redirection runs: the worker finishes that edit, sees the
// stop, and takes everything back, so the next boot is Windows' and no instruction is left.
TEST(RebootRoad, ClosedBetweenTheRedirectionAndTheRestartLeavesTheMachineAsBefore) {
  const Machine& m = ThisMachine();
  if (!m.uefi) GTEST_SKIP() << "one machine is enough for the moment";
  MachineBootFiles files(m);
  const std::string entriesBefore = StoreEntries(m);
  const std::wstring hold = brisane::e2e::PreparedRunFolder() + L"\\hold-reboot-redirection";
  brisane::e2e::WriteBytes(hold, "");
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  sim.HoldTool(L"bcdedit.exe", L"*/bootsequence*", hold);
  const std::size_t earlierRuns = sim.ToolLog().size();
  InstallFromTheDownloadPage(sim, m);
  // The entry is made; the run that makes it the next start-up waits.
  ASSERT_TRUE(SimSession::WaitUntil(
      [&] {
        const auto log = sim.ToolLog();
        for (std::size_t i = earlierRuns; i < log.size(); ++i) {
          if (log[i].arguments.find(L"/create") != std::wstring::npos) return true;
        }
        return false;
      },
      120000));
  ::PostMessageW(sim.MainWindow(), WM_CLOSE, 0, 0);
  ASSERT_FALSE(brisane::e2e::WaitForMessageBox(sim).empty()) << "no question on closing";
  sim.AnswerMessageBox(true);
  // The window goes while the held edit still runs; then the edit ends.
  const HWND main = sim.MainWindow();
  EXPECT_TRUE(SimSession::WaitUntil([&] { return !::IsWindow(main) || !::IsWindowVisible(main); }, 20000));
  ::DeleteFileW(hold.c_str());
  ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 60000));
  const auto log = sim.ToolLog();
  bool sequenced = false;
  for (std::size_t i = earlierRuns; i < log.size(); ++i) {
    EXPECT_FALSE(log[i].restart) << "no restart";
    sequenced = sequenced || log[i].arguments.find(L"/bootsequence") != std::wstring::npos;
  }
  EXPECT_TRUE(sequenced) << "the held edit was made before the stop was seen";
  EXPECT_EQ(StoreEntries(m), entriesBefore) << "the store's entries as before";
  EXPECT_FALSE(std::filesystem::exists(L"C:\\brisane_reinstall.tag"));
  EXPECT_FALSE(std::filesystem::exists(std::wstring(m.downloads) + L"\\brisane_task.ini"));
}

}  // namespace
