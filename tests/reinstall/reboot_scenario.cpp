// The end of a one-key reinstall on the simulated BIOS desktop (download place E: on the
// second disk): the reboot page records the environment, redirects the boot through the
// system's boot-configuration tool (the store simulator here), leaves the marker and the
// instruction file and restarts; and when the tool refuses the loader's creation, nothing
// is redirected, the user is told, and there is no restart.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_window.h"
#include "app/pages/reboot_dlg.h"
#include "bcd_store.h"
#include "e2e/driver/sim_driver.h"
#include "util/ini_file.h"

namespace {

using brisane::e2e::SimSession;

const std::string kLoader = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a61}";
const std::string kOptions = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a62}";
const std::string kSysLoader = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a63}";
const std::string kSysOptions = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a64}";

// The active partition of disk 0 is C:, the prefix's own drive: its store is C:\Boot\BCD.
const char kStoreBefore[] =
    "[{bootmgr}]\ntype = bootmgr\ndescription = Windows Boot Manager\n"
    "default = {c0000000-0000-0000-0000-000000000007}\n"
    "displayorder = {c0000000-0000-0000-0000-000000000007}\ntimeout = 30\n\n"
    "[{c0000000-0000-0000-0000-000000000007}]\ntype = osloader\ndescription = Windows 7\n"
    "osdevice = partition=C:\n";

std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

std::string Canonical(const std::string& text) {
  bcdsim::BcdStore store;
  std::string error;
  EXPECT_TRUE(bcdsim::ParseStore(text, store, error)) << error;
  return bcdsim::FormatStore(store);
}

bcdsim::BcdStore StoreAt(const std::wstring& path) {
  bcdsim::BcdStore store;
  std::string error;
  EXPECT_TRUE(bcdsim::ParseStore(ReadBytes(path), store, error)) << error;
  return store;
}

std::string Element(const bcdsim::BcdStore& store, const std::string& id, const std::string& name) {
  const bcdsim::BcdObject* object = store.Find(id);
  const std::string* value = object ? object->Find(name) : nullptr;
  return value ? *value : "<unset>";
}

std::wstring Decrypted(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                       const std::wstring& password) {
  wchar_t stored[1024] = {};
  ::GetPrivateProfileStringW(section, key, L"", stored, 1024, file.c_str());
  return DecryptText(stored, password);
}

// Files of the machine outside the run folder (the prefix's C:), put back afterwards.
class BootFiles {
 public:
  BootFiles() {
    for (const wchar_t* folder : {L"C:\\windows\\Boot\\DVD\\PCAT", L"C:\\windows\\Boot\\DVD\\EFI"}) {
      WriteBytes(std::wstring(folder) + L"\\boot.sdi", "SDI");
    }
    std::filesystem::remove_all(L"C:\\Boot");
    WriteBytes(L"C:\\Boot\\BCD", Canonical(kStoreBefore));
  }
  ~BootFiles() {
    std::error_code ignored;
    for (const wchar_t* path : {L"C:\\Boot", L"C:\\BrisaneBoot", L"C:\\brs10pe.wim", L"C:\\brisane_reinstall.tag",
                                L"C:\\windows\\Boot\\DVD"}) {
      std::filesystem::remove_all(path, ignored);
    }
  }
};

// Start-up done with the demo catalogue, an image chosen (position 0), the environment
// packages in the download folder; then the reboot page is shown and its worker started,
// as the download page's install-now does.
void RunRebootPage(SimSession& sim) {
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.Field(brisane::sim::kFieldCatalogueOk) == 1; }, 120000));
  ASSERT_EQ(sim.Field(brisane::sim::kFieldDownloadPlace), 2) << "the fixture's download place is E:";
  for (const char* name : {"brs7pe.wim", "brs8pe.wim", "brs10pe.wim", "brs832pe.wim"}) {
    WriteBytes(L"E:\\BrisaneDown\\" + std::wstring(name, name + strlen(name)), "WIM");
  }
  ::PostMessageW(sim.MainWindow(), kMsgImageChosen, 0, 0);
  ::PostMessageW(sim.MainWindow(), kMsgChainStep, 136, 1);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == 137; }, 20000));
  ::PostMessageW(sim.Page(137), CRebootDlg::kMsgStart, 0, 0);
}

