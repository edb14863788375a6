// The system image page in a host window: default target, format switches, the refusal of
// the system drive, the variant radios and a preparation that fails before the boot.
#include "backup/ghost_dlg.h"
#include "backup/image_rules.h"
#include "catalogue/item_files.h"
#include "page_test_support.h"
#include "reinstall/app_boot.h"
#include "support/disk_full_text.h"
#include "support/loopback_server.h"
#include "support/tooltip_text.h"

namespace {

using namespace backup_test;
using Made = brisane::reinstall::ReinstallBootResult;

// ---- system image page ----

class ImagePageTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    app_.m_strSysDrive = L"S:";  // the test's files lie on C:, which is not the system here
    app_.m_strImageNameTag = L"系统备份";
    app_.m_strOsShortName = L"Win10";
    app_.m_bWow64 = TRUE;
    page_ = std::make_unique<CGhostDlg>(app_);
    ASSERT_TRUE(page_->Create(host_.Hwnd()));
    page_->SetAsk(Recorder());
  }
  void TearDown() override {
    page_.reset();
    PagesTest::TearDown();
  }
  // The chosen installer environment: a valid copy was found at start-up, so none is fetched.
  void EnvironmentFoundAtStartup() {
    app_.m_arrPe.clear();
    for (const wchar_t* name : {L"brs7pe.iso", L"brs8pe.iso", L"brs10pe.iso"}) {
      COnlinefileinfo environment;
      environment.fileName = name;
      environment.state = 2;
      app_.m_arrPe.push_back(environment);
    }
    app_.m_nPeIndex = 2;
  }
  // A backup target off the (stand-in) system drive, and the system drive's root writable.
  void BackupTargetInScratch() {
    app_.m_strSysDrive = L"\\\\?\\" + root_;
    target_ = JoinPath(root_, L"images\\image.gho");
    page_->SetChooseFile([this](bool, const std::wstring&, const std::wstring&) { return target_; });
    Click(page_->Hwnd(), CGhostDlg::kIdChooseTarget);
    ASSERT_EQ(page_->Target(), target_);
  }
  // Boxes answered at once: the restart question with `restart`, every other box with OK.
  void AnswerRestartWith(int restart) {
    page_->SetAsk([this, restart](UINT type, const std::wstring& text) {
      asked_.push_back({type, text});
      return (type & MB_YESNO) == MB_YESNO ? restart : IDOK;
    });
  }
  // A redirection that records the image it was given and its taking back.
  void RecordRedirection() {
    page_->SetRedirectBoot(
        [this](CBrisaneApp&, const COnlinefileinfo& package, Made*, std::wstring*) {
          redirected_.push_back(brisane::catalogue::ItemPath(package));
          return true;
        },
        [this](CBrisaneApp&, const Made&) { ++takenBack_; });
  }
  bool ThisRunsFilesRemain() {
    return Exists(root_ + ImageMarkerName()) || Exists(page_->InstructionPath()) || Exists(CompanionPathFor(target_));
  }
  bool RestartAsked() {
    for (const HostMessage& m : host_.received) {
      if (m.message == kMsgRestartNow) return true;
    }
    return false;
  }
  using HostMessage = Host::Received;
  std::wstring target_;
  std::vector<std::wstring> redirected_;
  int takenBack_ = 0;
  std::unique_ptr<CGhostDlg> page_;
};

