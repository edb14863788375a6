/*
 * Builds and runs the main window: it creates the frame controls and the eight pages, shows one
 * page at a time and routes navigation, quitting and the pages' user messages. Moves between
 * sections are decided by m_navigator, which is told whether the section being left is busy; a
 * refused move puts the radio check back and warns. Pages and their worker threads post messages
 * here to step the home chain, enable section buttons, keep the installer-environment radios alike
 * on the home, OS-selection and image pages, and ask for a restart. Outside effects go through
 * m_seams, filled with the real functions wherever the caller left a slot empty. Before pages are
 * released, every page's workers are stopped and joined.
 */
#include "app/main_window.h"

#include <windowsx.h>

#include <dbt.h>

#include "app/single_instance.h"
#include "catalogue/catalogue.h"
#include "framework/paint.h"
#include "state/app_state.h"
#include "text/stored_text.h"
#include "ui/message_box.h"
#include "ui/picture.h"
#include "util/ini_file.h"
#include "util/process_runner.h"
#include "util/versions.h"

using namespace brisane::app;
using namespace brisane::pages;

namespace {

// Fills the whole window background in OnPaint and backs the version line, so that line blends
// into the frame.
constexpr COLORREF kFrameColour = 0xD9D9D9;
constexpr COLORREF kHeaderColour = 0xC47A1E;  // blue band behind the title
constexpr COLORREF kVersionColour = 0x999999;
// The window's pixel size, set by MoveWindow in OnInitDialog; the 800 x 120 header and the
// navigation column from x 800 to 900 are laid out inside it.
constexpr int kWidth = 900;
constexpr int kHeight = 580;

// USB devices and disks: their arrivals and removals refresh the removable-disk list.
constexpr GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID kDiskInterface = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

// Template size in dialog units only; OnInitDialog resizes the window to kWidth x kHeight pixels.
// With no caption style, dragging is done by the WM_LBUTTONDOWN handler.
brisane::fw::DialogFrame MainFrame() {
  brisane::fw::DialogFrame frame;
  frame.style = WS_POPUP | WS_VISIBLE | WS_SYSMENU;
  frame.exStyle = WS_EX_APPWINDOW;
  frame.cxDlu = 539;
  frame.cyDlu = 370;
  return frame;
}

// The warning shown when the user tries to leave a page whose work runs.
const wchar_t* BusyWarning(int nav, bool downloadPaused) {
  // nav is the section being left; the home section falls to default, and downloadPaused is true
  // when the download page's RunState() is 2.
  switch (nav) {
    case kNavUsb:
      return LW("正在制作U盘启动盘，请等制作完成后再切换页面。");
    case kNavImage:
      return LW("正在准备系统备份或还原，请等准备完成后再切换页面。");
    case kNavData:
      return LW("正在备份或还原个人资料，请等完成后再切换页面。");
    default:
      // Waiting would not end a paused download: say what does.
      if (downloadPaused) return LW("下载已暂停。请继续下载或取消下载后再切换页面。");
      return LW("正在检查、下载或准备安装系统文件，请等完成后再切换页面。");
  }
}

// Plain breaks out to share the fall-back question, which a value outside the enum also reaches.
const wchar_t* QuitQuestionText(QuitQuestion question) {
  switch (question) {
    case QuitQuestion::Download:
      return LW("系统文件还没有下载完成，现在退出会中断下载。确定要退出吗？");
    case QuitQuestion::Usb:
      return LW("正在制作U盘启动盘，现在退出可能使U盘无法使用。确定要退出吗？");
    case QuitQuestion::Restore:
      return LW("正在准备系统备份或还原，确定要退出吗？");
    case QuitQuestion::Plain:
      break;
  }
  return LW("确定要退出一键重装系统吗？");
}

// The installer environment's settings file, from the application's values.
void WriteAppInstallSettings(CBrisaneApp& app) {
  // Copies the application's fields one to one; this is the default writeInstallSettings seam, run
  // from OnCollectionFinished when the download place is 1 or 2.
  InstallSettings settings;
  settings.downloadDir = app.m_strDownloadDir;
  settings.settingsName = app.m_strSettingsName;
  settings.settingsKey = app.m_strSettingsKey;
  settings.setting1 = app.m_strSetting1;
  settings.iniPassword = app.m_strIniPassword;
  settings.setting3 = app.m_strSetting3;
  settings.setting4 = app.m_strSetting4;
  settings.setting5 = app.m_strSetting5;
  WriteInstallSettings(settings);
}

// The words for a picture button that shows a sign instead; "" for those that show their caption.
std::wstring PictureButtonTip(UINT id) {
  // Minimise and close carry signs as captions, so in CreateButton only they get a tooltip.
  if (id == kIdMinimise) return LW("最小化");
  if (id == kIdClose) return LW("关闭");
  return {};
}

}  // namespace

