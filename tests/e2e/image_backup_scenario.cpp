// The system image page on the simulated machines, with the demo catalogue: a target on the
// system drive, chosen in the save dialog in lower case, is refused; a backup fetches the
// installer environment (not on disk yet) from the catalogue, refuses an environment switch
// while it runs, asks before the restart, leaves the instruction file, the marker and the
// companion file, starts the fetched environment at the next boot and ends with the restart;
// a second start restores an image from the download drive the same way, with the
// environment already there, after a first answer "no" that leaves the store as it was.
// Closing the window during the preparation, before the redirection (while the
// environment is checked) or in the middle of it, leaves the machine as before and does not
// restart.
//   BIOS desktop: downloads on E: (second disk), the boot store on the active partition C:.
//   UEFI laptop: downloads on D:, the boot store on the ESP, which gets a letter for the edit.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/hub_rules.h"
#include "backup/ghost_dlg.h"
#include "backup/image_rules.h"
#include "e2e/boot_files.h"
#include "e2e/driver/sim_driver.h"
#include "e2e/startup_wait.h"
#include "state/app_state.h"
#include "util/ini_file.h"

namespace {

using brisane::e2e::SimSession;

struct Machine {
  bool uefi;
  int place;             // the fixture's download place
  const wchar_t* drive;  // of its download folder
};
const Machine kBios{false, 2, L"E:"};
const Machine kUefi{true, 1, L"D:"};

const Machine& ThisMachine() {
  return brisane::e2e::RunNameEndsWith(L"uefi") ? kUefi : kBios;
}

std::wstring Downloads(const Machine& m) {
  return std::wstring(m.drive) + L"\\BrisaneDown";
}
std::wstring InstructionFile(const Machine& m) {
  return Downloads(m) + L"\\brisane_task.ini";
}

// The store the redirection edits: the BIOS desktop's on C:, the UEFI laptop's on its ESP.
std::wstring StorePath(const Machine& m) {
  return m.uefi ? brisane::e2e::PreparedRunFolder() + L"\\ESP\\EFI\\Microsoft\\Boot\\BCD" : L"C:\\Boot\\BCD";
}

// The ESP's store as Windows 10 left it.
void PutEspStore(const Machine& m) {
  brisane::e2e::WriteBytes(StorePath(m), brisane::e2e::EspStoreOfWindows10());
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The program's file dialog (open or save) shown now, or null.
HWND FileDialog(const SimSession& sim) {
  for (HWND window : sim.OtherWindows()) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    // The file name box: cmb13 (an editable combo box) in the explorer style, edt1 otherwise.
    if (std::wstring(name) == L"#32770" && (::GetDlgItem(window, 0x47C) || ::GetDlgItem(window, 0x480))) return window;
  }
  return nullptr;
}

// Fills the program's file dialog with `path` and confirms it. A dialog still setting itself
// up may drop the answer; it is given again while the dialog stays.
bool AnswerFileDialog(const SimSession& sim, const std::wstring& path) {
  HWND dialog = nullptr;
  if (!SimSession::WaitUntil([&] { return (dialog = FileDialog(sim)) != nullptr; }, 20000)) return false;
  for (int attempt = 0; attempt < 4 && dialog; ++attempt) {
    HWND name = ::GetDlgItem(dialog, 0x47C);
    if (name == nullptr) name = ::GetDlgItem(dialog, 0x480);
    ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
    if (SimSession::WaitUntil([&] { return FileDialog(sim) == nullptr; }, 5000)) return true;
    dialog = FileDialog(sim);
  }
  return dialog == nullptr;
}

// An instruction entry as the installer environment reads it (value unprotected).
std::wstring Entry(const Machine& m, const std::wstring& key) {
  wchar_t stored[1024] = {};
  ::GetPrivateProfileStringW(ImageInstructionSection(), key.c_str(), L"", stored, 1024, InstructionFile(m).c_str());
  CBrisaneApp defaults;
  return DecryptText(stored, defaults.m_strIniPassword);
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The machine's boot store starts the installer environment (brs10pe.wim) once, at the
// next boot.
void ExpectNextBootStartsTheEnvironment(const Machine& m) {
  std::string error;
  const bcdsim::BcdStore store = brisane::e2e::StoreAt(StorePath(m), &error);
  ASSERT_TRUE(error.empty()) << error;
  const std::string next = brisane::e2e::Element(store, "{bootmgr}", "bootsequence");
  const bcdsim::BcdObject* entry = store.Find(next);
  ASSERT_NE(entry, nullptr) << "no start-once entry: " << next;
  EXPECT_EQ(entry->type, "osloader");
  const std::string device = brisane::e2e::Element(store, next, "device");
  EXPECT_NE(device.find("brs10pe.wim"), std::string::npos) << device;
  EXPECT_EQ(brisane::e2e::Element(store, next, "winpe"), "Yes");
}

// The store as the stand-in keeps it, its identifier counter left out (creating and deleting
// an entry moves it on without changing what the machine starts).
std::string StoreEntries(const Machine& m) {
  std::string error;
  bcdsim::BcdStore store = brisane::e2e::StoreAt(StorePath(m), &error);
  if (!error.empty()) return "unreadable store: " + error;
  store.serial = 0;
  return bcdsim::FormatStore(store);
}

// The tool runs (and restarts) since `mark` runs of the log.
std::vector<brisane::e2e::ToolRun> RunsSince(const SimSession& sim, size_t mark) {
  std::vector<brisane::e2e::ToolRun> log = sim.ToolLog();
  log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(mark, log.size())));
  return log;
}

