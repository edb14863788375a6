// Data-keeping step of the reinstall chain (position 1): which kinds of personal data the
// reinstall backs up first, and the folder they go to. The copy itself is the reboot
// worker's (backup/keep_data.h); this page records the ticked kinds in m_nKeepDataKinds.
#pragma once

#include <windows.h>

#include "pages/page_roles.h"
#include "ui/control_font.h"
#include "ui/labels.h"
#include "ui/skin_button.h"

class CbackupDlg : public CPageBase, public IKeepDataPage {
 public:
  enum : UINT {
    kIdNext = 10109,
    kIdPrevious = 10112,
    kIdFolderLink = 10141,
    kIdKind = 1020,  // 1020..1022: documents, desktop, favourites
    kIdAllKinds = 1023,
  };

  explicit CbackupDlg(CBrisaneApp& app);

  // --- the main window's call ---
  void RefreshDataFolder() override;

  const brisane::ui::CHyperLink& FolderLink() const { return m_linkFolder; }

 protected:
  BOOL OnInitDialog() override;
  bool PreTranslateMessage(MSG& msg) override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  void CreateControls();
  void OnAllKinds();
  // Copies the three boxes into the application object.
  void RecordKinds();
  LRESULT Paint();

  brisane::ui::CxSkinButton m_btnNext, m_btnPrevious;
  brisane::ui::CxSkinButton m_checks[4];  // 1020..1023
  brisane::ui::CHyperLink m_linkFolder;
  brisane::ui::CColorText_Static m_labelHint;
  brisane::ui::ControlFont m_captionFont;
};
