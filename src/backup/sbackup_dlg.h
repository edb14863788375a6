// Personal data backup and restore page: the user's documents, desktop and favourites
// copied into a backup folder and back, on one worker, with a final message that counts
// what was copied, skipped and not copied.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "backup/data_copy_rules.h"
#include "pages/page_roles.h"
#include "ui/labels.h"
#include "ui/picture_controls.h"
#include "ui/skin_button.h"

class CSBackupDlg : public CPageBase, public IDataPage {
 public:
  static constexpr UINT kCopyFinishedMessage = WM_USER + 200;  // the worker is done

  enum : UINT {
    kIdStartBackup = 10701,
    kIdStartRestore = 10702,
    kIdChooseBackup = 10703,
    kIdChooseRestore = 10704,
    kIdBackupFolder = 10705,
    kIdRestoreFolder = 10706,
    kIdStatus = 10709,
    kIdAnimation = 10710,
    kIdBackupKind = 1020,   // 1020..1022: documents, desktop, favourites
    kIdRestoreKind = 1023,  // 1023..1025
    kIdBackupOverwrite = 1026,
    kIdRestoreOverwrite = 1027,
  };
  enum { kIdleView = 1, kBusyView = 2 };

  // Folder choice: the chosen folder, or empty.
  using ChooseFolderFn = std::function<std::wstring()>;

  explicit CSBackupDlg(CBrisaneApp& app);
  ~CSBackupDlg() override;

  // --- the main window's calls ---
  bool IsWorking() const override { return m_nBusy.load() != 0; }
  void RefreshDefaultFolder() override;

  // --- seams for tests ---
  void SetChooseFolder(ChooseFolderFn choose) { m_chooseFolder = std::move(choose); }

  const std::wstring& BackupFolder() const { return m_strBackupFolder; }
  const std::wstring& RestoreFolder() const { return m_strRestoreFolder; }
  int View() const { return m_nView; }
  // The outcome of the last finished copy run.
  const CopyTally& LastTally() const { return m_lastTally; }

 protected:
  BOOL OnInitDialog() override;

 private:
  void CreateControls();
  void StartBackup();
  void StartRestore();
  void ChooseFolder(bool backup);
  void SetFolder(bool backup, const std::wstring& folder);
  void ShowView(int view);
  void StartCopy(DataOperation operation, unsigned kinds, bool overwrite, const std::wstring& folder);
  void CopyWorker(DataOperation operation, unsigned kinds, bool overwrite, std::wstring folder);
  void OnCopyFinished();
  unsigned CheckedKinds(UINT firstId) const;

  std::wstring m_strBackupFolder;
  std::wstring m_strRestoreFolder;
  DataOperation m_operation = DataOperation::kBackup;
  int m_nView = kIdleView;
  std::atomic<int> m_nBusy{0};
  CopyTally m_lastTally;  // written by the worker before it posts kCopyFinishedMessage

  ChooseFolderFn m_chooseFolder;

  brisane::ui::CxSkinButton m_btnBackup, m_btnRestore, m_btnChooseBackup, m_btnChooseRestore;
  brisane::ui::CxSkinButton m_checks[8];  // 1020..1027
  brisane::ui::CAdvancedEdit m_editBackup, m_editRestore;
  bool m_backupEditColoured = false, m_restoreEditColoured = false;
  brisane::ui::CXPGroupBox m_groupBackup, m_groupRestore;
  brisane::ui::CColorText_Static m_labelBackup, m_labelRestore, m_labelBackupKinds, m_labelRestoreKinds;
  brisane::ui::CColorText_Static m_textStatus;
  brisane::ui::CGIFControl m_animation;
};