MainWindowPages::MainWindowPages() = default;
MainWindowPages::~MainWindowPages() = default;
// Declaring the move operations removes the implicit copies, so the struct is move-only;
// createPages hands it over by value into m_pages.
MainWindowPages::MainWindowPages(MainWindowPages&&) noexcept = default;
MainWindowPages& MainWindowPages::operator=(MainWindowPages&&) noexcept = default;

// The order is the one CreatePages creates windows in and the stop loops walk; CreatePages expects
// all eight slots filled, while the stop loops skip null ones.
std::array<CPageBase*, 8> MainWindowPages::InCreationOrder() const {
  return {home.Page(),   keepData.Page(), osSelect.Page(), download.Page(),
          reboot.Page(), usb.Page(),      image.Page(),    data.Page()};
}

// Dialog resource 102 with MainFrame's style; each empty seam gets its real function, so a test
// may replace any subset.
CBrisaneDlg::CBrisaneDlg(CBrisaneApp& app, MainWindowSeams seams)
    : Dialog(102, MainFrame()), m_app(app), m_seams(std::move(seams)) {
  if (!m_seams.prompt) m_seams.prompt = &ShowMessageBox;
  if (!m_seams.openAddress) m_seams.openAddress = [](const std::wstring& address) { OpenWithShell(address); };
  if (!m_seams.writeInstallSettings) m_seams.writeInstallSettings = &WriteAppInstallSettings;
  if (!m_seams.copySelfToDownloads) m_seams.copySelfToDownloads = [](CBrisaneApp& a) { a.CopySelfToDownloads(); };
  if (!m_seams.compareVersions) m_seams.compareVersions = &CompareVersions;
  if (!m_seams.createPages) m_seams.createPages = &MainWindowPages::CreateDefault;

  // Icon resource 128 from the executable, else the stock application icon.
  m_hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
  if (!m_hIcon) m_hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  // Only the page objects are made here; their windows wait for CreatePages in OnInitDialog, once
  // m_hWnd exists.
  m_pages = m_seams.createPages(m_app);
  // A zero result leaves this message without a handler in RegisterHandlers.
  m_uActivationMessage = ActivationMessage(m_app.m_strTitle);
  // Neither sleep nor switch the display off while the window exists.
  ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  RegisterHandlers();
}

// Workers are joined first because a worker may still call into any page; the raw page pointers
// are cleared before the slots are reset, and after all pages are gone ES_CONTINUOUS alone drops
// the sleep and display requirement the constructor set.
CBrisaneDlg::~CBrisaneDlg() {
  ShutDownWorkers();
  m_pShownPage = nullptr;
  m_pHomeChainPage = nullptr;
  m_pages.home.reset();
  m_pages.keepData.reset();
  m_pages.osSelect.reset();
  m_pages.download.reset();
  m_pages.reboot.reset();
  m_pages.usb.reset();
  m_pages.image.reset();
  m_pages.data.reset();
  ::SetThreadExecutionState(ES_CONTINUOUS);
}

// Every page's workers are asked to stop and joined before any page (or its window) goes:
// a worker may still be reporting to its own page or to another.
void CBrisaneDlg::RequestEveryStop() {
  // Only asks; nothing waits here, so every page is told before any join in ShutDownWorkers
  // starts.
  for (CPageBase* page : m_pages.InCreationOrder()) {
    if (page) page->Workers().RequestStop();
  }
}

// All stop requests go out before the first join, so the workers wind down together instead of one
// after another.
void CBrisaneDlg::ShutDownWorkers() {
  RequestEveryStop();
  for (CPageBase* page : m_pages.InCreationOrder()) {
    if (page) page->Workers().Shutdown();
  }
}

