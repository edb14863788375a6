// System image backup and restore page: the user names an image file; the page makes sure
// the installer environment is on disk (fetching it when missing or damaged), redirects the
// next start-up to it, leaves the instruction file it reads and asks the main window to
// close so that the machine restarts. The imaging itself runs in the installer environment.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "backup/image_rules.h"
#include "catalogue/fetch_runner.h"
#include "pages/page_roles.h"
#include "reinstall/app_boot.h"
#include "reinstall/protection_suspension.h"
#include "ui/labels.h"
#include "ui/picture_controls.h"
#include "ui/skin_button.h"
#include "util/file_digest.h"

class CGhostDlg : public CPageBase, public IImagePage {
 public:
  static constexpr UINT kFetchMessage = brisane::catalogue::kFetchMessage;  // 0x4C8
  static constexpr UINT kFetchNoticeMessage = brisane::catalogue::kFetchNoticeMessage;
  static constexpr UINT kCheckedMessage = WM_USER + 202;    // wParam: 1 the package must be fetched
  static constexpr UINT kPreparedMessage = WM_USER + 203;   // wParam: 1 ready to restart, 0 failed
  static constexpr UINT kTakenBackMessage = WM_USER + 204;  // the restart was declined and undone
  static constexpr UINT_PTR kCheckTimer = 1;

  enum : UINT {
    kIdStartBackup = 10701,
    kIdStartRestore = 10702,
    kIdChooseTarget = 10703,
    kIdChooseImage = 10704,
    kIdFormatFirst = 10705,
    kIdFormatSecond = 10706,
    kIdTarget = 10707,
    kIdImage = 10708,
    kIdStatus = 10709,
    kIdVariant = 10801,  // 10801..10803
    kIdRestartWhenDone = 10805,
    kIdShutDownWhenDone = 10806,
  };
  enum { kIdleView = 1, kBusyView = 2 };

  // File choice: `save` for the backup target; returns the chosen path, or empty.
  using ChooseFileFn = std::function<std::wstring(bool save, const std::wstring& folder, const std::wstring& name)>;
  // Redirects the next start-up to the installer-environment package (RedirectNextBoot by
  // default); true when it worked, else `failure` gets the message for the user.
  using RedirectBootFn = std::function<bool(CBrisaneApp& app, const COnlinefileinfo& package,
                                            brisane::reinstall::ReinstallBootResult* made, std::wstring* failure)>;
  // Takes back a redirection that worked (TakeBackNextBoot by default): the restart does not follow.
  using TakeBackBootFn = std::function<void(CBrisaneApp& app, const brisane::reinstall::ReinstallBootResult& made)>;

  explicit CGhostDlg(CBrisaneApp& app);
  ~CGhostDlg() override;

  // --- the main window's calls ---
  bool IsWorking() const override { return m_nBusy.load() != 0; }
  void RefreshDefaultTarget() override;
  void CancelWork() override;
  void SetPeChoice(int choice) override;
  void EnablePeRadio(int choice, bool enable) override;
  void SetPeRadioTip(int choice, const std::wstring& why) override;

  // --- seams for tests ---
  void SetChooseFile(ChooseFileFn choose) { m_chooseFile = std::move(choose); }
  // Without a take-back, a redirection made through the seam is left as it is.
  void SetRedirectBoot(RedirectBootFn redirect, TakeBackBootFn takeBack = nullptr) {
    m_redirectBoot = std::move(redirect);
    m_takeBackBoot =
        takeBack ? std::move(takeBack) : [](CBrisaneApp&, const brisane::reinstall::ReinstallBootResult&) {};
  }
  brisane::catalogue::FetchRunner& Fetch() { return m_fetch; }

  const std::wstring& Target() const { return m_strTarget; }
  const std::wstring& RestoreImage() const { return m_strRestoreImage; }
  int Format() const { return m_nFormat; }
  int View() const { return m_nView; }
  int Variant() const { return m_nVariant; }
  // The instruction file the preparation writes.
  std::wstring InstructionPath() const;