// The default name carries the program's tag where the code page holds it (a Chinese
// system), else a plain one: the installer environment must be able to find the image.
TEST_F(ImagePageTest, DefaultTargetAndFormatSwitches) {
  const LCID previous = ::GetThreadLocale();
  ::SetThreadLocale(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT));  // code page 1252
  page_->RefreshDefaultTarget();
  EXPECT_EQ(page_->Target(), DefaultImageTarget(JoinPath(app_.m_strDownloadDir, ImageFolderName()), L"SystemBackup",
                                                L"Win10", true, kImageFormatFirst));
  ::SetThreadLocale(MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT));  // 936
  page_->RefreshDefaultTarget();
  ::SetThreadLocale(previous);
  const std::wstring first = page_->Target();
  EXPECT_EQ(first, DefaultImageTarget(JoinPath(app_.m_strDownloadDir, ImageFolderName()), L"系统备份", L"Win10", true,
                                      kImageFormatFirst));
  EXPECT_TRUE(Exists(JoinPath(app_.m_strDownloadDir, ImageFolderName())));
  Click(page_->Hwnd(), CGhostDlg::kIdFormatSecond);
  EXPECT_EQ(page_->Target(), SwitchImageFormat(first, kImageFormatFirst, kImageFormatSecond));
  Click(page_->Hwnd(), CGhostDlg::kIdFormatFirst);
  EXPECT_EQ(page_->Target(), first);
}

TEST_F(ImagePageTest, ChoicesOnTheSystemDriveAreRefusedInAnyLetterCase) {
  page_->RefreshDefaultTarget();
  const std::wstring before = page_->Target();
  std::wstring answer;
  page_->SetChooseFile([&](bool, const std::wstring&, const std::wstring&) { return answer; });
  for (const wchar_t* path : {L"S:\\系统.GHO", L"s:\\系统.gho"}) {
    answer = path;
    Click(page_->Hwnd(), CGhostDlg::kIdChooseTarget);
    Click(page_->Hwnd(), CGhostDlg::kIdChooseImage);
  }
  EXPECT_EQ(page_->Target(), before);
  EXPECT_TRUE(page_->RestoreImage().empty());
  ASSERT_EQ(asked_.size(), 4u);
  for (const Asked& a : asked_) EXPECT_EQ(a.type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));

  answer = JoinPath(root_, L"我的备份");  // no extension: the format's is appended
  Click(page_->Hwnd(), CGhostDlg::kIdChooseTarget);
  EXPECT_EQ(page_->Target(), answer + ImageExtension(kImageFormatFirst));
}

TEST_F(ImagePageTest, Screenshot) {
  if (ShotFolder().empty()) GTEST_SKIP() << "BRISANE_PAGE_SHOTS not set";
  page_->RefreshDefaultTarget();
  ::SetWindowPos(page_->Hwnd(), nullptr, 0, 0, 800, 460, SWP_NOZORDER | SWP_SHOWWINDOW);
  EXPECT_TRUE(SaveWindowPicture(page_->Hwnd(), JoinPath(ShotFolder(), L"image-page.bmp")));
}

TEST_F(ImagePageTest, RestoreWithoutImageIsRefused) {
  Click(page_->Hwnd(), CGhostDlg::kIdStartRestore);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_FALSE(page_->IsWorking());
}

TEST_F(ImagePageTest, VariantRadiosTellTheMainWindow) {
  page_->SetPeChoice(2);
  Check(page_->Hwnd(), CGhostDlg::kIdVariant + 2, false);
  Check(page_->Hwnd(), CGhostDlg::kIdVariant + 1, true);
  Click(page_->Hwnd(), CGhostDlg::kIdVariant + 1);
  Click(page_->Hwnd(), CGhostDlg::kIdVariant + 1);  // unchanged: no second message
  ASSERT_EQ(host_.received.size(), 1u);
  EXPECT_EQ(host_.received[0].message, kMsgEnvironmentChoice);
  EXPECT_EQ(host_.received[0].w, 132u);
  EXPECT_EQ(host_.received[0].l, 1);
  page_->SetPeChoice(0);
  EXPECT_TRUE(IsTicked(page_->Hwnd(), CGhostDlg::kIdVariant));
  EXPECT_FALSE(IsTicked(page_->Hwnd(), CGhostDlg::kIdVariant + 1));
}