void CBrisaneDlg::RegisterHandlers() {
  OnCommand(kIdClose, [this] { OnQuit(); });
  OnCommand(kIdMinimise, [this] { ::ShowWindow(m_hWnd, SW_MINIMIZE); });
  OnCommand(kIdLinkA, [this] { OpenAddress(m_app.m_strLinkA); });
  OnCommand(kIdLinkB, [this] { OpenAddress(m_app.m_strLinkB); });
  // The four section buttons share one handler; notification codes other than BN_CLICKED are
  // ignored.
  for (int nav : {kNavHome, kNavUsb, kNavImage, kNavData}) {
    OnCommandCode(static_cast<UINT>(nav), [this, nav](UINT code) {
      if (code == BN_CLICKED) OnNavigate(nav);
    });
  }

  OnMessage(kMsgChainStep, [this](WPARAM w, LPARAM l) { return OnChainStep(w, l); });
  OnMessage(kMsgEnableNavigation, [this](WPARAM w, LPARAM l) { return OnEnableNavigation(w, l); });
  OnMessage(kMsgUpdateCheck, [this](WPARAM, LPARAM) { return OnUpdateCheck(); });
  // Until this message, OnDeviceChange ignores device events; the disk list is refreshed at once
  // instead of waiting for the first event.
  OnMessage(kMsgWatchDevices, [this](WPARAM, LPARAM) {
    m_app.m_bWatchDevices = TRUE;
    m_pages.usb->RefreshDiskList();
    return LRESULT{0};
  });
  OnMessage(kMsgCatalogueLoaded, [this](WPARAM, LPARAM) {
    m_pages.osSelect->FillImageList();
    return LRESULT{0};
  });
  OnMessage(kMsgPrepareImageTarget, [this](WPARAM, LPARAM) {
    m_pages.image->RefreshDefaultTarget();
    return LRESULT{0};
  });
  OnMessage(kMsgEnvironmentChoice, [this](WPARAM w, LPARAM l) { return OnEnvironmentChoice(w, l); });
  OnMessage(kMsgEnvironmentEnable, [this](WPARAM w, LPARAM l) { return OnEnvironmentEnable(w, l); });
  OnMessage(kMsgCollectionFinished, [this](WPARAM, LPARAM) { return OnCollectionFinished(); });
  OnMessage(kMsgImageChosen, [this](WPARAM w, LPARAM) { return OnImageChosen(w); });
  OnMessage(kMsgRestartNow, [this](WPARAM, LPARAM) { return OnRestartNow(); });
  // Only the stored chain page goes back to the home page; the visible page is not switched here.
  OnMessage(kMsgChainFailed, [this](WPARAM, LPARAM) {
    m_navigator.RestartChain();
    m_pHomeChainPage = PageObject(PageId::Home);
    return LRESULT{0};
  });
  if (m_uActivationMessage) {
    OnMessage(m_uActivationMessage, [this](WPARAM, LPARAM) { return AnswerActivation(m_hWnd, m_uActivationMessage); });
  }

  OnMessage(WM_DEVICECHANGE, [this](WPARAM w, LPARAM l) { return OnDeviceChange(w, l); });
  OnMessage(WM_DESTROY, [this](WPARAM, LPARAM) {
    ShutDownWorkers();  // the pages' windows still exist: a worker mid-report finishes it
    // Each handle registered in OnInitDialog is released once, and the list is cleared.
    for (HDEVNOTIFY notification : m_deviceNotifications) ::UnregisterDeviceNotification(notification);
    m_deviceNotifications.clear();
    // The owner is cleared only while it is still this window, so an owner set elsewhere stays.
    if (brisane::ui::GetMessageBoxOwner() == m_hWnd) brisane::ui::SetMessageBoxOwner(nullptr);
    return LRESULT{0};
  });
  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) { return OnPaint(); });
  // Reporting the background as erased leaves all filling to OnPaint.
  OnMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) { return LRESULT{1}; });
  // Only the kIdHeader control is drawn here, and FALSE leaves any other control's drawing alone.
  // The title is drawn 40 pixels in from the left, vertically centred, in white on kHeaderColour.
  OnMessage(WM_DRAWITEM, [this](WPARAM id, LPARAM l) -> LRESULT {
    if (id != kIdHeader) return FALSE;
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
    brisane::fw::UniqueBrush band(::CreateSolidBrush(kHeaderColour));
    ::FillRect(item->hDC, &item->rcItem, band.Get());
    RECT text = item->rcItem;
    text.left += 40;
    ::SetBkMode(item->hDC, TRANSPARENT);
    ::SetTextColor(item->hDC, 0xFFFFFF);
    // The previous font is put back when the scope ends, before the brush is freed.
    brisane::fw::SelectObjectScope font(item->hDC, m_headerFont.Get());
    ::DrawTextW(item->hDC, m_app.m_strTitle.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    return TRUE;
  });
  // Dragging the borderless window: a press on the background (or the disabled header).
  OnMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM) {
    // SC_MOVE with HTCAPTION makes the system treat the press as a drag on a caption, so the
    // borderless window follows the mouse.
    Send(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    return LRESULT{0};
  });
  // The hidden debug switch.
  OnMessage(WM_RBUTTONDBLCLK, [this](WPARAM, LPARAM l) {
    // m_bDebugMode toggles between 0 and 1, the new state goes to SetChildWindowsVisible, and a
    // box with no auto-close confirms it.
    if (InDebugSwitchArea(GET_X_LPARAM(l), GET_Y_LPARAM(l))) {
      m_app.m_bDebugMode = m_app.m_bDebugMode ? 0 : 1;
      SetChildWindowsVisible(m_app.m_bDebugMode != 0);
      Prompt(MB_ICONINFORMATION, FALSE, m_app.m_bDebugMode ? LW("调试模式已开启") : LW("调试模式已关闭"), 0);
    }
    return LRESULT{0};
  });
}

