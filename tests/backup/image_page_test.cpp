// The system image page in a host window: default target, format switches, the refusal of
// the system drive, the variant radios and a preparation that fails before the boot.
#include "backup/ghost_dlg.h"
#include "backup/image_rules.h"
#include "page_test_support.h"
#include "reinstall/app_boot.h"

namespace {

using namespace backup_test;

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
    COnlinefileinfo environment;
    environment.fileName = L"brs10pe.iso";
    environment.state = 2;
    app_.m_arrPe = {environment, environment, environment};
    app_.m_nPeIndex = 2;
  }
  std::unique_ptr<CGhostDlg> page_;
};

TEST_F(ImagePageTest, DefaultTargetAndFormatSwitches) {
  page_->RefreshDefaultTarget();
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

// With the environment already present no download starts; a preparation that cannot
// write its files leaves the boot alone and returns to the idle view with the reason.
TEST_F(ImagePageTest, PreparationThatCannotWriteItsMarkerDoesNotTouchTheBoot) {
  EnvironmentFoundAtStartup();
  int redirects = 0;
  page_->SetRedirectBoot([&](CBrisaneApp&, const std::wstring&) {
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
  page_->SetRedirectBoot([&](CBrisaneApp&, const std::wstring&) {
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

// A boot that cannot be redirected after the files are written takes them all away again:
// the marker, the instructions and the companion file made beside the target. A companion
// an earlier backup left beside its image stays with that image.
TEST_F(ImagePageTest, PreparationWhoseBootIsNotRedirectedTakesItsFilesAway) {
  EnvironmentFoundAtStartup();
  app_.m_strSysDrive = L"\\\\?\\" + root_;  // a writable stand-in for the system drive's root
  page_->SetRedirectBoot([](CBrisaneApp&, const std::wstring&) { return false; });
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

}  // namespace