TEST_F(ImagePageTest, ADisabledVariantSaysWhy) {
  using brisane::ui::test::TipOver;
  HWND win8 = ::GetDlgItem(page_->Hwnd(), static_cast<int>(CGhostDlg::kIdVariant + 1));
  page_->EnablePeRadio(1, false);
  page_->SetPeRadioTip(1, L"系统目录没有提供这个安装环境的下载地址");
  EXPECT_FALSE(::IsWindowEnabled(win8));
  EXPECT_EQ(TipOver(win8), L"系统目录没有提供这个安装环境的下载地址");
  EXPECT_EQ(TipOver(::GetDlgItem(page_->Hwnd(), static_cast<int>(CGhostDlg::kIdVariant + 2))), L"");
  page_->EnablePeRadio(1, true);
  page_->SetPeRadioTip(1, L"");
  EXPECT_TRUE(::IsWindowEnabled(win8));
  EXPECT_EQ(TipOver(win8), L"");
}

// With the environment already present no download starts; a preparation that cannot
// write its files leaves the boot alone and returns to the idle view with the reason.
TEST_F(ImagePageTest, PreparationThatCannotWriteItsMarkerDoesNotTouchTheBoot) {
  EnvironmentFoundAtStartup();
  int redirects = 0;
  page_->SetRedirectBoot([&](CBrisaneApp&, const COnlinefileinfo&, Made*, std::wstring*) {
    ++redirects;
    return true;
  });
  page_->RefreshDefaultTarget();
  Click(page_->Hwnd(), CGhostDlg::kIdStartBackup);
  ASSERT_TRUE(PumpUntil([&] { return !asked_.empty() && !page_->IsWorking(); }));
  EXPECT_EQ(redirects, 0);
  EXPECT_NE(asked_.back().text.find(L"S:"), std::wstring::npos) << asked_.back().text;
  EXPECT_FALSE(Exists(page_->InstructionPath()));
  EXPECT_TRUE(host_.received.empty());  // no restart
  EXPECT_EQ(page_->View(), CGhostDlg::kIdleView);
}

// On a system whose code page is not Chinese, an image in a Chinese folder is refused before
// anything is written or redirected: the installer environment reads the path through the
// code page and would look for "D:\??\win10.GHO". The message names the path and says what to do.
TEST_F(ImagePageTest, AnImageFolderTheCodePageCannotHoldIsRefusedAndNamed) {
  EnvironmentFoundAtStartup();
  const LCID previous = ::GetThreadLocale();
  ::SetThreadLocale(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT));  // code page 1252
  app_.m_strSysDrive = L"\\\\?\\" + root_;
  int redirects = 0;
  page_->SetRedirectBoot([&](CBrisaneApp&, const COnlinefileinfo&, Made*, std::wstring*) {
    ++redirects;
    return true;
  });
  for (const bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restore" : "backup");
    const std::wstring image = JoinPath(root_, L"备份\\win10.GHO");
    if (restore) {
      ::CreateDirectoryW(JoinPath(root_, L"备份").c_str(), nullptr);
      Write(image, "an image");
    }
    page_->SetChooseFile([&](bool, const std::wstring&, const std::wstring&) { return image; });
    Click(page_->Hwnd(), restore ? CGhostDlg::kIdChooseImage : CGhostDlg::kIdChooseTarget);
    asked_.clear();
    Click(page_->Hwnd(), restore ? CGhostDlg::kIdStartRestore : CGhostDlg::kIdStartBackup);
    ASSERT_TRUE(PumpUntil([&] { return !asked_.empty() && !page_->IsWorking(); }));
    EXPECT_NE(asked_.back().text.find(image), std::wstring::npos) << "the path is named";
    EXPECT_NE(asked_.back().text.find(L"文件夹"), std::wstring::npos) << "and what to choose instead";
    EXPECT_EQ(redirects, 0);
    EXPECT_FALSE(Exists(root_ + ImageMarkerName()));
    EXPECT_FALSE(Exists(page_->InstructionPath()));
    EXPECT_TRUE(host_.received.empty());  // no restart
    EXPECT_EQ(page_->View(), CGhostDlg::kIdleView);
  }
  ::SetThreadLocale(previous);
}