BOOL CBrisaneDlg::OnInitDialog() {
  Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | WS_SYSMENU | WS_MINIMIZEBOX);
  SetText(m_app.m_strTitle);

  // One registration per interface class; a failed one is skipped, leaving that class unwatched.
  for (const GUID& interfaceClass : {kUsbDeviceInterface, kDiskInterface}) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interfaceClass;
    HDEVNOTIFY notification = ::RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (notification) m_deviceNotifications.push_back(notification);
  }
  ::MoveWindow(m_hWnd, 0, 0, kWidth, kHeight, TRUE);
  // Message boxes are owned by this window from here; WM_DESTROY gives that up.
  brisane::ui::SetMessageBoxOwner(m_hWnd);

  // CreateFrameControls sets m_pHomeChainPage, and CreatePages must make the page windows before
  // ShowPage can show it.
  CreateFrameControls();
  CreatePages();
  // The home chain page is shown only when no page is shown yet.
  if (!m_pShownPage) ShowPage(m_pHomeChainPage);
  return TRUE;
}

// A button; skinned when the image archive has its pictures (<skin>_normal.png and
// <skin>_pressed.png, hover and disabled optional), else a plain button with its caption.
HWND CBrisaneDlg::CreateButton(UINT id, const wchar_t* caption, DWORD style, const RECT& rect, const wchar_t* skin) {
  // The button takes the dialog's font. The skin needs both the normal and the pressed picture to
  // load; probe only tests that they exist. If Attach fails, the plain captioned button stays.
  HWND button =
      ::CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, m_hWnd,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(button, WM_SETFONT, Send(WM_GETFONT), FALSE);
  // Example: skin main\close looks for main\close_normal.png and main\close_pressed.png, with
  // main\close_hover.png and main\close_disabled.png passed along as optional.
  const std::wstring base = skin;
  const std::wstring normal = base + LW("_normal.png");
  const std::wstring pressed = base + LW("_pressed.png");
  brisane::ui::PictureBytes probe;
  if (brisane::ui::LoadPictureBytes(normal, probe) && brisane::ui::LoadPictureBytes(pressed, probe)) {
    auto skinned = std::make_unique<brisane::ui::CxSkinButton>();
    if (skinned->Attach(button)) {
      skinned->SetSkin(normal, pressed, base + LW("_hover.png"), base + LW("_disabled.png"));
      // A tip only where the picture shows no words: the title bar's signs.
      if (const std::wstring tip = PictureButtonTip(id); !tip.empty()) skinned->SetToolTipText(tip);
      // The skin object is kept in m_skinButtons for as long as the window lives.
      m_skinButtons.push_back(std::move(skinned));
    }
  }
  return button;
}

// The header picture; drawn as a band with the title when the archive has no picture.
void CBrisaneDlg::CreateHeader() {
  const RECT rect{0, 0, 800, 120};
  brisane::ui::PictureBytes picture;
  if (brisane::ui::LoadPictureBytes(LW("main\\header.png"), picture)) {
    m_picHeader = std::make_unique<brisane::ui::CPicStaticCtrl>();
    if (m_picHeader->Create(m_hWnd, kIdHeader, rect)) m_picHeader->SetPicture(picture.data(), picture.size());
  }
  // No control here means the picture failed to load or Create failed; an owner-drawn static then
  // takes the id and is painted by the WM_DRAWITEM handler.
  if (!Control(kIdHeader)) {
    m_picHeader.reset();
    ::CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, rect.left, rect.top,
                      rect.right - rect.left, rect.bottom - rect.top, m_hWnd,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kIdHeader)), ::GetModuleHandleW(nullptr), nullptr);
  }
  ::EnableWindow(Control(kIdHeader), FALSE);  // presses over it reach the window: dragging
}

