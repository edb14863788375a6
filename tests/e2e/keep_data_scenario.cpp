// The data-keeping step of a one-key reinstall on the simulated BIOS desktop (download
// place E: on the second disk): the documents and the desktop ticked on the data-keeping
// page are copied into the backup folder by the reboot page before anything touches the
// boot; a file that could not be copied is named in a question, and only after the user
// goes on is the boot redirected and the restart recorded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/hub_rules.h"
#include "app/main_window.h"
#include "backup/backup_dlg.h"
#include "backup/data_copy_rules.h"
#include "e2e/boot_files.h"
#include "e2e/driver/sim_driver.h"
#include "e2e/startup_wait.h"
#include "framework/handles.h"
#include "reinstall/reboot_dlg.h"

namespace {

using brisane::e2e::ReadBytes;
using brisane::e2e::SimSession;
using brisane::e2e::WriteBytes;

void Tick(const SimSession& sim, int kind) {
  const UINT id = static_cast<UINT>(CbackupDlg::kIdKind) + static_cast<UINT>(kind);
  ::SendMessageW(sim.Control(brisane::pages::kTemplateKeepData, id), BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(sim.Click(id));  // the page records the ticked kinds
}

TEST(KeepDataOnTheSimulatedMachine, TickedKindsAreCopiedBeforeTheBootIsRedirected) {
  brisane::e2e::BootFiles files(/*activeStoreOnC=*/true);
  // A download finished earlier left two environments; the start-up (no catalogue) finds
  // them and chooses the newer one.
  ASSERT_TRUE(brisane::e2e::PutEnvironmentsOnDisk(L"E:\\BrisaneDown", {L"7pe", L"10pe"}));
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::WaitForStartupCollection(sim));
  ASSERT_EQ(sim.Field(brisane::sim::kFieldDownloadPlace), 2) << "E: on the second disk";
  ASSERT_EQ(sim.Field(brisane::sim::kFieldPeIndex), 2);

  const std::wstring user = sim.RunFolder() + L"\\用户\\";
  const std::wstring documents = user + DataKindOf(kDataDocuments).subfolder;
  WriteBytes(documents + L"\\合同\\租房合同.pdf", "lease");
  WriteBytes(user + DataKindOf(kDataDesktop).subfolder + L"\\待办.txt", "todo");
  WriteBytes(user + DataKindOf(kDataFavorites).subfolder + L"\\link.url", "not ticked");
  const std::wstring locked = documents + L"\\邮件.pst";
  WriteBytes(locked, "mail");
  brisane::fw::UniqueFile holder(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);

  // The reinstall chain: the data-keeping page with documents and desktop ticked ...
  ::PostMessageW(sim.MainWindow(), kMsgChainStep, brisane::pages::kTemplateHome, 1);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == brisane::pages::kTemplateKeepData; }));
  Tick(sim, kDataDocuments);
  Tick(sim, kDataDesktop);
  const std::wstring backup = L"E:\\BrisaneDown\\" + std::wstring(PersonalBackupFolderName());
  EXPECT_EQ(sim.Text(CbackupDlg::kIdFolderLink), L"资料备份文件夹：" + backup);
  sim.Screenshot(L"keep-data-page");

  // ... then the reboot page, whose worker starts as the download page's install-now does.
  ::PostMessageW(sim.MainWindow(), kMsgChainStep, brisane::pages::kTemplateDownload, 1);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == brisane::pages::kTemplateReboot; }));
  ::PostMessageW(sim.Page(brisane::pages::kTemplateReboot), CRebootDlg::kMsgStart, 0, 0);

  // The locked file is named in a question; at that moment the other files are copied and
  // nothing has touched the boot yet.
  const std::wstring question = brisane::e2e::WaitForMessageBox(sim);
  ASSERT_FALSE(question.empty()) << "no question came";
  EXPECT_NE(question.find(L"1 个未能复制"), std::wstring::npos) << question;
  EXPECT_NE(question.find(locked), std::wstring::npos) << question;
  EXPECT_EQ(ReadBytes(backup + L"\\Documents\\合同\\租房合同.pdf"), "lease");
  EXPECT_EQ(ReadBytes(backup + L"\\Desktop\\待办.txt"), "todo");
  EXPECT_FALSE(std::filesystem::exists(backup + L"\\Favorites")) << "not ticked";
  EXPECT_TRUE(sim.ToolLog().empty()) << "no boot tool ran before the copy was done";
  sim.Screenshot(L"keep-data-question", true);

  // Going on: the boot is redirected and the restart recorded last.
  ASSERT_TRUE(sim.AnswerMessageBox(true));
  ASSERT_TRUE(SimSession::WaitUntil([&] { return !sim.Running(); }, 120000)) << brisane::e2e::MessageBoxTexts(sim);
  const auto log = sim.ToolLog();
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log.back().restart);
  EXPECT_EQ(brisane::e2e::RunsMissingFromActionLog(sim, L"E:\\BrisaneDown\\brisane.log"), std::vector<std::wstring>{});
  std::string error;
  const bcdsim::BcdStore store = brisane::e2e::StoreAt(L"C:\\Boot\\BCD", &error);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_NE(brisane::e2e::Element(store, "{bootmgr}", "bootsequence"), "<unset>") << "the next start is redirected";
  EXPECT_EQ(ReadBytes(backup + L"\\Documents\\合同\\租房合同.pdf"), "lease") << "the copies stay";
}

}  // namespace