// A preparation that fails after its marker is made (the companion file beside the target
// cannot be made) takes the marker away again and leaves no instructions, an earlier
// preparation's included: the installer environment must find nothing to act on.
TEST_F(ImagePageTest, PreparationThatFailsHalfwayLeavesNoMarkerNorInstructions) {
  EnvironmentFoundAtStartup();
  app_.m_strSysDrive = L"\\\\?\\" + root_;  // a writable stand-in for the system drive's root
  const std::wstring marker = root_ + ImageMarkerName();
  Write(JoinPath(root_, L"blocked"), "a file where the target's folder should be");
  Write(page_->InstructionPath(), "[earlier]\nImageTask=ImageBackup\n");
  int redirects = 0;
  page_->SetRedirectBoot([&](CBrisaneApp&, const COnlinefileinfo&, Made*, std::wstring*) {
    ++redirects;
    return true;
  });
  const std::wstring target = JoinPath(root_, L"blocked\\image.gho");
  page_->SetChooseFile([&](bool, const std::wstring&, const std::wstring&) { return target; });
  Click(page_->Hwnd(), CGhostDlg::kIdChooseTarget);
  ASSERT_EQ(page_->Target(), target);
  Click(page_->Hwnd(), CGhostDlg::kIdStartBackup);
  ASSERT_TRUE(PumpUntil([&] { return !asked_.empty() && !page_->IsWorking(); }));
  EXPECT_NE(asked_.back().text.find(L"blocked"), std::wstring::npos) << "the path that failed is named";
  EXPECT_EQ(redirects, 0);
  EXPECT_FALSE(Exists(marker));
  EXPECT_FALSE(Exists(page_->InstructionPath()));
  EXPECT_TRUE(host_.received.empty());  // no restart
  EXPECT_EQ(page_->View(), CGhostDlg::kIdleView);
}

// An installer environment larger than the download folder's free space ends the job with
// the download pages' own words: the environment by its title, the space it needs and the
// space left. The boot is not touched.
TEST_F(ImagePageTest, AnEnvironmentTooLargeForTheDiskSaysHowMuchSpaceItNeeds) {
  namespace test = brisane::catalogue::test;
  EnvironmentFoundAtStartup();
  COnlinefileinfo& environment = app_.m_arrPe[2];
  environment.title = L"Windows 10 启动环境";
  environment.state = 0;  // not on disk: fetched
  environment.checkMode = 2;
  environment.linkIndex = static_cast<int>(app_.m_arrLinks.size());
  environment.linkCount = 1;
  app_.m_arrLinks.push_back({0, test::GenUrl(test::kTooLargeForAnyDisk, 7)});
  app_.m_strWorkDir = test::ExeDir();  // the engine lies beside the tests
  int redirects = 0;
  page_->SetRedirectBoot([&](CBrisaneApp&, const COnlinefileinfo&, Made*, std::wstring*) {
    ++redirects;
    return true;
  });
  BackupTargetInScratch();
  Click(page_->Hwnd(), CGhostDlg::kIdStartBackup);
  ASSERT_TRUE(PumpUntil([&] { return !asked_.empty() && !page_->IsWorking(); }, 60000));
  EXPECT_TRUE(test::SaysTheDiskIsFull(asked_.back().text, L"Windows 10 启动环境", app_.m_strDownloadDir))
      << asked_.back().text;
  EXPECT_EQ(redirects, 0);
  EXPECT_TRUE(host_.received.empty());  // no restart
  EXPECT_EQ(page_->View(), CGhostDlg::kIdleView);
  if (app_.m_pDownWrapper && app_.m_pDownWrapper->UnInit) app_.m_pDownWrapper->UnInit();
}