TEST(RebootPage, RedirectsTheBootWritesTheInstructionsAndRestarts) {
  BootFiles files;
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  RunRebootPage(sim);
  sim.Screenshot(L"reboot-page");
  ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 120000)) << "the program ends for the restart";

  const auto log = sim.ToolLog();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log.back().restart) << "the restart is the last thing done";
  int bootRuns = 0;
  for (const auto& run : log) {
    if (run.restart) continue;
    EXPECT_EQ(::lstrcmpiW(run.program.c_str(), L"C:\\windows\\System32\\bcdedit.exe"), 0) << run.program;
    ++bootRuns;
  }
  EXPECT_EQ(bootRuns, 15 + 14) << "the MBR pattern and the system-disk entries";

  // The store of the active partition: our entry started at the next boot.
  const bcdsim::BcdStore store = StoreAt(L"C:\\Boot\\BCD");
  EXPECT_EQ(Element(store, kLoader, "device"), "ramdisk=[E:]\\BrisaneDown\\brs10pe.wim," + kOptions);
  EXPECT_EQ(Element(store, kLoader, "osdevice"), "ramdisk=[E:]\\BrisaneDown\\brs10pe.wim," + kOptions);
  EXPECT_EQ(Element(store, kLoader, "path"), "\\Windows\\System32\\Boot\\winload.exe");
  EXPECT_EQ(Element(store, kLoader, "winpe"), "Yes");
  EXPECT_EQ(Element(store, kLoader, "detecthal"), "Yes");
  EXPECT_EQ(Element(store, kLoader, "systemroot"), "\\Windows");
  EXPECT_EQ(Element(store, kLoader, "description"), "Brisane 系统安装环境");
  EXPECT_EQ(Element(store, kOptions, "ramdisksdidevice"), "partition=E:");
  EXPECT_EQ(Element(store, kOptions, "ramdisksdipath"), "\\BrisaneDown\\boot.sdi");
  EXPECT_EQ(Element(store, kSysLoader, "device"), "ramdisk=[C:]\\brs10pe.wim," + kSysOptions);
  EXPECT_EQ(Element(store, kSysOptions, "ramdisksdipath"), "\\BrisaneBoot\\boot.sdi");
  EXPECT_EQ(Element(store, "{bootmgr}", "bootsequence"), kSysLoader) << "the copy on the system disk starts next";
  EXPECT_EQ(Element(store, "{bootmgr}", "timeout"), "5");
  EXPECT_NE(Element(store, "{bootmgr}", "displayorder").find(kLoader), std::string::npos);
  EXPECT_EQ(Element(store, "{bootmgr}", "default"), "{c0000000-0000-0000-0000-000000000007}");
  EXPECT_EQ(ReadBytes(L"E:\\BrisaneDown\\boot.sdi"), "SDI");
  EXPECT_EQ(ReadBytes(L"C:\\brs10pe.wim"), "WIM") << "the image copied to the system drive";

  // Marker, settings and instruction files.
  EXPECT_TRUE(std::filesystem::exists(L"C:\\brisane_reinstall.tag"));
  EXPECT_EQ(Decrypted(L"E:\\BrisaneDown\\brisane_setting.ini", L"BrisanePE", L"PEImageFile", L"Brisane#Set!2024"),
            L"brs10pe.wim");
  const std::wstring task = L"E:\\BrisaneDown\\brisane_task.ini";
  EXPECT_TRUE(::GetFileAttributesW(task.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  const wchar_t* section = L"BrisaneTask";
  const wchar_t* password = L"Brisane#Ini!2024";
  EXPECT_EQ(Decrypted(task, section, L"Task", password), L"Reinstall");
  EXPECT_EQ(Decrypted(task, section, L"OptionA", password), L"Yes");
  EXPECT_EQ(Decrypted(task, section, L"OptionB", password), L"Yes");
  EXPECT_EQ(Decrypted(task, section, L"ImageKind", password), L"Standard") << "chosen on tab 1";
  EXPECT_EQ(Decrypted(task, section, L"AutoInstall", password), L"Yes");
  EXPECT_EQ(Decrypted(task, section, L"OptionC", password), L"") << "never on tabs 1-3";
  EXPECT_FALSE(Decrypted(task, section, L"ImageFile", password).empty());
  EXPECT_EQ(Decrypted(task, section, L"Source", password), L"BrisaneOneKey");
  EXPECT_FALSE(Decrypted(task, section, L"ImageOption", password).empty());
}

TEST(RebootPage, RefusedLoaderCreationMeansNoRestart) {
  BootFiles files;
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  sim.ScriptTool(L"bcdedit.exe", L"*/application osloader*", 1);
  RunRebootPage(sim);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.OtherWindows().empty(); }, 120000)) << "an error box";
  bool told = false;
  for (HWND box : sim.OtherWindows()) {
    for (const std::wstring& text : SimSession::TextsBelow(box)) told = told || text.find(L"无法") != std::wstring::npos;
  }
  EXPECT_TRUE(told);
  sim.Screenshot(L"reboot-page-not-redirected", true);
  sim.AnswerMessageBox();
  EXPECT_TRUE(sim.Running()) << "no restart";
  EXPECT_EQ(sim.Field(brisane::sim::kFieldRebootOnExit), 0);
  for (const auto& run : sim.ToolLog()) EXPECT_FALSE(run.restart);
  EXPECT_EQ(ReadBytes(L"C:\\Boot\\BCD"), Canonical(kStoreBefore)) << "the store as before";
  bool backup = false;
  for (const auto& entry : std::filesystem::directory_iterator(L"C:\\Boot")) {
    backup = backup || entry.path().filename().wstring().rfind(L"BCD.brs-", 0) == 0;
  }
  EXPECT_TRUE(backup) << "the backup stays";
  EXPECT_FALSE(std::filesystem::exists(L"C:\\brisane_reinstall.tag"));
  EXPECT_FALSE(std::filesystem::exists(L"E:\\BrisaneDown\\brisane_task.ini"));
  EXPECT_FALSE(std::filesystem::exists(L"C:\\brs10pe.wim")) << "the system copy is taken back";
  EXPECT_TRUE(sim.Close());
}

}  // namespace