bool Restarted(const std::vector<brisane::e2e::ToolRun>& runs) {
  for (const auto& run : runs) {
    if (run.restart) return true;
  }
  return false;
}

// The program started, the start-up collection done with the catalogue, the image page shown.
void OpenImagePage(SimSession& sim, const Machine& m) {
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::WaitForStartupCollection(sim));
  ASSERT_EQ(sim.Field(brisane::sim::kFieldCatalogueOk), 1);
  ASSERT_EQ(sim.Field(brisane::sim::kFieldDownloadPlace), m.place);
  ASSERT_EQ(sim.Field(brisane::sim::kFieldPeIndex), 2) << "the newest environment for this memory";
  ::PostMessageW(sim.Control(brisane::app::kNavImage), BM_CLICK, 0, 0);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == brisane::pages::kTemplateImage; }));
}

// The windows the program shows besides its main window, one a line: class, caption and
// texts. A box's texts may come a moment after its window, so they are read once every
// window has some (or after a few seconds).
std::wstring ShownWindows(const SimSession& sim) {
  std::wstring shown;
  SimSession::WaitUntil(
      [&] {
        shown.clear();
        bool filled = true;
        for (HWND window : sim.OtherWindows()) {
          wchar_t name[64] = {};
          ::GetClassNameW(window, name, 64);
          std::vector<std::wstring> texts = SimSession::TextsBelow(window);
          wchar_t caption[1024] = {};  // asked for: a tooltip keeps its text to itself otherwise
          if (texts.empty() &&
              ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(caption), SMTO_ABORTIFHUNG, 2000,
                                    nullptr) &&
              caption[0]) {
            texts.push_back(caption);
          }
          filled = filled && !texts.empty();
          shown += L"[" + std::wstring(name) + L"]";
          for (const std::wstring& text : texts) shown += L" " + text;
          shown += L"\n";
        }
        return filled;
      },
      5000);
  return shown.empty() ? L"none" : shown;
}

// Waits for the question asked before the restart and answers it (after `whileAsked`); the
// texts of the box, or empty when it did not come. The question counts down to yes by
// itself: answer at once.
std::wstring AnswerRestartQuestion(const SimSession& sim, bool restart, const wchar_t* screenshot = nullptr,
                                   const std::function<void()>& whileAsked = {}) {
  std::wstring texts;
  if (!SimSession::WaitUntil(
          [&] {
            texts = brisane::e2e::MessageBoxTexts(sim);
            return texts.find(L"现在重启吗") != std::wstring::npos;
          },
          60000)) {
    return {};
  }
  if (screenshot) sim.Screenshot(screenshot, true);
  if (whileAsked) whileAsked();
  sim.AnswerMessageBox(restart);
  return texts;
}