 protected:
  BOOL OnInitDialog() override;

 private:
  // The name tag of default image names: the program's, or a plain one where the code page
  // cannot hold it.
  std::wstring ImageNameTag() const;
  void CreateControls();
  void OnFormat(int format);
  void ChooseTarget();
  void ChooseImage();
  void Start(ImageOperation operation);
  void OnVariant(int variant);
  void ShowView(int view);
  void SetStatus(const std::wstring& text);
  void SetTargetText(const std::wstring& target);
  // The environment package the running job prepares (captured when it starts), else the
  // one chosen now.
  COnlinefileinfo* Environment() const;

  // Acquisition: the local check (worker), then the fetcher (window thread).
  void AcquisitionWorker();
  void OnChecked(bool mustFetch);
  void OnFetchStep(brisane::catalogue::PackageFetcher::Step step);
  void OnFetchNotices();
  void OnCheckTimer();
  // Preparation: boot redirection, marker, instruction file (worker).
  void StartPreparation();
  void PreparationWorker();
  bool WriteInstructions();
  bool RedirectBoot();
  // Takes away the instruction file, the marker and the companion file this preparation
  // made, when it did not finish.
  void RemoveInstructions();
  // Puts the machine back as it was before this run: the redirection taken back, this run's
  // files removed. Touches no control (it also runs while the page goes away).
  void TakeBack();
  void OnPrepared(bool ready);
  void OnTakenBack();
  void BackToIdle(const std::wstring& message, UINT icon);

  std::wstring m_strTarget;
  std::wstring m_strRestoreImage;
  int m_nFormat = kImageFormatFirst;
  ImageOperation m_operation = ImageOperation::kBackup;
  int m_nVariant = 2;
  bool m_restartWhenDone = true;
  std::atomic<int> m_nRunning{0};
  std::atomic<int> m_nBusy{0};
  std::atomic<int> m_nCheckRunning{0};
  std::atomic<bool> m_cancelled{false};  // the window is closing: nothing more is started
  int m_nJobEnvironment = -1;            // the m_arrPe entry the running job prepares
  int m_nPendingChoice = -1;             // a variant set by the main window while busy
  bool m_variantAllowed[3] = {true, true, true};
  std::wstring m_variantTips[3];  // why a variant cannot be chosen (shown over it while disabled)
  // This run's redirection is in place and not yet handed to the restart.
  bool m_bootRedirected = false;
  std::unique_ptr<brisane::reinstall::ReinstallBootResult> m_madeBoot;
  // BitLocker suspensions the user agreed to for this job, made right before the redirection.
  std::vector<brisane::reinstall::Suspension> m_suspensions;
  int m_nView = kIdleView;
  bool m_targetColoured = false, m_imageColoured = false;
  std::wstring m_strFailure;        // why the preparation failed (written by its worker)
  std::wstring m_strMadeCompanion;  // the companion file the preparation made (none there before)
  std::wstring m_strCheckedName;    // the package whose local copy is being checked
  DigestProgress m_checkProgress;

  ChooseFileFn m_chooseFile;
  RedirectBootFn m_redirectBoot = brisane::reinstall::RedirectNextBoot;
  TakeBackBootFn m_takeBackBoot = brisane::reinstall::TakeBackNextBoot;
  brisane::catalogue::FetchRunner m_fetch;

  brisane::ui::CxSkinButton m_btnBackup, m_btnRestore, m_btnChooseTarget, m_btnChooseImage;
  brisane::ui::CMyRadioButton m_radioFormat[2], m_radioVariant[3], m_radioFinish[2];
  brisane::ui::CAdvancedEdit m_editTarget, m_editImage;
  brisane::ui::CXPGroupBox m_groupBackup, m_groupRestore, m_groupSettings;
  brisane::ui::CColorText_Static m_labels[5];
  brisane::ui::CColorText_Static m_textStatus;
  brisane::ui::CGIFControl m_animation;
};
