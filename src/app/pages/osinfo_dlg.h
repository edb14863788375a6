// Home page (PC summary), position 0 of the home chain: ten lines of facts about the machine,
// the installer-environment choice and the two ways into the reinstall. Its worker does the
// run's start-up collection (summary, system partition, download place, catalogue) and tells
// the main window which features can be offered.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/handles.h"
#include "pages/page_roles.h"
#include "ui/labels.h"
#include "ui/skin_button.h"

class COsinfoDlg : public CPageBase, public IHomePage {
 public:
  static constexpr UINT kIdOnline = 10109;  // reinstall with an image chosen from the catalogue
  static constexpr UINT kIdDirect = 10112;  // straight to the download page
  static constexpr UINT kIdStatus = 10119;
  static constexpr UINT kIdNotice = 10120;
  static constexpr UINT kIdPeFirst = 10705;  // 10705, 10706, 10707: environments 0, 1, 2
  static constexpr int kLineCount = 10;
  // Values of lines 0 to 9 (line 8, the download folder, is a link), and their captions.
  static constexpr UINT kIdValueFirst = 10122;
  static constexpr UINT kIdCaptionFirst = 10141;
  static constexpr int kLineDownloadDir = 8;
  // The worker's requests to the page's own thread: the download folder link (wParam 1 when
  // there is a folder) and the status line (wParam its colour, lParam the text, a const
  // std::wstring*; sent, so the text outlives the handling).
  static constexpr UINT kMsgShowDownloadDir = WM_USER + 201;
  static constexpr UINT kMsgShowStatus = WM_USER + 202;

  explicit COsinfoDlg(CBrisaneApp& app);
  ~COsinfoDlg() override;

  void SetPeChoice(int choice) override;
  void EnablePeRadio(int choice, bool enable) override;
  void SetPeRadioTip(int choice, const std::wstring& why) override;
  void ShowNotice() override;

  int PeChoice() const { return m_nPeChoice; }
  // True once the start-up collection has reached its end (all messages sent).
  bool CollectionFinished() const { return m_finished.load(); }
  // The start-up collection (runs on the page's worker).
  void CollectionWorker();

 protected:
  BOOL OnInitDialog() override;

 private:
  LRESULT OnPaint();
  void CreateControls();
  void OnReinstall(bool direct);
  void OnPeRadio(int choice);

  // Worker steps.
  void ResetForCollection();
  void CollectSummary();
  void ChooseDownloadPlace();
  void FetchCatalogueLine();
  void Offer();
  void SetLine(int line, const std::wstring& text);
  LRESULT Hub(UINT message, WPARAM wParam, LPARAM lParam, bool post = false);

  int m_nPeChoice = -1;
  brisane::ui::CxSkinButton m_btnOnline;
  brisane::ui::CxSkinButton m_btnDirect;
  brisane::ui::CXPGroupBox m_groupPe;
  brisane::ui::CMyRadioButton m_radioPe[3];
  brisane::ui::CColorText_Static m_textStatus;
  brisane::ui::CColorText_Static m_labelValue[kLineCount];  // line 8 is m_linkDownloadDir
  brisane::ui::CHyperLink m_linkDownloadDir;
  brisane::ui::CColorText_Static m_labelCaption[kLineCount];
  brisane::ui::CHyperLink m_linkNotice;
  brisane::fw::UniqueFont m_titleFont;
  std::uint64_t m_installedMemory = 0;  // bytes, 0 when unknown (the worker's)
  std::wstring m_catalogueCause;        // why no catalogue was read, in the user's words (the worker's)
  std::atomic<bool> m_finished{false};
};