// Answers the restart question with yes and waits for the program to end for the restart;
// false (with the windows shown instead) when it does not.
::testing::AssertionResult RunsToTheRestart(const SimSession& sim, const std::function<void()>& whileAsked = {}) {
  if (AnswerRestartQuestion(sim, true, nullptr, whileAsked).empty()) {
    return ::testing::AssertionFailure() << "no restart question; windows shown:\n" << ShownWindows(sim);
  }
  // Only a program still running at the end of the wait is a failure: a window that comes
  // and goes on the way is not. The preparation takes seconds; the limit leaves room for a
  // loaded machine.
  if (!SimSession::WaitUntil([&] { return !sim.Running(); }, 60000)) {
    return ::testing::AssertionFailure() << "still running; windows shown:\n" << ShownWindows(sim);
  }
  const auto log = sim.ToolLog();
  if (log.empty() || !log.back().restart)
    return ::testing::AssertionFailure() << "the restart is not the last thing done";
  return ::testing::AssertionSuccess();
}

TEST(ImageBackupOnTheSimulatedMachine, BackupAndRestoreLeaveTheBootEntryAndTheInstructions) {
  const Machine& m = ThisMachine();
  brisane::e2e::BootFiles files(/*activeStoreOnC=*/!m.uefi);
  if (m.uefi) PutEspStore(m);
  const std::string storeAsWindowsLeftIt = brisane::e2e::ReadBytes(StorePath(m));
  const std::wstring marker = std::wstring(L"C:") + ImageMarkerName();
  const std::wstring environment = Downloads(m) + L"\\brs10pe.wim";
  std::error_code ignored;
  std::filesystem::remove(environment, ignored);
  std::wstring target;
  {
    SimSession sim;
    OpenImagePage(sim, m);
    target = sim.Text(CGhostDlg::kIdTarget);
    EXPECT_EQ(Lower(target).rfind(Lower(Downloads(m)) + L"\\", 0), 0u) << "the default target: " << target;

    // A target on the system drive, in lower case, is refused and the default stays.
    ASSERT_TRUE(sim.Click(CGhostDlg::kIdChooseTarget));
    ASSERT_TRUE(AnswerFileDialog(sim, L"c:\\system.gho"));
    // The box's text may come a moment after its window.
    EXPECT_TRUE(SimSession::WaitUntil([&] {
      return brisane::e2e::MessageBoxTexts(sim).find(L"系统盘") != std::wstring::npos;
    })) << brisane::e2e::MessageBoxTexts(sim);
    sim.Screenshot(m.uefi ? L"image-page-uefi-system-drive-refused" : L"image-page-system-drive-refused", true);
    ASSERT_TRUE(sim.AnswerMessageBox());
    EXPECT_EQ(sim.Text(CGhostDlg::kIdTarget), target);
    sim.Screenshot(m.uefi ? L"image-page-uefi" : L"image-page");

    // Protected values pass through the ANSI code page. Where it has no Chinese (this prefix),
    // a target in a Chinese folder is refused before anything is written, and the box names
    // the path.
    if (::GetACP() != 936) {
      ::CreateDirectoryW((Downloads(m) + L"\\备份").c_str(), nullptr);  // the file dialog takes existing folders
      ASSERT_TRUE(sim.Click(CGhostDlg::kIdChooseTarget));
      ASSERT_TRUE(AnswerFileDialog(sim, Downloads(m) + L"\\备份\\win10"));
      ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Text(CGhostDlg::kIdTarget) != target; }))
          << brisane::e2e::MessageBoxTexts(sim);
      const std::wstring unfit = sim.Text(CGhostDlg::kIdTarget);
      ASSERT_TRUE(sim.Click(CGhostDlg::kIdStartBackup));
      std::wstring told;
      EXPECT_TRUE(SimSession::WaitUntil([&] {
        told = brisane::e2e::MessageBoxTexts(sim);
        return told.find(L"文件夹") != std::wstring::npos;
      })) << told;
      EXPECT_NE(told.find(unfit), std::wstring::npos) << "names the path: " << told;
      sim.Screenshot(m.uefi ? L"image-page-uefi-folder-refused" : L"image-page-folder-refused", true);
      ASSERT_TRUE(sim.AnswerMessageBox());
      EXPECT_FALSE(Exists(marker));
      EXPECT_FALSE(Exists(InstructionFile(m)));
      target = unfit;
    }
    // A target on the download drive is taken, with the format's extension.
    ASSERT_TRUE(sim.Click(CGhostDlg::kIdChooseTarget));
    ASSERT_TRUE(AnswerFileDialog(sim, Downloads(m) + L"\\SystemImage\\win10-backup"));
    ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Text(CGhostDlg::kIdTarget) != target; }))
        << brisane::e2e::MessageBoxTexts(sim);
    target = sim.Text(CGhostDlg::kIdTarget);
    EXPECT_EQ(Lower(target), Lower(Downloads(m)) + L"\\systemimage\\win10-backup.gho");

    // The environment is not on disk: the page fetches it from the catalogue first. A switch
    // to another environment meanwhile is refused: the radio is locked, and a click that
    // reaches the page all the same changes nothing.
    ASSERT_TRUE(sim.Click(CGhostDlg::kIdStartBackup));
    const UINT win8 = CGhostDlg::kIdVariant + 1;
    ::PostMessageW(sim.Page(brisane::pages::kTemplateImage), WM_COMMAND, MAKEWPARAM(win8, BN_CLICKED),
                   reinterpret_cast<LPARAM>(sim.Control(win8)));
    EXPECT_TRUE(SimSession::WaitUntil([&] { return !sim.Enabled(win8); })) << "the switch stays open while busy";
    EXPECT_FALSE(sim.Click(win8));
    ASSERT_TRUE(RunsToTheRestart(sim, [&] {
      EXPECT_TRUE(sim.Checked(CGhostDlg::kIdVariant + 2));
      EXPECT_FALSE(sim.Checked(win8));
      EXPECT_EQ(sim.Field(brisane::sim::kFieldPeIndex), 2);
    }));
  }
  EXPECT_FALSE(Exists(Downloads(m) + L"\\brs8pe.wim")) << "only the package the job started with is fetched";
  EXPECT_EQ(brisane::e2e::ReadBytes(environment),
            brisane::e2e::ReadBytes(brisane::e2e::PreparedRunFolder() + L"\\demo\\files\\brs10pe.wim"))
      << "the environment as the catalogue's server has it";
  ExpectNextBootStartsTheEnvironment(m);
  ASSERT_TRUE(Exists(InstructionFile(m)));
  EXPECT_TRUE(::GetFileAttributesW(InstructionFile(m).c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(Entry(m, L"ImageTask"), L"ImageBackup");
  EXPECT_EQ(Entry(m, L"ImageFinish"), L"RestartWhenDone");
  EXPECT_EQ(Lower(Entry(m, L"ImageFile")), Lower(PathWithoutDrive(target)));
  EXPECT_TRUE(Exists(CompanionPathFor(target)));
  EXPECT_TRUE(Exists(marker));

  // The installer environment made the image, cleared its start-up entries and started
  // Windows again; the next start restores it, with the environment already in the download
  // folder. Asked first, the user says no once: the store is as it was, no file of the run
  // stays, nothing restarts, and the page can start again.
  ::DeleteFileW(marker.c_str());
  ::SetFileAttributesW(InstructionFile(m).c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(InstructionFile(m).c_str());
  brisane::e2e::WriteBytes(StorePath(m), storeAsWindowsLeftIt);
  brisane::e2e::WriteBytes(target, "IMAGE");
  {
    SimSession sim;
    OpenImagePage(sim, m);
    ASSERT_TRUE(sim.Click(CGhostDlg::kIdChooseImage));
    ASSERT_TRUE(AnswerFileDialog(sim, target));
    ASSERT_TRUE(SimSession::WaitUntil([&] { return Lower(sim.Text(CGhostDlg::kIdImage)) == Lower(target); }))
        << brisane::e2e::MessageBoxTexts(sim);
    const std::string before = StoreEntries(m);
    const size_t mark = sim.ToolLog().size();
    ASSERT_TRUE(sim.Click(CGhostDlg::kIdStartRestore));
    const std::wstring question =
        AnswerRestartQuestion(sim, false, m.uefi ? L"image-restore-question-uefi" : L"image-restore-question");
    EXPECT_NE(question.find(L"电脑将重启并把备份还原到 C 盘，C 盘现有内容会被覆盖"), std::wstring::npos) << question;
    std::wstring told;
    EXPECT_TRUE(SimSession::WaitUntil(
        [&] {
          told = brisane::e2e::MessageBoxTexts(sim);
          return told.find(L"不会重启") != std::wstring::npos;
        },
        60000))
        << told;
    ASSERT_TRUE(sim.AnswerMessageBox());
    ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Enabled(CGhostDlg::kIdStartRestore); }));
    EXPECT_EQ(StoreEntries(m), before) << "the store as before";
    EXPECT_FALSE(Exists(marker));
    EXPECT_FALSE(Exists(InstructionFile(m)));
    EXPECT_FALSE(Restarted(RunsSince(sim, mark)));
    EXPECT_TRUE(sim.Running());

    ASSERT_TRUE(sim.Click(CGhostDlg::kIdStartRestore));
    ASSERT_TRUE(RunsToTheRestart(sim));
    // The program's own log holds every tool run of both roads with its exit code.
    EXPECT_EQ(brisane::e2e::RunsMissingFromActionLog(sim, Downloads(m) + L"\\brisane.log"),
              std::vector<std::wstring>{});
  }
  ExpectNextBootStartsTheEnvironment(m);
  EXPECT_EQ(Entry(m, L"ImageTask"), L"ImageRestore");
  EXPECT_EQ(Entry(m, L"ImageTarget"), L"SystemPartition");
  EXPECT_EQ(Lower(Entry(m, L"ImageFile")), Lower(PathWithoutDrive(target)));
  EXPECT_TRUE(Exists(marker));
  ::DeleteFileW(marker.c_str());
  if (m.uefi) std::filesystem::remove_all(brisane::e2e::PreparedRunFolder() + L"\\ESP\\EFI", ignored);
}