void CBrisaneDlg::CreateFrameControls() {
  const wchar_t* faceName = LW("Microsoft YaHei");
  LOGFONTW header{};
  // A negative height asks GDI for a character height of 30 pixels rather than a cell height.
  header.lfHeight = -30;
  header.lfWeight = FW_BOLD;
  header.lfCharSet = DEFAULT_CHARSET;
  // At most LF_FACESIZE-1 characters are copied, so the zeroed structure keeps a terminator at the
  // end.
  wcsncpy(header.lfFaceName, faceName, LF_FACESIZE - 1);
  m_headerFont.Reset(::CreateFontIndirectW(&header));
  m_frameBrush.Reset(::CreateSolidBrush(kFrameColour));
  CreateHeader();

  CreateButton(kIdMinimise, LW("—"), BS_PUSHBUTTON, {844, 0, 872, 24}, LW("main\\min"));
  CreateButton(kIdClose, LW("×"), BS_PUSHBUTTON, {872, 0, 900, 24}, LW("main\\close"));
  // The section buttons look like push buttons but form one auto-radio group starting at home with
  // WS_GROUP; home starts checked, and each button takes 100 pixels of the right column from y 50
  // down.
  HWND home = CreateButton(kNavHome, LW("一键重装"), BS_AUTORADIOBUTTON | BS_PUSHLIKE | WS_GROUP, {800, 50, 900, 150},
                           LW("main\\nav_home"));
  ::SendMessageW(home, BM_SETCHECK, BST_CHECKED, 0);
  m_pHomeChainPage = m_pages.home.Page();
  CreateButton(kNavUsb, LW("U盘启动"), BS_AUTORADIOBUTTON | BS_PUSHLIKE, {800, 150, 900, 250}, LW("main\\nav_usb"));
  CreateButton(kNavImage, LW("系统备份"), BS_AUTORADIOBUTTON | BS_PUSHLIKE, {800, 250, 900, 350},
               LW("main\\nav_image"));
  CreateButton(kNavData, LW("资料备份"), BS_AUTORADIOBUTTON | BS_PUSHLIKE, {800, 350, 900, 450}, LW("main\\nav_data"));
  ::ShowWindow(CreateButton(kIdLinkB, LW("问题反馈"), BS_PUSHBUTTON, {813, 475, 887, 497}, LW("main\\link_b")),
               SW_HIDE);
  ::ShowWindow(CreateButton(kIdLinkA, LW("官方网站"), BS_PUSHBUTTON, {813, 520, 887, 542}, LW("main\\link_a")),
               SW_HIDE);

  // The version line: grey text now, the update link when a newer version exists.
  const std::wstring versionText = std::wstring(LW("版本 ")) + m_app.m_strVersion;
  // Starts as grey text with no target; OnUpdateCheck turns it into the update link.
  m_linkVersion.Create(m_hWnd, kIdVersionLine, versionText, {800, 558, 900, 578},
                       WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE);
  LOGFONTW small{};
  small.lfHeight = -14;
  small.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(small.lfFaceName, faceName, LF_FACESIZE - 1);
  m_linkVersion.SetFont(small, false);
  m_linkVersion.SetBackgroundColor(kFrameColour);
  m_linkVersion.SetOwnTextColor(kVersionColour);
}

