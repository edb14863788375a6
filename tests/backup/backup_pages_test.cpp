// The personal data page and the data-keeping step (its page and the step the reboot worker
// runs) in a host window, with the user's folders, the download folder and the answers of
// message boxes under the test's control.
#include "backup/backup_dlg.h"
#include "backup/keep_data.h"
#include "backup/sbackup_dlg.h"
#include "page_test_support.h"

namespace {

using namespace backup_test;

// ---- personal data page ----

class DataPageTest : public PagesTest {
 protected:
  // Each test gets a fresh page inside the host window. Its message boxes go to Recorder(), whose
  // questions and types the tests read back from asked_.
  void SetUp() override {
    PagesTest::SetUp();
    app_.m_strSysDrive = L"S:";  // the test's folders lie on C:, which is not the system here
    page_ = std::make_unique<CSBackupDlg>(app_);
    ASSERT_TRUE(page_->Create(host_.Hwnd()));
    page_->SetAsk(Recorder());
  }
  // The page goes before PagesTest::TearDown, so it never outlives the host window it was created
  // in.
  void TearDown() override {
    page_.reset();
    PagesTest::TearDown();
  }
  // Starts a run with the command `id` and waits for its final message.
  void Run(UINT id) {
    const size_t before = asked_.size();
    Click(page_->Hwnd(), id);
    // A new message alone does not end the run; the page must also have stopped working.
    ASSERT_TRUE(PumpUntil([&] { return asked_.size() > before && !page_->IsWorking(); }));
  }
  std::unique_ptr<CSBackupDlg> page_;
};

// Each refused start shows exactly one error box and starts nothing, giving five boxes in all.
TEST_F(DataPageTest, StartChecksRefuseWithAMessageAndStartNothing) {
  Click(page_->Hwnd(), CSBackupDlg::kIdStartBackup);  // no folder yet
  // From here the page has a folder, so the next starts are refused for their unticked kinds and
  // not for a missing folder.
  page_->RefreshDefaultFolder();
  Click(page_->Hwnd(), CSBackupDlg::kIdStartBackup);   // no kind ticked
  Click(page_->Hwnd(), CSBackupDlg::kIdStartRestore);  // no kind ticked
  Check(page_->Hwnd(), CSBackupDlg::kIdRestoreKind, true);
  Click(page_->Hwnd(), CSBackupDlg::kIdStartRestore);  // nothing backed up there
  // A backup folder inside the documents folder would copy older backups into itself.
  page_->SetChooseFolder([] { return JoinPath(TestUserFolder(kDataDocuments), L"备份"); });
  // With the chooser injected, the choose button takes its folder without opening a browser.
  Click(page_->Hwnd(), CSBackupDlg::kIdChooseBackup);
  Check(page_->Hwnd(), CSBackupDlg::kIdBackupKind, true);
  Click(page_->Hwnd(), CSBackupDlg::kIdStartBackup);

  // Five starts were refused, and every box carries the error icon.
  ASSERT_EQ(asked_.size(), 5u);
  for (const Asked& a : asked_) EXPECT_EQ(a.type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR)) << a.text;
  // The last refusal, for a folder inside the documents folder, names that folder.
  EXPECT_NE(asked_[4].text.find(L"我的文档"), std::wstring::npos);
  EXPECT_FALSE(page_->IsWorking());
  EXPECT_EQ(page_->View(), CSBackupDlg::kIdleView);
}