// A boot that cannot be redirected after the files are written takes them all away again:
// the marker, the instructions and the companion file made beside the target. A companion
// an earlier backup left beside its image stays with that image.
TEST_F(ImagePageTest, PreparationWhoseBootIsNotRedirectedTakesItsFilesAway) {
  EnvironmentFoundAtStartup();
  app_.m_strSysDrive = L"\\\\?\\" + root_;  // a writable stand-in for the system drive's root
  page_->SetRedirectBoot([](CBrisaneApp&, const COnlinefileinfo&, Made*, std::wstring*) { return false; });
  const std::wstring target = JoinPath(root_, L"images\\image.gho");
  page_->SetChooseFile([&](bool, const std::wstring&, const std::wstring&) { return target; });
  Click(page_->Hwnd(), CGhostDlg::kIdChooseTarget);
  ASSERT_EQ(page_->Target(), target);
  const std::wstring companion = CompanionPathFor(target);
  for (const bool earlierBackup : {false, true}) {
    SCOPED_TRACE(earlierBackup ? "an earlier backup's companion was there" : "no companion was there");
    ::DeleteFileW(companion.c_str());
    if (earlierBackup) {
      ::CreateDirectoryW(JoinPath(root_, L"images").c_str(), nullptr);
      Write(companion, "");
    }
    asked_.clear();
    Click(page_->Hwnd(), CGhostDlg::kIdStartBackup);
    ASSERT_TRUE(PumpUntil([&] { return !asked_.empty() && !page_->IsWorking(); }));
    EXPECT_EQ(asked_.back().text, brisane::reinstall::BootNotRedirectedText());
    EXPECT_FALSE(Exists(root_ + ImageMarkerName()));
    EXPECT_FALSE(Exists(page_->InstructionPath()));
    EXPECT_EQ(Exists(companion), earlierBackup);
    EXPECT_TRUE(host_.received.empty());  // no restart
    EXPECT_EQ(page_->View(), CGhostDlg::kIdleView);
  }
}

// While a job runs, every choice it depends on is locked: a variant click that still reaches
// the page is refused (nothing told to the main window, the tick stays), and a variant chosen
// meanwhile elsewhere does not change the package the job redirects to.
TEST_F(ImagePageTest, TheJobKeepsItsEnvironmentWhateverIsClickedMeanwhile) {
  EnvironmentFoundAtStartup();
  BackupTargetInScratch();
  AnswerRestartWith(IDYES);
  HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  page_->SetRedirectBoot([&](CBrisaneApp&, const COnlinefileinfo& package, Made*, std::wstring*) {
    ::WaitForSingleObject(release, 20000);  // the page stays busy until the test has tried
    redirected_.push_back(brisane::catalogue::ItemPath(package));
    return true;
  });
  Click(page_->Hwnd(), CGhostDlg::kIdStartBackup);
  ASSERT_TRUE(page_->IsWorking());
  const UINT locked[] = {CGhostDlg::kIdVariant,         CGhostDlg::kIdVariant + 1,      CGhostDlg::kIdVariant + 2,
                         CGhostDlg::kIdRestartWhenDone, CGhostDlg::kIdShutDownWhenDone, CGhostDlg::kIdFormatSecond,
                         CGhostDlg::kIdChooseTarget,    CGhostDlg::kIdStartRestore};
  for (UINT id : locked) {
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page_->Hwnd(), static_cast<int>(id)))) << id;
  }
  Click(page_->Hwnd(), CGhostDlg::kIdVariant + 1);
  app_.m_nPeIndex = 1;  // as if changed elsewhere
  page_->SetPeChoice(1);
  EXPECT_TRUE(IsTicked(page_->Hwnd(), CGhostDlg::kIdVariant + 2));
  EXPECT_FALSE(IsTicked(page_->Hwnd(), CGhostDlg::kIdVariant + 1));
  ::SetEvent(release);
  ASSERT_TRUE(PumpUntil([&] { return RestartAsked(); }));
  ::CloseHandle(release);
  for (const HostMessage& m : host_.received) EXPECT_NE(m.message, kMsgEnvironmentChoice);
  ASSERT_EQ(redirected_.size(), 1u);
  EXPECT_EQ(redirected_[0], brisane::catalogue::ItemPath(app_.m_arrPe[2]));
  EXPECT_TRUE(Exists(page_->InstructionPath()));
}