void CBrisaneDlg::CreatePages() {
  // All eight windows are made first; then each is placed over the client area minus the 120-pixel
  // header and the 100-pixel column, which for a 900 x 580 client is 800 x 460 at (0, 120).
  const std::array<CPageBase*, 8> inCreationOrder = m_pages.InCreationOrder();
  for (CPageBase* page : inCreationOrder) page->Create(m_hWnd);
  RECT area = ClientRect();
  area.top += 120;
  area.right -= 100;
  for (CPageBase* page : inCreationOrder) {
    ::SetWindowPos(page->Hwnd(), nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// An id outside the enum gives null, which ShowPage ignores.
CPageBase* CBrisaneDlg::PageObject(PageId page) const {
  switch (page) {
    case PageId::Home:
      return m_pages.home.Page();
    case PageId::KeepData:
      return m_pages.keepData.Page();
    case PageId::OsSelect:
      return m_pages.osSelect.Page();
    case PageId::Download:
      return m_pages.download.Page();
    case PageId::Reboot:
      return m_pages.reboot.Page();
    case PageId::Usb:
      return m_pages.usb.Page();
    case PageId::Image:
      return m_pages.image.Page();
    case PageId::Data:
      return m_pages.data.Page();
  }
  return nullptr;
}

void CBrisaneDlg::ShowPage(CPageBase* page) {
  // Null or the page already shown is a no-op; otherwise the old page hides before the new one
  // shows and takes focus.
  if (!page || page == m_pShownPage) return;
  if (m_pShownPage) ::ShowWindow(m_pShownPage->Hwnd(), SW_HIDE);
  ::ShowWindow(page->Hwnd(), SW_SHOW);
  ::SetFocus(page->Hwnd());
  m_pShownPage = page;
}

void CBrisaneDlg::CheckNavButton(int nav) {
  // Exactly one section button ends up checked, or none when nav matches no button.
  for (int id : {kNavHome, kNavUsb, kNavImage, kNavData}) {
    ::SendMessageW(Control(static_cast<UINT>(id)), BM_SETCHECK, id == nav ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

bool CBrisaneDlg::NavPageBusy(int nav) const {
  switch (nav) {
    case kNavHome:
      // The home section counts as busy for any nonzero download RunState or while the reboot page
      // works; an unknown nav is never busy.
      return m_pages.download->RunState() != 0 || m_pages.reboot->IsWorking();
    case kNavUsb:
      return m_pages.usb->IsRunInProgress();
    case kNavImage:
      return m_pages.image->IsWorking();
    case kNavData:
      return m_pages.data->IsWorking();
    default:
      return false;
  }
}

void CBrisaneDlg::OnNavigate(int nav) {
  const int current = m_navigator.CurrentNav();
  // The busy test is for the section being left, not for the target.
  switch (m_navigator.Navigate(nav, NavPageBusy(current))) {
    case Navigator::Outcome::Unchanged:
      break;
    case Navigator::Outcome::Refused:
      // The auto radio has already checked the clicked button, so the current section's button is
      // checked before the warning and again after the box, which closes itself after 3 seconds.
      CheckNavButton(current);
      Prompt(MB_ICONINFORMATION, TRUE, BusyWarning(current, m_pages.download->RunState() == 2), 3);
      CheckNavButton(current);
      break;
    case Navigator::Outcome::Switched:
      ShowPage(PageObject(m_navigator.ShownPage()));
      break;
  }
}

void CBrisaneDlg::OnQuit() {
  // The question is chosen once, so the stop steps after a yes match the text that was shown.
  const QuitQuestion question = ChooseQuitQuestion(m_navigator.CurrentNav(), m_pages.download->RunState() != 0,
                                                   m_pages.usb->IsRunInProgress(), m_pages.image->IsWorking());
  // While the question is open, OnRestartNow refuses restarts.
  m_quitAsked = true;
  const int answer = Prompt(MB_YESNO | MB_ICONQUESTION, FALSE, QuitQuestionText(question), 0);
  m_quitAsked = false;
  if (answer != IDYES) return;
  // From here a restart request is refused, even when the USB page delays the close.
  m_closing = true;
  RequestEveryStop();  // the workers stop at their next step from now on, before the window hides
  switch (question) {
    case QuitQuestion::Download:
      m_pages.download->StopDownload();
      break;
    case QuitQuestion::Usb:
      m_pages.usb->StopDownloadTask();
      // A run on the disk ends after its running tool and tells the user; then we close.
      if (m_pages.usb->StopRunThen([this] { CloseWithoutRestart(); })) return;
      break;
    case QuitQuestion::Restore:
      m_pages.image->CancelWork();
      break;
    case QuitQuestion::Plain:
      break;
  }
  CloseWithoutRestart();
}

void CBrisaneDlg::CloseWithoutRestart() {
  // Set again because the forced-update path and the USB page's callback reach here without
  // passing through OnQuit's yes.
  m_closing = true;
  EndDialog(IDCANCEL);
}

LRESULT CBrisaneDlg::OnChainStep(WPARAM sender, LPARAM step) {
  // The navigator decides where the home chain goes from the sender's step; no target leaves the
  // window unchanged. A move also checks the home button, since the chain belongs to the home
  // section.
  const auto target = m_navigator.StepChain(static_cast<int>(sender), static_cast<int>(step));
  if (!target) return 0;
  m_pHomeChainPage = PageObject(*target);
  CheckNavButton(kNavHome);
  ShowPage(m_pHomeChainPage);
  if (*target == PageId::OsSelect) m_pages.osSelect->FocusImageList();
  // The home page's way straight to the download page ("继续下载") starts its preparation.
  if (static_cast<int>(sender) == kTemplateHome && *target == PageId::Download) m_pages.download->StartPreparation();
  return 0;
}

LRESULT CBrisaneDlg::OnEnableNavigation(WPARAM which, LPARAM enable) {
  // which names a section: 2 is USB, 3 the system image and 4 personal data; other values are
  // ignored, so the home button is never disabled this way.
  int nav = 0;
  switch (which) {
    case 2:
      nav = kNavUsb;
      break;
    case 3:
      nav = kNavImage;
      break;
    case 4:
      nav = kNavData;
      break;
    default:
      return 0;
  }
  ::EnableWindow(Control(static_cast<UINT>(nav)), enable ? TRUE : FALSE);
  // Enabling the USB section also sets that page's default image path.
  if (nav == kNavUsb && enable) m_pages.usb->SetDefaultImagePath();
  return 0;
}

LRESULT CBrisaneDlg::OnUpdateCheck() {
  // The tag wraps the version in bars, so 1.2 becomes |1.2|, for PlanUpdateCheck to look for in
  // m_strForceVersions.
  const std::wstring forceTag = std::wstring(LW("|")) + m_app.m_strVersion + LW("|");
  const UpdatePlan plan = PlanUpdateCheck(m_app.m_strVersion, m_app.m_strLatestVersion, m_app.m_strMinVersion,
                                          m_app.m_strForceVersions, forceTag, m_seams.compareVersions);
  // The version line switches from its own grey to the link's colours and points at
  // m_strUpdateUrl; the home page's notice shows only when one was given.
  if (plan.showNotice) {
    m_linkVersion.ClearOwnTextColor();
    m_linkVersion.SetText(LW("发现新版本，点击更新"));
    m_linkVersion.SetTarget(m_app.m_strUpdateUrl);
    if (!m_app.m_strNotice.empty()) m_pages.home->ShowNotice();
  }
  if (plan.forced) {
    // Whatever the answer, or if the box closes itself after 10 seconds, the update page opens and
    // the window closes.
    Prompt(MB_ICONQUESTION, TRUE, LW("当前版本已停止使用，请更新到最新版本。点击确定打开下载页面。"), 10);
    OpenAddress(m_app.m_strUpdateUrl);
    CloseWithoutRestart();
  }
  return 0;
}

// Each of the three choices holds an optional enable flag; an empty one leaves that radio as it
// is. A blocked choice has any planned value forced to false, never to true, and its block text
// goes out as the tip.
void CBrisaneDlg::ApplyRadioEnabling(RadioEnabling plan) {
  // A button that cannot be chosen stays disabled, and says why.
  std::wstring why[3];
  for (int choice = 0; choice < 3; ++choice) {
    const auto index = static_cast<std::size_t>(choice);
    // A choice past the end of m_arrPe counts as offered, so only a listed environment that is not
    // offered can block it here.
    const bool offered = index >= m_app.m_arrPe.size() || brisane::catalogue::OffersEnvironment(m_app.m_arrPe[index]);
    const RadioBlock block = EnvironmentBlock(choice, m_app.m_bSysGpt != 0, m_app.m_bCatalogueOk != 0, offered);
    if (block != RadioBlock::kNone && plan[choice]) plan[choice] = false;
    why[choice] = RadioBlockText(block);
  }
  // All three pages get the same plan and tips, which keeps their radios alike.
  IEnvironmentChoice* const pages[] = {&*m_pages.home, &*m_pages.osSelect, &*m_pages.image};
  for (IEnvironmentChoice* page : pages) {
    for (int choice = 0; choice < 3; ++choice) {
      if (plan[choice]) page->EnablePeRadio(choice, *plan[choice]);
      page->SetPeRadioTip(choice, why[choice]);
    }
  }
}

LRESULT CBrisaneDlg::OnEnvironmentChoice(WPARAM sender, LPARAM choice) {
  // The plan decides from the sender, the choice and the stored index which pages take the choice
  // and whether it goes into m_nPeIndex; an ignored plan changes nothing. Enabling passes -1 as
  // which, together with the GPT flag, to PlanRadioEnabling.
  const EnvironmentChoicePlan plan =
      PlanEnvironmentChoice(static_cast<int>(sender), static_cast<int>(choice), m_app.m_nPeIndex);
  if (plan.ignored) return 0;
  if (plan.enableRadios) ApplyRadioEnabling(PlanRadioEnabling(true, -1, m_app.m_bSysGpt != 0));
  if (plan.setHome) m_pages.home->SetPeChoice(plan.choice);
  if (plan.setOsSelect) m_pages.osSelect->SetPeChoice(plan.choice);
  if (plan.setImage) m_pages.image->SetPeChoice(plan.choice);
  if (plan.store) m_app.m_nPeIndex = plan.choice;
  return 0;
}

LRESULT CBrisaneDlg::OnEnvironmentEnable(WPARAM enable, LPARAM which) {
  ApplyRadioEnabling(PlanRadioEnabling(enable != 0, static_cast<int>(which), m_app.m_bSysGpt != 0));
  return 0;
}

LRESULT CBrisaneDlg::OnCollectionFinished() {
  // A download place of 1 or 2 also refreshes the folders that depend on it and writes the
  // settings file and a program copy there.
  m_pages.download->ShowDownloadFolder(m_app.m_strDownloadDir);
  if (m_app.m_nDownloadPlace == 1 || m_app.m_nDownloadPlace == 2) {
    m_pages.data->RefreshDefaultFolder();
    m_pages.keepData->RefreshDataFolder();
    m_seams.writeInstallSettings(m_app);
    m_seams.copySelfToDownloads(m_app);
  }
  // Both links have been hidden since creation; each appears only when the catalogue loaded and
  // its own flag is set.
  if (m_app.m_bCatalogueOk) {
    if (m_app.m_bShowLinkB) ::ShowWindow(Control(kIdLinkB), SW_SHOW);
    if (m_app.m_bShowLinkA) ::ShowWindow(Control(kIdLinkA), SW_SHOW);
  }
  return 0;
}

LRESULT CBrisaneDlg::OnImageChosen(WPARAM index) {
  m_app.m_nSelOs = static_cast<int>(index);
  m_app.m_nOsSelectOption = m_pages.osSelect->CurrentTab();
  m_pages.osSelect->CollectInstallOptions();
  // Posting queues the chain step to run after this handler, while the download preparation starts
  // at once.
  Post(kMsgChainStep, kTemplateOsSelect, 1);
  m_pages.download->StartPreparation();
  return 0;
}

LRESULT CBrisaneDlg::OnRestartNow() {
  // A page's worker asks from its thread: the request can arrive while the quit question is
  // shown or while the closing window joins the workers.
  if (m_quitAsked || m_closing) return 0;
  m_closing = true;
  // m_bRebootOnExit asks the application to restart after the window ends; IDOK sets this close
  // apart from the IDCANCEL ones, and 1 reports the request as accepted.
  m_app.m_bRebootOnExit = TRUE;
  if (m_app.m_announceRestart) m_app.m_announceRestart();
  EndDialog(IDOK);
  return 1;
}

LRESULT CBrisaneDlg::OnDeviceChange(WPARAM event, LPARAM data) {
  // Ignored until kMsgWatchDevices sets m_bWatchDevices. A null header refreshes nothing. TRUE is
  // returned for every event once watching starts.
  if (!m_app.m_bWatchDevices) return 0;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  if (header && DeviceChangeRefreshesDisks(true, static_cast<unsigned long>(event), header->dbch_devicetype)) {
    m_pages.usb->RefreshDiskList();
  }
  return TRUE;
}

LRESULT CBrisaneDlg::OnPaint() {
  brisane::fw::PaintDc paint(m_hWnd);
  HDC dc = paint.Get();
  // The minimised icon is centred, e.g. a 32-pixel icon in a 36 x 36 area sits at ((36-32+1)/2,
  // (36-32+1)/2) = (2, 2). Otherwise the whole window area is filled with kFrameColour through
  // OffscreenDc.
  if (::IsIconic(m_hWnd)) {
    Send(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const RECT rc = ClientRect();
    const int x = (rc.right - rc.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (rc.bottom - rc.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
  } else {
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    const RECT all{0, 0, window.right - window.left, window.bottom - window.top};
    brisane::fw::OffscreenDc offscreen(dc, all);
    ::FillRect(offscreen.Get(), &all, m_frameBrush.Get());
  }
  return 0;
}

bool CBrisaneDlg::PreTranslateMessage(MSG& msg) {
  // Neither Esc nor Enter closes the window.
  return msg.message == WM_KEYDOWN && (msg.wParam == VK_ESCAPE || msg.wParam == VK_RETURN);
}

// Enter's default action does nothing.
void CBrisaneDlg::OnOK() {}

// Closing from outside (Alt+F4, the taskbar) goes through the same questions as the close button.
void CBrisaneDlg::OnCancel() {
  OnQuit();
}

int CBrisaneDlg::Prompt(UINT type, BOOL autoClose, const wchar_t* text, int seconds) {
  return m_seams.prompt(type, autoClose, text, seconds);
}

void CBrisaneDlg::OpenAddress(const std::wstring& address) {
  // An empty address, such as an unset link, opens nothing.
  if (!address.empty()) m_seams.openAddress(address);
}