// The loop answers the system-drive question with no first, then with yes. Only yes goes on to
// copy, so only then does the test pump until the report arrives and the page is idle.
TEST_F(DataPageTest, ABackupToTheSystemDriveIsAskedFirstAndNoKeepsItFromStarting) {
  Write(JoinPath(TestUserFolder(kDataDocuments), L"简历.docx"), "cv");
  app_.m_strSysDrive = L"C:";  // the test's folders lie on C:
  // The default folder lies below the download folder, here on C:. With C: as the system drive, a
  // start must ask first.
  page_->RefreshDefaultFolder();
  const std::wstring saved = JoinPath(page_->BackupFolder(), DataKindOf(kDataDocuments).subfolder);
  Check(page_->Hwnd(), CSBackupDlg::kIdBackupKind + kDataDocuments, true);
  for (const int answer : {IDNO, IDYES}) {
    asked_.clear();
    page_->SetAsk(Recorder(answer));
    Click(page_->Hwnd(), CSBackupDlg::kIdStartBackup);
    // After yes, the first message is still the question; the report follows it.
    if (answer == IDYES) ASSERT_TRUE(PumpUntil([&] { return asked_.size() > 1 && !page_->IsWorking(); }));
    ASSERT_FALSE(asked_.empty());
    const Asked& question = asked_.front();
    EXPECT_EQ(question.type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(question.type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2)) << "no is the default";
    EXPECT_NE(question.text.find(L"系统盘（C:）"), std::wstring::npos) << question.text;
    EXPECT_NE(question.text.find(L"重装后不会保留"), std::wstring::npos) << question.text;
    if (answer == IDNO) {
      EXPECT_EQ(asked_.size(), 1u);
      EXPECT_FALSE(page_->IsWorking());
      EXPECT_FALSE(Exists(saved)) << "nothing written after no";
    } else {
      EXPECT_EQ(Read(JoinPath(saved, L"简历.docx")), "cv");
    }
  }
  // Another drive is not asked about.
  app_.m_strSysDrive = L"S:";
  // With S: as the system drive, the same folder raises no question, and the one message is the OK
  // report.
  asked_.clear();
  page_->SetAsk(Recorder());
  Run(CSBackupDlg::kIdStartBackup);
  EXPECT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_.front().type & MB_TYPEMASK, static_cast<UINT>(MB_OK)) << asked_.front().text;
}

// Takes the folder browser's choice as it opens (from a timer of its modal loop).
void CALLBACK TakeBrowserChoice(HWND, UINT, UINT_PTR timer, DWORD) {
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND hwnd, LPARAM timer) -> BOOL {
        // The browser: the thread's one visible top-level window that is not the program's.
        if (!::IsWindowVisible(hwnd) || brisane::fw::Window::FromHandle(hwnd)) return TRUE;
        ::KillTimer(nullptr, static_cast<UINT_PTR>(timer));
        ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // Returning FALSE ends the enumeration at the first match. IDOK is then posted once, and
        // the timer is killed before it fires again.
        return FALSE;
      },
      static_cast<LPARAM>(timer));
}

// The first click sets the shown folder through the injected chooser. The second opens the real
// browser, which is accepted unchanged, so the folder it returns is the one it started at.
TEST_F(DataPageTest, TheFolderBrowserStartsAtTheFolderShown) {
  // Not below the temporary folder: the browser does not show hidden folders such as AppData.
  const std::wstring top = L"C:\\bp_browse_" + MakeRandomName();
  const std::wstring chosen = JoinPath(top, L"备份到这里");
  ASSERT_TRUE(MakeFolderTree(chosen));
  page_->SetChooseFolder([&] { return chosen; });
  Click(page_->Hwnd(), CSBackupDlg::kIdChooseBackup);
  ASSERT_EQ(page_->BackupFolder(), chosen);
  // The real browser now: taken as it opens, it gives back the folder the page showed.
  page_->SetChooseFolder(nullptr);
  // A timer without a window fires on this thread. The browser's modal loop dispatches it while
  // the browser is open, and the test does not block.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 200, &TakeBrowserChoice);
  Click(page_->Hwnd(), CSBackupDlg::kIdChooseBackup);
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(page_->BackupFolder(), chosen);
  // The tree lies outside the test's root, so the test removes it itself.
  DeleteDirectoryTree(top.c_str());
}