// The restart is asked first, naming what happens; yes restarts with everything in place, no
// takes the redirection and this run's files back and returns to the idle view, and so does a
// yes the main window refuses (it is closing).
TEST_F(ImagePageTest, TheRestartIsAskedAndNoPutsTheMachineBack) {
  EnvironmentFoundAtStartup();
  BackupTargetInScratch();
  const std::wstring image = JoinPath(root_, L"images\\old.gho");
  Write(image, "IMAGE");
  page_->SetChooseFile([&](bool, const std::wstring&, const std::wstring&) { return image; });
  Click(page_->Hwnd(), CGhostDlg::kIdChooseImage);
  RecordRedirection();
  struct Case {
    UINT start;
    int answer;
    bool restartTaken = true;
  };
  for (const Case c : {Case{CGhostDlg::kIdStartRestore, IDNO}, Case{CGhostDlg::kIdStartBackup, IDNO},
                       Case{CGhostDlg::kIdStartRestore, IDYES, false}, Case{CGhostDlg::kIdStartRestore, IDYES}}) {
    SCOPED_TRACE(std::to_string(c.start) + (c.answer == IDYES ? " yes" : " no") +
                 (c.restartTaken ? "" : ", restart refused"));
    asked_.clear();
    host_.received.clear();
    host_.restartTaken = c.restartTaken;
    redirected_.clear();
    takenBack_ = 0;
    AnswerRestartWith(c.answer);
    Click(page_->Hwnd(), c.start);
    ASSERT_TRUE(PumpUntil([&] { return RestartAsked() || (!page_->IsWorking() && !asked_.empty()); }));
    ASSERT_FALSE(asked_.empty());
    const Asked& question = asked_.front();
    EXPECT_EQ(question.type & MB_YESNO, static_cast<UINT>(MB_YESNO));
    if (c.start == CGhostDlg::kIdStartRestore) {
      EXPECT_NE(question.text.find(L"现有内容会被覆盖"), std::wstring::npos) << question.text;
      EXPECT_NE(question.text.find(image), std::wstring::npos) << question.text;
    } else {
      EXPECT_NE(question.text.find(target_), std::wstring::npos) << question.text;
    }
    EXPECT_EQ(redirected_.size(), 1u);
    if (!c.restartTaken) {
      EXPECT_TRUE(RestartAsked());
      EXPECT_EQ(takenBack_, 1);
      EXPECT_FALSE(ThisRunsFilesRemain());
      EXPECT_EQ(page_->View(), CGhostDlg::kIdleView);
    } else if (c.answer == IDYES) {
      EXPECT_TRUE(RestartAsked());
      EXPECT_EQ(takenBack_, 0);
      EXPECT_TRUE(Exists(root_ + ImageMarkerName()));
      EXPECT_TRUE(Exists(page_->InstructionPath()));
    } else {
      EXPECT_FALSE(RestartAsked());
      EXPECT_EQ(takenBack_, 1);
      EXPECT_FALSE(ThisRunsFilesRemain());
      EXPECT_EQ(page_->View(), CGhostDlg::kIdleView);
      EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page_->Hwnd(), static_cast<int>(CGhostDlg::kIdVariant + 1))));
    }
  }
}

