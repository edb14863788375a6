// The system image page on the simulated BIOS desktop (download place E: on the second
// disk, the active partition C:): a target on the system drive, chosen in the save dialog in
// lower case, is refused; a backup leaves the instruction file, the marker and the companion
// file, starts the installer environment at the next boot and ends with the restart; a
// second start restores an image from E: the same way.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "app/brisane_app.h"
#include "app/hub_rules.h"
#include "backup/ghost_dlg.h"
#include "backup/image_rules.h"
#include "e2e/boot_files.h"
#include "e2e/driver/sim_driver.h"
#include "e2e/startup_stand_in.h"
#include "util/ini_file.h"

namespace {

using brisane::e2e::SimSession;

const wchar_t kInstructionFile[] = L"E:\\BrisaneDown\\brisane_task.ini";

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Fills the program's file dialog (open or save) with `path` and confirms it.
bool AnswerFileDialog(const SimSession& sim, const std::wstring& path) {
  HWND dialog = nullptr;
  if (!SimSession::WaitUntil(
          [&] {
            for (HWND window : sim.OtherWindows()) {
              wchar_t name[64] = {};
              ::GetClassNameW(window, name, 64);
              if (std::wstring(name) == L"#32770") dialog = window;
            }
            return dialog != nullptr;
          },
          20000)) {
    return false;
  }
  // The file name box: cmb13 (an editable combo box) in the explorer style, edt1 otherwise.
  HWND name = ::GetDlgItem(dialog, 0x47C);
  if (name == nullptr) name = ::GetDlgItem(dialog, 0x480);
  if (name == nullptr) return false;
  ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
  return SimSession::WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 10000);
}

// An instruction entry as the installer environment reads it (value unprotected).
std::wstring Entry(const std::wstring& key) {
  wchar_t stored[1024] = {};
  ::GetPrivateProfileStringW(ImageInstructionSection(), key.c_str(), L"", stored, 1024, kInstructionFile);
  CBrisaneApp defaults;
  return DecryptText(stored, defaults.m_strIniPassword);
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The store of the active partition starts the installer environment (brs10pe.wim) once,
// at the next boot.
void ExpectNextBootStartsTheEnvironment() {
  std::string error;
  const bcdsim::BcdStore store = brisane::e2e::StoreAt(L"C:\\Boot\\BCD", &error);
  ASSERT_TRUE(error.empty()) << error;
  const std::string next = brisane::e2e::Element(store, "{bootmgr}", "bootsequence");
  const bcdsim::BcdObject* entry = store.Find(next);
  ASSERT_NE(entry, nullptr) << "no start-once entry: " << next;
  EXPECT_EQ(entry->type, "osloader");
  const std::string device = brisane::e2e::Element(store, next, "device");
  EXPECT_NE(device.find("brs10pe.wim"), std::string::npos) << device;
  EXPECT_EQ(brisane::e2e::Element(store, next, "winpe"), "Yes");
}

// The program started, the storage found, the environments in the download folder, the
// image page shown.
void OpenImagePage(SimSession& sim) {
  ASSERT_TRUE(sim.Started());
  ASSERT_EQ(brisane::e2e::FinishStartup(sim), 2) << "E: on the second disk";
  for (const wchar_t* name : {L"brs7pe.wim", L"brs8pe.wim", L"brs10pe.wim", L"brs832pe.wim"}) {
    brisane::e2e::WriteBytes(std::wstring(L"E:\\BrisaneDown\\") + name, "WIM");
  }
  ASSERT_EQ(sim.SetEnvironmentsFound(), 4);
  ASSERT_TRUE(sim.SetField(brisane::sim::kFieldPeIndex, 2));
  ::PostMessageW(sim.Control(brisane::app::kNavImage), BM_CLICK, 0, 0);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == brisane::app::kTemplateImage; }));
}