// Four files are set up, one of them held open, to check what a first backup, a second backup
// without overwrite, and a restore each copy, skip or fail.
TEST_F(DataPageTest, BackupThenBackupAgainWithoutOverwritingThenRestore) {
  const std::wstring documents = TestUserFolder(kDataDocuments), desktop = TestUserFolder(kDataDesktop);
  Write(JoinPath(documents, L"合同\\2024\\租房合同.docx"), "lease");
  Write(JoinPath(documents, L"只读.txt"), "ro", FILE_ATTRIBUTE_READONLY);
  Write(JoinPath(desktop, L"便签.txt"), "note");
  const std::wstring locked = JoinPath(documents, L"正在编辑.xlsx");
  Write(locked, "busy");
  // Share mode 0 refuses every other open. While holder lives, copying this file fails.
  UniqueFile holder(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);

  page_->RefreshDefaultFolder();
  const std::wstring backup = page_->BackupFolder();
  // The default backup folder is the personal backup folder below the download folder.
  EXPECT_EQ(backup, JoinPath(app_.m_strDownloadDir, PersonalBackupFolderName()));
  Check(page_->Hwnd(), CSBackupDlg::kIdBackupKind + kDataDocuments, true);
  Check(page_->Hwnd(), CSBackupDlg::kIdBackupKind + kDataDesktop, true);
  Run(CSBackupDlg::kIdStartBackup);

  const std::wstring savedDocuments = JoinPath(backup, DataKindOf(kDataDocuments).subfolder);
  EXPECT_EQ(Read(JoinPath(savedDocuments, L"合同\\2024\\租房合同.docx")), "lease");
  EXPECT_EQ(Read(JoinPath(JoinPath(backup, DataKindOf(kDataDesktop).subfolder), L"便签.txt")), "note");
  EXPECT_FALSE(Exists(JoinPath(savedDocuments, L"正在编辑.xlsx")));
  // Three of the four files are copied; the held file is the one failure.
  EXPECT_EQ(page_->LastTally().Copied(), 3u);
  EXPECT_EQ(page_->LastTally().Failed(), 1u);
  // The final report carries a warning icon and names the failed file by its full path.
  const Asked& report = asked_.back();
  EXPECT_EQ(report.type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_NE(report.text.find(L"已复制 3 个"), std::wstring::npos) << report.text;
  EXPECT_NE(report.text.find(L"1 个未能复制"), std::wstring::npos);
  EXPECT_NE(report.text.find(locked), std::wstring::npos);

  // Again without overwriting: only the file made since is copied.
  holder.Reset();
  // The lock is released, a desktop file is added and a saved document is changed, all before the
  // second run.
  Write(JoinPath(desktop, L"新建.txt"), "new");
  Write(JoinPath(documents, L"合同\\2024\\租房合同.docx"), "changed");
  // With overwrite off, files already in the backup are skipped even when their source changed.
  Check(page_->Hwnd(), CSBackupDlg::kIdBackupOverwrite, false);
  Run(CSBackupDlg::kIdStartBackup);
  EXPECT_EQ(page_->LastTally().Copied(), 2u);  // the new file and the one locked before
  // The three skipped are the two documents and the desktop note saved by the first run.
  EXPECT_EQ(page_->LastTally().Skipped(), 3u);
  EXPECT_EQ(page_->LastTally().Failed(), 0u);
  // The changed text did not reach the backup, because the existing copy was skipped.
  EXPECT_EQ(Read(JoinPath(savedDocuments, L"合同\\2024\\租房合同.docx")), "lease");
  EXPECT_EQ(asked_.back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));

  // The documents are lost; the restore brings them back.
  DeleteDirectoryTree(documents.c_str());
  // Only documents are restored. The backup now holds its three files, including the file that was
  // held during the first run.
  Check(page_->Hwnd(), CSBackupDlg::kIdRestoreKind + kDataDocuments, true);
  Run(CSBackupDlg::kIdStartRestore);
  EXPECT_EQ(page_->LastTally().Copied(), 3u);
  EXPECT_EQ(Read(JoinPath(documents, L"合同\\2024\\租房合同.docx")), "lease");
  EXPECT_EQ(Read(JoinPath(documents, L"正在编辑.xlsx")), "busy");
  // The read-only attribute survives the round trip through the backup.
  EXPECT_TRUE(::GetFileAttributesW(JoinPath(documents, L"只读.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_NE(asked_.back().text.find(L"还原"), std::wstring::npos);
}

// Pictures are taken only when a shot folder is set, and otherwise the test is skipped.
TEST_F(DataPageTest, Screenshot) {
  if (ShotFolder().empty()) GTEST_SKIP() << "BRISANE_PAGE_SHOTS not set";
  page_->RefreshDefaultFolder();
  Check(page_->Hwnd(), CSBackupDlg::kIdBackupKind + kDataDocuments, true);
  Check(page_->Hwnd(), CSBackupDlg::kIdRestoreKind + kDataDocuments, true);
  ::SetWindowPos(page_->Hwnd(), nullptr, 0, 0, 800, 460, SWP_NOZORDER | SWP_SHOWWINDOW);
  EXPECT_TRUE(SaveWindowPicture(page_->Hwnd(), JoinPath(ShotFolder(), L"data-page.bmp")));
}

// A desktop subfolder makes the restore folder hold some backup, so the start is not refused. The
// ticked documents kind has none, and the run reports zero copied instead of an error.
TEST_F(DataPageTest, RestoreOfAKindWithoutBackupCopiesNothing) {
  page_->RefreshDefaultFolder();
  MakeFolderTree(JoinPath(page_->RestoreFolder(), DataKindOf(kDataDesktop).subfolder));
  Check(page_->Hwnd(), CSBackupDlg::kIdRestoreKind + kDataDocuments, true);
  Run(CSBackupDlg::kIdStartRestore);
  EXPECT_EQ(page_->LastTally().Total(), 0u);
  EXPECT_NE(asked_.back().text.find(L"已复制 0 个"), std::wstring::npos);
}

// ---- data-keeping step ----

class KeepDataPageTest : public PagesTest {
 protected:
  // The keep-data page sits in the same host window, which records the messages the page sends it.
  void SetUp() override {
    PagesTest::SetUp();
    page_ = std::make_unique<CbackupDlg>(app_);
    ASSERT_TRUE(page_->Create(host_.Hwnd()));
  }
  // The page goes before the host's teardown, so it never outlives its parent window.
  void TearDown() override {
    page_.reset();
    PagesTest::TearDown();
  }
  std::unique_ptr<CbackupDlg> page_;
};

// Check only sets a box. The click's command is what makes the page store the ticked kinds in the
// app.
TEST_F(KeepDataPageTest, AllKindsBoxTicksAndUnticksTheThreeAndTheAppRecordsThem) {
  HWND page = page_->Hwnd();
  Check(page, CbackupDlg::kIdKind + kDataDesktop, true);
  Click(page, CbackupDlg::kIdKind + kDataDesktop);  // the click is what records
  EXPECT_EQ(app_.m_nKeepDataKinds, DataKindBit(kDataDesktop));

  // Ticking the all-kinds box ticks every kind box, and the app then holds 7.
  Check(page, CbackupDlg::kIdAllKinds, true);
  Click(page, CbackupDlg::kIdAllKinds);
  for (int kind = 0; kind < kDataKindCount; ++kind) EXPECT_TRUE(IsTicked(page, CbackupDlg::kIdKind + kind));
  EXPECT_EQ(app_.m_nKeepDataKinds, 7u);

  // Unticking it clears every kind box and leaves 0 in the app.
  Check(page, CbackupDlg::kIdAllKinds, false);
  Click(page, CbackupDlg::kIdAllKinds);
  for (int kind = 0; kind < kDataKindCount; ++kind) EXPECT_FALSE(IsTicked(page, CbackupDlg::kIdKind + kind));
  EXPECT_EQ(app_.m_nKeepDataKinds, 0u);

  // Ticking the kinds one by one gives the same 7 but leaves the all-kinds box unticked: that box
  // does not follow the kind boxes.
  for (int kind = 0; kind < kDataKindCount; ++kind) {
    Check(page, CbackupDlg::kIdKind + kind, true);
    Click(page, CbackupDlg::kIdKind + kind);
  }
  EXPECT_FALSE(IsTicked(page, CbackupDlg::kIdAllKinds));
  EXPECT_EQ(app_.m_nKeepDataKinds, 7u);
}

TEST_F(KeepDataPageTest, Screenshot) {
  if (ShotFolder().empty()) GTEST_SKIP() << "BRISANE_PAGE_SHOTS not set";
  page_->RefreshDataFolder();
  Check(page_->Hwnd(), CbackupDlg::kIdKind + kDataDocuments, true);
  ::SetWindowPos(page_->Hwnd(), nullptr, 0, 0, 800, 460, SWP_NOZORDER | SWP_SHOWWINDOW);
  EXPECT_TRUE(SaveWindowPicture(page_->Hwnd(), JoinPath(ShotFolder(), L"keep-data-page.bmp")));
}

// Only Next and Previous reach the host, as two chain-step messages whose l is 1 and -1. The IDOK
// and IDCANCEL commands that Enter and Escape send neither post anything nor close the page.
TEST_F(KeepDataPageTest, NextAndBackStepTheChainAndEnterOrEscapeDoNothing) {
  Click(page_->Hwnd(), CbackupDlg::kIdNext);
  Click(page_->Hwnd(), CbackupDlg::kIdPrevious);
  ::SendMessageW(page_->Hwnd(), WM_COMMAND, IDOK, 0);
  ::SendMessageW(page_->Hwnd(), WM_COMMAND, IDCANCEL, 0);
  ASSERT_EQ(host_.received.size(), 2u);
  EXPECT_EQ(host_.received[0].message, kMsgChainStep);
  EXPECT_EQ(host_.received[0].w, 134u);
  EXPECT_EQ(host_.received[0].l, 1);
  EXPECT_EQ(host_.received[1].l, -1);
  EXPECT_TRUE(::IsWindow(page_->Hwnd()));
}

// Refreshing stores the folder in the app, creates it on disk, and points the link and its text at
// it.
TEST_F(KeepDataPageTest, RefreshMakesTheBackupFolderAndLinksIt) {
  page_->RefreshDataFolder();
  const std::wstring folder = JoinPath(app_.m_strDownloadDir, PersonalBackupFolderName());
  EXPECT_EQ(app_.m_strBackupDir, folder);
  EXPECT_TRUE(Exists(folder));
  EXPECT_EQ(page_->FolderLink().Target(), folder);
  EXPECT_NE(page_->FolderLink().GetText().find(folder), std::wstring::npos);
}

// ---- the step the reboot worker runs ----

class KeepDataStepTest : public PagesTest {
 protected:
  // Status texts are collected in order, and the question, if any, gets `answer`. The result is
  // the step's own: false stops the reinstall.
  bool RunStep(int answer, CopyTally* tally = nullptr) {
    KeepDataHooks hooks;
    hooks.status = [this](const std::wstring& text) { status_.push_back(text); };
    hooks.ask = Recorder(answer);
    return RunKeepDataStep(app_, hooks, tally);
  }
  std::vector<std::wstring> status_;
};

// With no kinds ticked, the step succeeds without a question and does not even create the backup
// folder.
TEST_F(KeepDataStepTest, NothingTickedGoesOnWithoutCopying) {
  app_.m_strBackupDir = JoinPath(root_, L"keep");
  app_.m_nKeepDataKinds = 0;
  Write(JoinPath(TestUserFolder(kDataDocuments), L"a.txt"), "a");
  EXPECT_TRUE(RunStep(IDNO));
  EXPECT_TRUE(asked_.empty());
  EXPECT_FALSE(Exists(app_.m_strBackupDir));
}

// Only the ticked documents and favorites are copied. The question comes only once a file fails,
// and the answer decides whether the step succeeds.
TEST_F(KeepDataStepTest, CopiesTheTickedKindsAndAsksOnlyWhenFilesFailed) {
  app_.m_strBackupDir = JoinPath(root_, L"keep");
  app_.m_nKeepDataKinds = DataKindBit(kDataDocuments) | DataKindBit(kDataFavorites);
  Write(JoinPath(TestUserFolder(kDataDocuments), L"简历\\简历.doc"), "cv");
  Write(JoinPath(TestUserFolder(kDataFavorites), L"站点.url"), "url");
  Write(JoinPath(TestUserFolder(kDataDesktop), L"not-ticked.txt"), "x");
  CopyTally tally;
  EXPECT_TRUE(RunStep(IDNO, &tally));
  EXPECT_TRUE(asked_.empty());
  // Two files are copied, one per ticked kind; the desktop file is not ticked.
  EXPECT_EQ(tally.Copied(), 2u);
  EXPECT_EQ(
      Read(JoinPath(app_.m_strBackupDir, std::wstring(DataKindOf(kDataDocuments).subfolder) + L"\\简历\\简历.doc")),
      "cv");
  EXPECT_FALSE(Exists(JoinPath(app_.m_strBackupDir, DataKindOf(kDataDesktop).subfolder)));
  ASSERT_FALSE(status_.empty());
  // Each kind holds one file, so the last progress text ends at one of one.
  EXPECT_NE(status_.back().find(L"1/1"), std::wstring::npos);

  const std::wstring locked = JoinPath(TestUserFolder(kDataDocuments), L"locked.pst");
  Write(locked, "mail");
  // The holder stays open for the rest of the test, so both later runs meet the same failed file.
  UniqueFile holder(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(RunStep(IDNO));  // the user stops the reinstall
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
  EXPECT_NE(asked_[0].text.find(locked), std::wstring::npos);
  EXPECT_TRUE(RunStep(IDYES));  // or goes on without that file
}

// With this download place, the step asks before copying. No stops the step, and yes goes on
// without copying.
TEST_F(KeepDataStepTest, AFolderOnTheSystemDriveIsSaidNotToSurvive) {
  app_.m_nDownloadPlace = 3;
  app_.m_strBackupDir = JoinPath(root_, L"keep");
  app_.m_nKeepDataKinds = DataKindBit(kDataDocuments);
  Write(JoinPath(TestUserFolder(kDataDocuments), L"a.txt"), "a");
  EXPECT_FALSE(RunStep(IDNO));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_NE(asked_[0].text.find(L"系统盘"), std::wstring::npos);
  EXPECT_NE(asked_[0].text.find(L"不会保留"), std::wstring::npos);
  EXPECT_TRUE(RunStep(IDYES));
  EXPECT_FALSE(Exists(app_.m_strBackupDir));  // nothing is copied where it would be lost
}

}  // namespace
