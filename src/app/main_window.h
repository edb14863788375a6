// The program's one top-level window: a borderless 900 x 580 frame with a header, a column
// of four navigation buttons, minimise and close, a version line and the eight pages, of
// which one is shown at a time. It is also the message hub: pages and their workers send it
// the user messages below to switch pages and keep choices equal across pages.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/hub_rules.h"
#include "framework/dialog.h"
#include "framework/handles.h"
#include "pages/page_roles.h"
#include "ui/labels.h"
#include "ui/picture_controls.h"
#include "ui/skin_button.h"

class CBrisaneApp;

// Command and control ids of the frame.
inline constexpr UINT kIdHeader = 10100;
inline constexpr UINT kIdClose = 10101;
inline constexpr UINT kIdMinimise = 10102;
inline constexpr UINT kIdLinkA = 10103;
inline constexpr UINT kIdLinkB = 10109;
inline constexpr UINT kIdVersionLine = 10120;

// The eight pages; the main window owns them and reaches each only through its role.
struct MainWindowPages {
  MainWindowPages();
  ~MainWindowPages();
  MainWindowPages(MainWindowPages&&) noexcept;
  MainWindowPages& operator=(MainWindowPages&&) noexcept;
  // The program's pages (app/pages/default_pages.cpp).
  static MainWindowPages CreateDefault(CBrisaneApp& app);

  // In the order their windows are created: home, data-keeping step, OS selection,
  // download, reboot, USB maker, system image, personal data.
  std::array<CPageBase*, 8> InCreationOrder() const;

  PageSlot<IHomePage> home;
  PageSlot<IUsbPage> usb;
  PageSlot<IImagePage> image;
  PageSlot<IDataPage> data;
  PageSlot<IKeepDataPage> keepData;
  PageSlot<IOsSelectPage> osSelect;
  PageSlot<IDownloadPage> download;
  PageSlot<IRebootPage> reboot;
};

// What the window does to the outside world; tests replace these.
struct MainWindowSeams {
  // A message box (ShowMessageBox's contract). Tests answer without a modal box.
  std::function<int(UINT type, BOOL autoClose, const wchar_t* text, int seconds)> prompt;
  // Opens an address in the user's browser.
  std::function<void(const std::wstring& address)> openAddress;
  // Writes the installer environment's settings file into the download folder.
  std::function<void(CBrisaneApp& app)> writeInstallSettings;
  // Puts a copy of the program into the download folder.
  std::function<void(CBrisaneApp& app)> copySelfToDownloads;
  // Makes the eight page objects (their windows are created by the main window).
  std::function<MainWindowPages(CBrisaneApp& app)> createPages;
  // Compares two versions: 1 when the first is newer.
  brisane::app::VersionCompare compareVersions = nullptr;
};

class CBrisaneDlg : public brisane::fw::Dialog {
 public:
  explicit CBrisaneDlg(CBrisaneApp& app, MainWindowSeams seams = {});
  ~CBrisaneDlg() override;

  CPageBase* ShownPage() const { return m_pShownPage; }
  CPageBase* HomeChainPage() const { return m_pHomeChainPage; }
  int CurrentNav() const { return m_navigator.CurrentNav(); }
  const MainWindowPages& Pages() const { return m_pages; }
  HWND Control(UINT id) const { return ::GetDlgItem(m_hWnd, static_cast<int>(id)); }
  // The version line's link target (empty until an update is offered).
  const std::wstring& VersionLink() const { return m_linkVersion.Target(); }

 protected:
  BOOL OnInitDialog() override;
  bool PreTranslateMessage(MSG& msg) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void RegisterHandlers();
  void CreateFrameControls();
  void CreatePages();
  HWND CreateButton(UINT id, const wchar_t* caption, DWORD style, const RECT& rect, const wchar_t* skin);
  void CreateHeader();

  CPageBase* PageObject(brisane::app::PageId page) const;
  void ShowPage(CPageBase* page);
  void CheckNavButton(int nav);
  bool NavPageBusy(int nav) const;

  void OnNavigate(int nav);
  void OnQuit();
  // Ends the window for good without a restart: from here on a restart request is refused.
  void CloseWithoutRestart();
  LRESULT OnChainStep(WPARAM sender, LPARAM step);
  LRESULT OnEnableNavigation(WPARAM which, LPARAM enable);
  LRESULT OnUpdateCheck();
  LRESULT OnEnvironmentChoice(WPARAM sender, LPARAM choice);
  LRESULT OnEnvironmentEnable(WPARAM enable, LPARAM which);
  LRESULT OnCollectionFinished();
  LRESULT OnImageChosen(WPARAM index);
  LRESULT OnRestartNow();
  LRESULT OnDeviceChange(WPARAM event, LPARAM data);
  LRESULT OnPaint();
  // Asks every page's workers to stop; does not wait.
  void RequestEveryStop();
  void ShutDownWorkers();
  void ApplyRadioEnabling(brisane::app::RadioEnabling plan);
  int Prompt(UINT type, BOOL autoClose, const wchar_t* text, int seconds);
  void OpenAddress(const std::wstring& address);

  CBrisaneApp& m_app;
  MainWindowSeams m_seams;
  MainWindowPages m_pages;
  CPageBase* m_pShownPage = nullptr;
  CPageBase* m_pHomeChainPage = nullptr;
  // While the quit question is shown, and once the window is closing, a restart a page asks
  // for is refused: the page takes its boot edits back, so a close leaves the machine as before.
  bool m_quitAsked = false;
  bool m_closing = false;
  brisane::app::Navigator m_navigator;
  HICON m_hIcon = nullptr;
  UINT m_uActivationMessage = 0;
  std::vector<HDEVNOTIFY> m_deviceNotifications;
  brisane::fw::UniqueBrush m_frameBrush;
  brisane::fw::UniqueFont m_headerFont;  // the drawn header when there is no header picture
  std::unique_ptr<brisane::ui::CPicStaticCtrl> m_picHeader;
  std::vector<std::unique_ptr<brisane::ui::CxSkinButton>> m_skinButtons;
  brisane::ui::CHyperLink m_linkVersion;
};