TEST(ImageBackupOnTheSimulatedMachine, BackupAndRestoreLeaveTheBootEntryAndTheInstructions) {
  brisane::e2e::BootFiles files(/*activeStoreOnC=*/true);
  const std::wstring marker = std::wstring(L"C:") + ImageMarkerName();
  std::wstring target;
  {
    SimSession sim;
    OpenImagePage(sim);
    target = sim.Text(CGhostDlg::kIdTarget);
    EXPECT_EQ(Lower(target).rfind(L"e:\\brisanedown\\", 0), 0u) << "the default target: " << target;

    // A target on the system drive, in lower case, is refused and the default stays.
    ASSERT_TRUE(sim.Click(CGhostDlg::kIdChooseTarget));
    ASSERT_TRUE(AnswerFileDialog(sim, L"c:\\system.gho"));
    ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.OtherWindows().empty(); }));
    EXPECT_NE(brisane::e2e::MessageBoxTexts(sim).find(L"系统盘"), std::wstring::npos)
        << brisane::e2e::MessageBoxTexts(sim);
    sim.Screenshot(L"image-page-system-drive-refused", true);
    ASSERT_TRUE(sim.AnswerMessageBox());
    EXPECT_EQ(sim.Text(CGhostDlg::kIdTarget), target);
    sim.Screenshot(L"image-page");

    // A target on E: is taken, with the format's extension. (Its name is plain: protected
    // values pass through the ANSI code page, which in this prefix has no Chinese.)
    ASSERT_TRUE(sim.Click(CGhostDlg::kIdChooseTarget));
    ASSERT_TRUE(AnswerFileDialog(sim, L"E:\\BrisaneDown\\SystemImage\\win10-backup"));
    ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Text(CGhostDlg::kIdTarget) != target; }))
        << brisane::e2e::MessageBoxTexts(sim);
    target = sim.Text(CGhostDlg::kIdTarget);
    EXPECT_EQ(Lower(target), L"e:\\brisanedown\\systemimage\\win10-backup.gho");

    ASSERT_TRUE(sim.Click(CGhostDlg::kIdStartBackup));
    ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running() || !sim.OtherWindows().empty(); }, 120000));
    ASSERT_FALSE(sim.Running() && !sim.OtherWindows().empty()) << brisane::e2e::MessageBoxTexts(sim);
    const auto log = sim.ToolLog();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().restart) << "the restart is the last thing done";
  }
  ExpectNextBootStartsTheEnvironment();
  ASSERT_TRUE(Exists(kInstructionFile));
  EXPECT_TRUE(::GetFileAttributesW(kInstructionFile) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(Entry(L"ImageTask"), L"ImageBackup");
  EXPECT_EQ(Entry(L"ImageFinish"), L"RestartWhenDone");
  EXPECT_EQ(Lower(Entry(L"ImageFile")), Lower(PathWithoutDrive(target)));
  EXPECT_TRUE(Exists(CompanionPathFor(target)));
  EXPECT_TRUE(Exists(marker));

  // The installer environment made the image and started Windows again; the next start
  // restores it.
  ::DeleteFileW(marker.c_str());
  ::SetFileAttributesW(kInstructionFile, FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(kInstructionFile);
  brisane::e2e::WriteBytes(target, "IMAGE");
  {
    SimSession sim;
    OpenImagePage(sim);
    ASSERT_TRUE(sim.Click(CGhostDlg::kIdChooseImage));
    ASSERT_TRUE(AnswerFileDialog(sim, target));
    ASSERT_TRUE(SimSession::WaitUntil([&] { return Lower(sim.Text(CGhostDlg::kIdImage)) == Lower(target); }))
        << brisane::e2e::MessageBoxTexts(sim);
    ASSERT_TRUE(sim.Click(CGhostDlg::kIdStartRestore));
    ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running() || !sim.OtherWindows().empty(); }, 120000));
    ASSERT_FALSE(sim.Running() && !sim.OtherWindows().empty()) << brisane::e2e::MessageBoxTexts(sim);
    EXPECT_TRUE(sim.ToolLog().back().restart);
  }
  ExpectNextBootStartsTheEnvironment();
  EXPECT_EQ(Entry(L"ImageTask"), L"ImageRestore");
  EXPECT_EQ(Entry(L"ImageTarget"), L"SystemPartition");
  EXPECT_EQ(Lower(Entry(L"ImageFile")), Lower(PathWithoutDrive(target)));
  EXPECT_TRUE(Exists(marker));
  ::DeleteFileW(marker.c_str());
}

}  // namespace