// On a machine whose system partition is BitLocker-encrypted: a backup with protection on
// is refused unless its suspension is agreed to (nothing runs, nothing is redirected); a
// restore says that the restored system will not be encrypted.
TEST_F(ImagePageTest, AnEncryptedSystemPartitionIsBackedUpOnlyWithConsentAndRestoredUnencrypted) {
  EnvironmentFoundAtStartup();
  BackupTargetInScratch();
  RecordRedirection();
  brisane::inventory::total_partition_info system;
  system.m_strDriveLetter = L"Q:";
  system.m_encryption = brisane::inventory::VolumeEncryption::kProtected;
  app_.m_pDiskInfo->m_arrPartitions = {system};
  app_.m_nSysPartIndex = 0;
  AnswerRestartWith(IDNO);  // the suspension question is answered no
  Click(page_->Hwnd(), CGhostDlg::kIdStartBackup);
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[0].type & MB_YESNO, static_cast<UINT>(MB_YESNO));
  EXPECT_NE(asked_[0].text.find(L"系统盘 Q: 已启用 BitLocker 加密"), std::wstring::npos) << asked_[0].text;
  EXPECT_NE(asked_[1].text.find(L"无法备份"), std::wstring::npos) << asked_[1].text;
  EXPECT_FALSE(page_->IsWorking());
  EXPECT_TRUE(redirected_.empty());
  EXPECT_FALSE(ThisRunsFilesRemain());
  EXPECT_TRUE(app_.m_suspensions.Suspended().empty());

  // Suspended already: nothing to ask; a restore names what it does to the encryption.
  app_.m_pDiskInfo->m_arrPartitions[0].m_encryption = brisane::inventory::VolumeEncryption::kSuspended;
  const std::wstring image = JoinPath(root_, L"images\\old.gho");
  Write(image, "IMAGE");
  page_->SetChooseFile([&](bool, const std::wstring&, const std::wstring&) { return image; });
  Click(page_->Hwnd(), CGhostDlg::kIdChooseImage);
  asked_.clear();
  Click(page_->Hwnd(), CGhostDlg::kIdStartRestore);
  ASSERT_TRUE(PumpUntil([&] { return !page_->IsWorking() && !asked_.empty(); }));
  EXPECT_NE(asked_.front().text.find(L"还原后的系统不会加密"), std::wstring::npos) << asked_.front().text;
  EXPECT_EQ(redirected_.size(), 1u);
  EXPECT_EQ(takenBack_, 1);
}

// The window closing (the main window cancels the page, then destroys it) at any moment of
// the preparation leaves no redirection and none of this run's files, and never restarts:
// during the redirection (the worker takes it back itself), and after it while the restart
// is not yet confirmed (the page takes it back as it goes away).
TEST_F(ImagePageTest, ClosingDuringThePreparationLeavesTheMachineAsBefore) {
  for (const bool duringRedirection : {true, false}) {
    SCOPED_TRACE(duringRedirection ? "closed during the redirection" : "closed before the question");
    EnvironmentFoundAtStartup();
    BackupTargetInScratch();
    AnswerRestartWith(IDYES);
    redirected_.clear();
    takenBack_ = 0;
    HANDLE inRedirection = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    page_->SetRedirectBoot(
        [&](CBrisaneApp&, const COnlinefileinfo& package, Made*, std::wstring*) {
          ::SetEvent(inRedirection);
          ::WaitForSingleObject(release, 20000);
          redirected_.push_back(brisane::catalogue::ItemPath(package));
          return true;
        },
        [&](CBrisaneApp&, const Made&) { ++takenBack_; });
    Click(page_->Hwnd(), CGhostDlg::kIdStartBackup);
    ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(inRedirection, 0) == WAIT_OBJECT_0; }));
    if (duringRedirection) {
      page_->CancelWork();
      ::SetEvent(release);
    } else {
      ::SetEvent(release);
      // The worker has posted "prepared"; the window goes before that message is handled.
      // (Peeking for it alone still lets the worker's status texts through.)
      MSG msg;
      bool posted = false;
      for (int i = 0; i < 2000 && !posted; ++i) {
        posted = ::PeekMessageW(&msg, page_->Hwnd(), CGhostDlg::kPreparedMessage, CGhostDlg::kPreparedMessage,
                                PM_NOREMOVE) != FALSE;
        if (!posted) ::Sleep(10);
      }
      ASSERT_TRUE(posted);
      page_->CancelWork();
    }
    page_.reset();
    EXPECT_EQ(redirected_.size(), 1u);
    EXPECT_EQ(takenBack_, 1);
    EXPECT_FALSE(Exists(root_ + ImageMarkerName()));
    EXPECT_FALSE(Exists(JoinPath(app_.m_strDownloadDir, app_.m_strInstructionName)));
    EXPECT_FALSE(Exists(CompanionPathFor(target_)));
    EXPECT_FALSE(RestartAsked());
    EXPECT_TRUE(asked_.empty()) << "nothing asked of a window that is going";
    ::CloseHandle(inRedirection);
    ::CloseHandle(release);
    page_ = std::make_unique<CGhostDlg>(app_);
    ASSERT_TRUE(page_->Create(host_.Hwnd()));
  }
}

}  // namespace
