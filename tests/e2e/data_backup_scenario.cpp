// The personal data page on the simulated machine: a documents tree with nested folders, a
// Chinese name, a read-only file and a file another program holds open is backed up to the
// default folder on D:, backed up again without overwriting, and restored after it was lost.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/hub_rules.h"
#include "backup/data_copy.h"
#include "backup/sbackup_dlg.h"
#include "e2e/driver/sim_driver.h"
#include "e2e/startup_wait.h"
#include "framework/handles.h"
#include "util/file_helpers.h"
#include "util/path_text.h"

namespace {

using brisane::e2e::SimSession;
using brisane::fw::UniqueFile;

void Write(const std::wstring& path, const std::string& bytes, DWORD attributes = 0) {
  ASSERT_TRUE(MakeFolderTree(ParentDirectory(path)));
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  {
    UniqueFile file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << path;
    DWORD written = 0;
    ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  if (attributes) ::SetFileAttributesW(path.c_str(), attributes);
}

std::string Read(const std::wstring& path) {
  UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return "<missing>";
  std::string bytes(4096, '\0');
  DWORD got = 0;
  ::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  bytes.resize(got);
  return bytes;
}

bool ReadOnly(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

void Tick(const SimSession& sim, UINT id, bool checked) {
  ::SendMessageW(sim.Control(brisane::pages::kTemplateData, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Clicks `id`, waits for the run's final message box, answers it and gives its texts.
std::wstring RunAndReadReport(const SimSession& sim, UINT id, const wchar_t* screenshot = nullptr) {
  EXPECT_TRUE(sim.Click(id));
  const std::wstring text = brisane::e2e::WaitForMessageBox(sim);
  EXPECT_FALSE(text.empty()) << "no report came";
  if (screenshot) sim.Screenshot(screenshot, true);
  EXPECT_TRUE(sim.AnswerMessageBox());
  EXPECT_TRUE(SimSession::WaitUntil([&] { return sim.OtherWindows().empty() && sim.Enabled(id); }, 10000));
  return text;
}

TEST(DataBackupOnTheSimulatedMachine, BackupCountsAreRightAndTheRestoreBringsTheFilesBack) {
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::WaitForStartupCollection(sim));
  ASSERT_EQ(sim.Field(brisane::sim::kFieldDownloadPlace), 1) << "D: on the system disk";

  // The simulated user's documents (the machine keeps them in its run folder).
  const std::wstring documents = sim.RunFolder() + L"\\用户\\" + DataKindOf(kDataDocuments).subfolder;
  Write(documents + L"\\报告\\2024\\年度总结.docx", "summary");
  Write(documents + L"\\报告\\预算.xlsx", "budget");
  Write(documents + L"\\只读说明.txt", "read only", FILE_ATTRIBUTE_READONLY);
  const std::wstring locked = documents + L"\\邮件.pst";
  Write(locked, "mail");
  UniqueFile holder(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);

  ::PostMessageW(sim.Control(brisane::app::kNavData), BM_CLICK, 0, 0);  // as the mouse does
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == brisane::pages::kTemplateData; }));
  const std::wstring backup = JoinPath(L"D:\\BrisaneDown", PersonalBackupFolderName());
  EXPECT_EQ(sim.Text(CSBackupDlg::kIdBackupFolder), backup);
  EXPECT_EQ(sim.Text(CSBackupDlg::kIdRestoreFolder), backup);

  Tick(sim, static_cast<UINT>(CSBackupDlg::kIdBackupKind) + kDataDocuments, true);
  sim.Screenshot(L"data-page");
  std::wstring report = RunAndReadReport(sim, CSBackupDlg::kIdStartBackup, L"data-page-report");
  EXPECT_NE(report.find(L"已复制 3 个文件"), std::wstring::npos) << report;
  EXPECT_NE(report.find(L"1 个未能复制"), std::wstring::npos) << report;
  EXPECT_NE(report.find(locked), std::wstring::npos) << "the failure is named: " << report;
  EXPECT_EQ(report.find(L"跳过"), std::wstring::npos) << report;
  const std::wstring saved = JoinPath(backup, DataKindOf(kDataDocuments).subfolder);
  EXPECT_EQ(Read(saved + L"\\报告\\2024\\年度总结.docx"), "summary");
  EXPECT_EQ(Read(saved + L"\\报告\\预算.xlsx"), "budget");
  EXPECT_TRUE(ReadOnly(saved + L"\\只读说明.txt"));
  EXPECT_EQ(::GetFileAttributesW((saved + L"\\邮件.pst").c_str()), INVALID_FILE_ATTRIBUTES)
      << "a file that could not be copied is not left half-written";

  // Without overwriting: the file released since and a new one are copied, nothing else.
  holder.Reset();
  Write(documents + L"\\新文档.txt", "new");
  Write(documents + L"\\报告\\预算.xlsx", "budget, changed");
  Tick(sim, CSBackupDlg::kIdBackupOverwrite, false);
  report = RunAndReadReport(sim, CSBackupDlg::kIdStartBackup);
  EXPECT_NE(report.find(L"已复制 2 个文件"), std::wstring::npos) << report;
  EXPECT_NE(report.find(L"跳过 3 个"), std::wstring::npos) << report;
  EXPECT_EQ(report.find(L"未能复制"), std::wstring::npos) << report;
  EXPECT_EQ(Read(saved + L"\\报告\\预算.xlsx"), "budget") << "the older copy stays";
  EXPECT_EQ(Read(saved + L"\\邮件.pst"), "mail");
  EXPECT_EQ(Read(saved + L"\\新文档.txt"), "new");

  // The documents are lost; the restore from the same folder brings all five back.
  ASSERT_TRUE(DeleteDirectoryTree(documents.c_str()));
  Tick(sim, static_cast<UINT>(CSBackupDlg::kIdRestoreKind) + kDataDocuments, true);
  report = RunAndReadReport(sim, CSBackupDlg::kIdStartRestore);
  EXPECT_NE(report.find(L"已复制 5 个文件"), std::wstring::npos) << report;
  EXPECT_EQ(Read(documents + L"\\报告\\2024\\年度总结.docx"), "summary");
  EXPECT_EQ(Read(documents + L"\\报告\\预算.xlsx"), "budget");
  EXPECT_EQ(Read(documents + L"\\邮件.pst"), "mail");
  EXPECT_EQ(Read(documents + L"\\新文档.txt"), "new");
  EXPECT_TRUE(ReadOnly(documents + L"\\只读说明.txt"));

  // The folder browser asks with a prompt (where it starts is checked by the page's test on C:;
  // this prefix's shell does not list the simulated drives).
  ASSERT_TRUE(sim.Click(CSBackupDlg::kIdChooseBackup));
  std::wstring texts;
  ASSERT_TRUE(SimSession::WaitUntil([&] {
    texts = brisane::e2e::MessageBoxTexts(sim);
    return texts.find(L"请选择保存个人资料备份的文件夹") != std::wstring::npos;
  })) << texts;
  sim.Screenshot(L"data-page-folder-browser", true);
  const std::vector<HWND> browsers = sim.OtherWindows();
  ASSERT_EQ(browsers.size(), 1u);
  ::PostMessageW(browsers.front(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_TRUE(SimSession::WaitUntil([&] { return sim.OtherWindows().empty(); }));
  EXPECT_EQ(sim.Text(CSBackupDlg::kIdBackupFolder), backup) << "cancelled: the folder stays";
  EXPECT_TRUE(sim.Close());
  for (const auto& run : sim.ToolLog()) EXPECT_FALSE(run.restart);
}

// A backup long enough to watch: the page shows its busy animation while it copies.
TEST(DataBackupOnTheSimulatedMachine, BusyViewWhileCopying) {
  SimSession sim;
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(brisane::e2e::WaitForStartupCollection(sim));
  const std::wstring documents = sim.RunFolder() + L"\\用户\\" + DataKindOf(kDataDocuments).subfolder;
  DeleteDirectoryTree(documents.c_str());  // what the test before left there
  const std::string chunk(16 * 1024 * 1024, 'd');
  for (int i = 0; i < 40; ++i) Write(documents + L"\\大文件\\" + std::to_wstring(i) + L".bin", chunk);
  ::PostMessageW(sim.Control(brisane::app::kNavData), BM_CLICK, 0, 0);
  ASSERT_TRUE(SimSession::WaitUntil([&] { return sim.ShownPage() == brisane::pages::kTemplateData; }));
  Tick(sim, static_cast<UINT>(CSBackupDlg::kIdBackupKind) + kDataDocuments, true);
  Tick(sim, static_cast<UINT>(CSBackupDlg::kIdBackupKind) + kDataDocuments + 1, false);
  Tick(sim, static_cast<UINT>(CSBackupDlg::kIdBackupKind) + kDataDocuments + 2, false);
  ASSERT_TRUE(sim.Click(CSBackupDlg::kIdStartBackup));
  EXPECT_TRUE(SimSession::WaitUntil([&] { return sim.Visible(CSBackupDlg::kIdAnimation); }, 10000));
  sim.Screenshot(L"data-page-busy");
  const std::wstring report = brisane::e2e::WaitForMessageBox(sim);
  EXPECT_NE(report.find(L"已复制 40 个文件"), std::wstring::npos) << report;
  EXPECT_TRUE(sim.AnswerMessageBox());
  EXPECT_TRUE(sim.Close());
  DeleteDirectoryTree(documents.c_str());
  DeleteDirectoryTree(JoinPath(L"D:\\BrisaneDown", PersonalBackupFolderName()).c_str());
}

}  // namespace