// Closes the window as the user does while the page works: the close button, then yes to
// the question whether to stop. Waits until that question is gone.
::testing::AssertionResult CloseWhileBusy(const SimSession& sim) {
  ::PostMessageW(sim.MainWindow(), WM_CLOSE, 0, 0);
  const std::wstring asked = brisane::e2e::WaitForMessageBox(sim);
  if (asked.empty()) return ::testing::AssertionFailure() << "no question on closing";
  if (asked.find(L"现在重启吗") != std::wstring::npos) return ::testing::AssertionFailure() << "asked to restart";
  sim.AnswerMessageBox(true);
  if (!SimSession::WaitUntil([&] { return sim.OtherWindows().empty(); }, 10000)) {
    return ::testing::AssertionFailure() << "still shown:\n" << ShownWindows(sim);
  }
  return ::testing::AssertionSuccess();
}

// A backup started, then the window closed before the boot is touched (while the local copy
// of the environment is checked) and in the middle of the redirection (the store already has
// the new entry, the run that makes it the next start-up is held): either way the program
// ends without a restart, the store is as before and no file of the run remains.
TEST(ImageBackupOnTheSimulatedMachine, ClosingDuringThePreparationLeavesTheMachineAsBefore) {
  const Machine& m = ThisMachine();
  brisane::e2e::BootFiles files(/*activeStoreOnC=*/!m.uefi);
  if (m.uefi) PutEspStore(m);
  const std::wstring marker = std::wstring(L"C:") + ImageMarkerName();
  const std::wstring environment = Downloads(m) + L"\\brs10pe.wim";
  const std::wstring holdFile = brisane::e2e::PreparedRunFolder() + L"\\hold-redirection";
  std::error_code ignored;
  // What an earlier run handed to the installer environment is gone (it ran).
  ::DeleteFileW(marker.c_str());
  ::SetFileAttributesW(InstructionFile(m).c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(InstructionFile(m).c_str());
  struct Moment {
    const wchar_t* name;
    bool duringRedirection;
  };
  for (const Moment moment :
       {Moment{L"while the environment is checked", false}, Moment{L"during the redirection", true}}) {
    SCOPED_TRACE(moment.name);
    const std::string before = StoreEntries(m);
    std::wstring target;
    std::vector<brisane::e2e::ToolRun> runs;
    if (!moment.duringRedirection) std::filesystem::remove(environment, ignored);  // checked afresh below
    {
      SimSession sim;
      OpenImagePage(sim, m);
      target = sim.Text(CGhostDlg::kIdTarget);
      const size_t mark = sim.ToolLog().size();
      if (moment.duringRedirection) {
        ASSERT_TRUE(Exists(environment)) << "the environment the first moment fetched";
        brisane::e2e::WriteBytes(holdFile, "");
        sim.HoldTool(L"bcdedit.exe", L"*/bootsequence*", holdFile);
      } else {
        // A large damaged copy, put there after the start-up: its check takes a while.
        HANDLE big = ::CreateFileW(environment.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(big, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size{};
        size.QuadPart = 8LL << 30;
        EXPECT_TRUE(::SetFilePointerEx(big, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(big));
        ::CloseHandle(big);
      }
      ASSERT_TRUE(sim.Click(CGhostDlg::kIdStartBackup));
      if (moment.duringRedirection) {
        // The entry is in the store; the run that makes it the next start-up waits.
        ASSERT_TRUE(SimSession::WaitUntil(
            [&] {
              for (const auto& run : RunsSince(sim, mark)) {
                if (run.arguments.find(L"/create") != std::wstring::npos) return true;
              }
              return false;
            },
            60000));
      } else {
        ASSERT_TRUE(SimSession::WaitUntil(
            [&] { return sim.Text(CGhostDlg::kIdStatus).find(L"校验") != std::wstring::npos; }, 60000))
            << sim.Text(CGhostDlg::kIdStatus);
        sim.Screenshot(m.uefi ? L"image-page-busy-uefi" : L"image-page-busy");
      }
      ASSERT_TRUE(CloseWhileBusy(sim));
      ::DeleteFileW(holdFile.c_str());
      ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 60000)) << ShownWindows(sim);
      runs = RunsSince(sim, mark);
    }
    EXPECT_FALSE(Restarted(runs));
    bool storeEdited = false;
    for (const auto& run : runs) storeEdited = storeEdited || run.arguments.find(L"/create") != std::wstring::npos;
    EXPECT_EQ(storeEdited, moment.duringRedirection);
    EXPECT_EQ(StoreEntries(m), before) << "the store as before";
    EXPECT_FALSE(Exists(marker));
    EXPECT_FALSE(Exists(InstructionFile(m)));
    EXPECT_FALSE(Exists(CompanionPathFor(target)));
    if (!moment.duringRedirection) {
      // The damaged copy goes; the good one comes back for the next moment.
      std::filesystem::remove(environment, ignored);
      std::filesystem::copy_file(brisane::e2e::PreparedRunFolder() + L"\\demo\\files\\brs10pe.wim", environment,
                                 ignored);
    }
  }
  if (m.uefi) std::filesystem::remove_all(brisane::e2e::PreparedRunFolder() + L"\\ESP\\EFI", ignored);
}

}  // namespace
