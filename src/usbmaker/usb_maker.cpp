#include "usbmaker/usb_maker.h"

#include <commdlg.h>

#include "framework/handles.h"
#include "pages/hub_messages.h"
#include "state/app_state.h"
#include "text/stored_text.h"
#include "ui/menu_xp.h"
#include "ui/message_box.h"
#include "ui/picture.h"
#include "usbmaker/hotkey_dlg.h"
#include "util/file_helpers.h"

using namespace brisane::usbmaker;
using brisane::inventory::CMyusbListbox;
using brisane::inventory::CUsbDiskManager;

namespace {

constexpr COLORREF kFrameColour = RGB(0xD9, 0xD9, 0xD9);
constexpr UINT kYesNoWarning = MB_YESNO | MB_ICONWARNING;  // 52

}  // namespace

CUsbMaker::CUsbMaker(CBrisaneApp& app) : CPageBase(brisane::pages::kTemplateUsb, app), m_flows(MakeUsbFlows()) {
  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) { return Paint(); });
  OnMessage(WM_CTLCOLORSTATIC, [this](WPARAM w, LPARAM) {
    ::SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
  });
  OnCommand(kIdIncludeFixed, [this] { OnIncludeFixed(); });
  OnCommand(kIdMakeDisk, [this] { OnMakeDisk(); });
  OnCommand(kIdSecondFlow, [this] { OnSecondFlow(); });
  OnCommand(kIdDiskTool, [this] { OnDiskTool(); });
  OnCommand(kIdCheckVolume, [this] { OnCheckVolume(); });
  OnCommand(kIdHotkeys, [this] {
    Chotkey hotkeys;
    hotkeys.DoModal(::GetAncestor(m_hWnd, GA_ROOT));
  });
  OnCommand(kIdLocalBoot, [this] { OnLocalBoot(); });
  for (int s = 0; s < 4; ++s) OnCommand(kIdScheme0 + s, [this, s] { OnScheme(s); });
  OnCommand(kIdToolsMenu, [this] { OnToolsMenu(); });
  OnCommand(kIdMenuTool1, [this] { OnMenuTool(false); });
  OnCommand(kIdMenuTool2, [this] { OnMenuTool(true); });
  OnCommand(kIdBrowseImage, [this] { OnBrowseImage(); });
  OnCommand(kIdBuildImage, [this] { OnBuildImage(); });
  OnMessage(kPrepMessage, [this](WPARAM w, LPARAM l) {
    OnPrepStep(w, l);
    return LRESULT{0};
  });
  OnMessage(kPrepNoticeMessage, [this](WPARAM, LPARAM) {
    OnPrepNotices();
    return LRESULT{0};
  });
  OnMessage(kCollectedMessage, [this](WPARAM, LPARAM) {
    OnCollected();
    return LRESULT{0};
  });
  OnMessage(kShowViewMessage, [this](WPARAM w, LPARAM l) {
    ShowView(static_cast<int>(w), l != 0);
    return LRESULT{0};
  });
  OnMessage(kRunFinishedMessage, [this](WPARAM, LPARAM) {
    std::vector<Ending> endings;
    {
      std::lock_guard<std::mutex> lock(m_endLock);
      endings.swap(m_runEndings);
    }
    if (!endings.empty()) UpdateLocalBootCaption();  // a run may have toggled the entry
    for (const Ending& e : endings) {
      if (!e.text.empty()) Ask(e.type, e.text);
      busy = 0;
      ShowView(kDiskView, e.refresh);
    }
    if (!endings.empty() && m_afterRun) {
      const std::function<void()> then = std::move(m_afterRun);
      m_afterRun = nullptr;
      then();
    }
    return LRESULT{0};
  });
  OnMessage(kToolFinishedMessage, [this](WPARAM, LPARAM) {
    std::vector<Ending> endings;
    {
      std::lock_guard<std::mutex> lock(m_endLock);
      endings.swap(m_toolEndings);
    }
    for (const Ending& e : endings) {
      toolRunning = 0;
      if (!e.text.empty()) Ask(e.type, e.text);
    }
    return LRESULT{0};
  });
  OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
    if (id == kCheckingTimer) OnCheckingTimer();
    return LRESULT{0};
  });
}

CUsbMaker::~CUsbMaker() {
  m_workers.Shutdown();  // the workers use the members below
  m_fetch.Cancel();
}

BOOL CUsbMaker::OnInitDialog() {
  m_disks = std::make_unique<CUsbDiskManager>(*m_app.m_pStorage);
  m_list = std::make_unique<CMyusbListbox>(*m_disks);
  CreateControls();
  m_fetch.Attach(m_hWnd);
  m_fetch.SetCheck([this](COnlinefileinfo& entry, const std::wstring& written, DigestProgress& calculator) {
    return VerifyDownloadedFile(entry, written, calculator);
  });
  view = kDiskView;
  ApplyView();
  return TRUE;
}

void CUsbMaker::CreateSkinButton(brisane::ui::CxSkinButton& button, UINT id, const wchar_t* caption, const RECT& rc,
                                 DWORD style, const wchar_t* skin) {
  button.Create(m_hWnd, id, caption, rc, style);
  const std::wstring base = skin;
  button.SetSkin(base + LW("_normal.png"), base + LW("_pressed.png"), base + LW("_hover.png"),
                 base + LW("_disabled.png"));
  // No tip saying the caption again: the picture shows it. Where the picture is a sign, the
  // caller gives the words as a tip.
}

void CUsbMaker::CreateControls() {
  const std::wstring face = LW("Microsoft YaHei");
  m_list->Create(m_hWnd, kIdDiskList, {165, 55, 613, 175});
  m_emptyPicture.Create(m_hWnd, kIdEmptyPicture, {165, 24, 613, 174}, WS_CHILD);
  m_emptyPicture.SetPictureByName(LW("usb_empty.png"));
  m_listCaption.Create(m_hWnd, kIdListCaption, LW("请选择要制作的U盘"), {300, 32, 500, 53}, WS_CHILD);
  m_listCaption.SetTextColor(RGB(33, 33, 33));
  m_listCaption.SetHasBackground(false);
  m_listCaption.SetPointFont(100, face);

  CreateSkinButton(m_includeFixed, kIdIncludeFixed, LW("显示本地硬盘"), {488, 26, 612, 46}, BS_AUTOCHECKBOX,
                   LW("check_fixed_disks"));
  CreateSkinButton(m_toolsMenu, kIdToolsMenu, LW("更多工具"), {635, 30, 745, 64}, BS_PUSHBUTTON, LW("btn_tools"));
  const RECT schemeRects[4] = {{190, 200, 275, 227}, {290, 200, 375, 227}, {390, 200, 475, 227}, {490, 200, 575, 227}};
  const wchar_t* const schemeCaptions[4] = {LW("推荐模式"), LW("兼容模式"), LW("UEFI模式"), LW("ISO模式")};
  const wchar_t* const schemeSkins[4] = {LW("radio_scheme0"), LW("radio_scheme1"), LW("radio_scheme2"),
                                         LW("radio_scheme3")};
  for (int s = 0; s < 4; ++s) {
    CreateSkinButton(m_scheme[s], kIdScheme0 + s, schemeCaptions[s], schemeRects[s],
                     BS_AUTORADIOBUTTON | (s == 0 ? WS_GROUP : 0), schemeSkins[s]);
  }
  SetChecked(kIdScheme0, true);
  m_imagePathEdit.Create(m_hWnd, kIdImagePath, imagePath, {162, 242, 447, 262},
                         WS_CHILD | WS_GROUP | ES_READONLY | ES_AUTOHSCROLL | ES_UPPERCASE);
  m_imagePathEdit.SetPointFont(90, face);
  CreateSkinButton(m_browseImage, kIdBrowseImage, LW("选择ISO文件"), {450, 235, 485, 270}, BS_PUSHBUTTON,
                   LW("btn_browse_small"));
  m_browseImage.SetToolTipText(LW("选择ISO文件"));  // its picture shows only "…"
  CreateSkinButton(m_buildImage, kIdBuildImage, LW("生成ISO"), {500, 235, 610, 270}, BS_PUSHBUTTON,
                   LW("btn_build_iso"));
  CreateSkinButton(m_makeDisk, kIdMakeDisk, LW("一键制作启动U盘"), {280, 280, 460, 338}, BS_PUSHBUTTON,
                   LW("btn_usb_make"));
  CreateSkinButton(m_secondFlow, kIdSecondFlow, LW("兼容模式制作"), {160, 300, 270, 334}, BS_PUSHBUTTON,
                   LW("btn_usb_compat"));
  CreateSkinButton(m_diskTool, kIdDiskTool, LW("还原U盘"), {470, 300, 580, 334}, BS_PUSHBUTTON, LW("btn_usb_restore"));
  CreateSkinButton(m_localBoot, kIdLocalBoot, LW("安装本地启动"), {130, 380, 270, 414}, BS_PUSHBUTTON,
                   m_app.m_bLocalBootEntry ? LW("btn_local_boot_remove") : LW("btn_local_boot_add"));
  CreateSkinButton(m_checkVolume, kIdCheckVolume, LW("检测U盘"), {320, 380, 430, 414}, BS_PUSHBUTTON,
                   LW("btn_usb_check"));
  CreateSkinButton(m_hotkeys, kIdHotkeys, LW("启动快捷键"), {480, 380, 620, 414}, BS_PUSHBUTTON, LW("btn_hotkey"));

  m_busy.Create(m_hWnd, kIdBusyAnimation, {322, 120, 468, 266}, WS_CHILD);
  m_busy.Load(LW("busy.gif"));
  for (auto* status : {&m_status1, &m_status2}) {
    const bool first = status == &m_status1;
    status->Create(m_hWnd, first ? kIdStatusLine1 : kIdStatusLine2, L"",
                   first ? RECT{150, 270, 630, 295} : RECT{150, 305, 640, 330}, WS_CHILD | SS_CENTER | SS_CENTERIMAGE);
    status->SetTextColor(RGB(51, 51, 51));
    status->SetBackgroundColor(kPageColour);
    status->SetPointFont(120, face);
  }
  for (int id : DiskActionButtons()) EnableControl(id, false);
}

// ---- views ----

void CUsbMaker::ShowControl(int id, bool show) {
  HWND control = ::GetDlgItem(m_hWnd, id);
  if (control) ::ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void CUsbMaker::ApplyView() {
  ViewFacts facts;
  facts.view = view;
  facts.scheme = scheme;
  facts.listEmpty = ::SendMessageW(m_list->Hwnd(), LB_GETCOUNT, 0, 0) <= 0;
  facts.hasSystemPartition = m_app.m_nSysPartIndex != -1;
  const std::set<int> shown = ControlsShown(facts);
  for (int id : GovernedControls()) ShowControl(id, shown.count(id) != 0);
  if (view == kProgressView) {
    m_busy.Start();
  } else {
    m_busy.Stop();
  }
}

void CUsbMaker::ShowView(int newView, bool refresh) {
  if (::GetWindowThreadProcessId(m_hWnd, nullptr) != ::GetCurrentThreadId()) {
    Post(kShowViewMessage, static_cast<WPARAM>(newView), refresh ? 1 : 0);
    return;
  }
  if (newView == view) return;
  view = newView;
  ApplyView();
  if (view == kDiskView) {
    ::KillTimer(m_hWnd, kCheckingTimer);
    if (refresh) RefreshDiskList();
    runInProgress = 0;
  } else {
    ::SetTimer(m_hWnd, kCheckingTimer, 1000, nullptr);
  }
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  ::UpdateWindow(m_hWnd);
}

void CUsbMaker::RefreshDiskList() {
  if (view != kDiskView || !m_list) return;
  for (int id : DiskActionButtons()) EnableControl(id, false);
  m_list->RefreshList(includeFixedDisks != 0);
  const LRESULT count = ::SendMessageW(m_list->Hwnd(), LB_GETCOUNT, 0, 0);
  if (count > 0) {
    // Only a disk the page would write is chosen for the user; otherwise none is.
    std::vector<DiskIdentity> listed;
    for (LRESULT row = 0; row < count; ++row) listed.push_back(RowDisk(static_cast<int>(row)).value_or(DiskIdentity{}));
    const int first =
        FirstAllowedDisk(listed, Places(), m_disks->m_arrLetters, includeFixedDisks != 0, *m_app.m_pStorage);
    ::SendMessageW(m_list->Hwnd(), LB_SETCURSEL, static_cast<WPARAM>(first), 0);
    for (int id : DiskActionButtons()) EnableControl(id, true);
  }
  ApplyView();
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CUsbMaker::SetDefaultImagePath() {
  imagePath = m_app.m_strDownloadDir + LW("\\") + m_app.m_strTitle + LW(".iso");
  m_imagePathEdit.SetText(imagePath);
  m_app.m_bLocalBootEntry = FileExists(m_app.m_strSysDrive + LW("\\") + m_app.m_strNamePrefix) ? TRUE : FALSE;
  UpdateLocalBootCaption();
}

void CUsbMaker::UpdateLocalBootCaption() {
  const bool installed = m_app.m_bLocalBootEntry != FALSE;
  m_localBoot.SetText(installed ? LW("卸载本地启动") : LW("安装本地启动"));
  const std::wstring skin = installed ? LW("btn_local_boot_remove") : LW("btn_local_boot_add");
  m_localBoot.SetSkin(skin + LW("_normal.png"), skin + LW("_pressed.png"), skin + LW("_hover.png"),
                      skin + LW("_disabled.png"));
}

LRESULT CUsbMaker::Paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  {
    brisane::ui::CMyMemDC memory(dc);
    const RECT rc = ClientRect();
    brisane::fw::UniqueBrush page(::CreateSolidBrush(kPageColour));
    ::FillRect(memory, &rc, page.Get());
    if (view == kDiskView) {
      brisane::fw::UniqueBrush frame(::CreateSolidBrush(kFrameColour));
      const RECT listFrame{164, 23, 614, 176};
      ::FrameRect(memory, &listFrame, frame.Get());
      if (scheme == 3) {
        const RECT pathFrame{160, 235, 450, 270};
        ::FrameRect(memory, &pathFrame, frame.Get());
        LOGFONTW lf{};
        lf.lfHeight = -15;
        lf.lfCharSet = DEFAULT_CHARSET;
        wcsncpy(lf.lfFaceName, LW("Microsoft YaHei"), LF_FACESIZE - 1);
        brisane::fw::UniqueFont font(::CreateFontIndirectW(&lf));
        brisane::fw::SelectObjectScope selected(memory, font.Get());
        ::SetBkMode(memory, TRANSPARENT);
        ::SetTextColor(memory, RGB(33, 33, 33));
        RECT caption{78, 242, 158, 277};
        ::DrawTextW(memory, LW("ISO文件："), -1, &caption, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
      }
    }
  }
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

// ---- the disk of an action ----

ProtectedPlaces CUsbMaker::Places() const {
  return {m_app.m_strAppPath, m_app.m_strSysDrive, m_app.m_strWinDir};
}

std::optional<DiskIdentity> CUsbMaker::SelectedDisk() {
  const LRESULT selected = ::SendMessageW(m_list->Hwnd(), LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return std::nullopt;
  return RowDisk(static_cast<int>(selected));
}

std::optional<DiskIdentity> CUsbMaker::RowDisk(int row) {
  const WPARAM selected = static_cast<WPARAM>(row);
  const LRESULT length = ::SendMessageW(m_list->Hwnd(), LB_GETTEXTLEN, selected, 0);
  if (length <= 0) return std::nullopt;
  std::wstring path(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(m_list->Hwnd(), LB_GETTEXT, selected, reinterpret_cast<LPARAM>(path.data()));
  path.resize(static_cast<size_t>(length));
  return DescribeDisk(*m_disks, path);
}

std::optional<DiskIdentity> CUsbMaker::ChooseDiskForWriting(DiskAction action) {
  const std::optional<DiskIdentity> disk = SelectedDisk();
  if (!disk) {
    Ask(MB_ICONWARNING, RefusalMessage({DiskRefusal::kNotSelected, {}}, {}));
    return std::nullopt;
  }
  selectedDiskText.clear();
  for (const std::wstring& letter : disk->letters) selectedDiskText += letter;
  const DiskVerdict verdict = JudgeDisk(*disk, Places(), m_disks->m_arrLetters,
                                        StrictCheckFor(*disk, includeFixedDisks != 0), *m_app.m_pStorage);
  if (!verdict.Allowed()) {
    Ask(MB_ICONWARNING, RefusalMessage(verdict, *disk, action));
    return std::nullopt;
  }
  return disk;
}

bool CUsbMaker::CheckSelectedDisk(std::wstring* reason, DiskAction action) {
  DiskIdentity current = m_chosenDisk;
  const DiskVerdict verdict = RecheckDisk(m_chosenDisk, Places(), includeFixedDisks != 0, *m_app.m_pStorage, &current);
  if (!verdict.Allowed()) {
    if (reason) *reason = RefusalMessage(verdict, current, action);
    return false;
  }
  diskNumber = static_cast<int>(current.number);
  return true;
}

// ---- command handlers ----

void CUsbMaker::OnIncludeFixed() {
  includeFixedDisks = includeFixedDisks ? 0 : 1;
  SetChecked(kIdIncludeFixed, includeFixedDisks);
  RefreshDiskList();
}

void CUsbMaker::OnMakeDisk() {
  const std::optional<DiskIdentity> disk = ChooseDiskForWriting();
  if (!disk || Ask(kYesNoWarning, EraseQuestion(*disk)) != IDYES) return;
  m_chosenDisk = *disk;
  secondFlow = 0;
  runKind = kRunMakeDisk;
  StartRun(Work::kPrepare);
}

void CUsbMaker::OnSecondFlow() {
  const std::optional<DiskIdentity> disk = ChooseDiskForWriting();
  if (!disk) return;
  const std::wstring question = std::wstring(LW("兼容模式将在磁盘 ")) + DiskTitle(*disk) +
                                LW(" 上重新建立启动分区，磁盘上的数据可能丢失。\r\n确定继续吗？");
  if (Ask(kYesNoWarning, question) != IDYES) return;
  m_chosenDisk = *disk;
  secondFlow = 1;
  runKind = kRunMakeDisk;
  StartRun(Work::kPrepare);
}

void CUsbMaker::OnDiskTool() {
  const std::optional<DiskIdentity> disk = ChooseDiskForWriting();
  if (!disk) return;
  const std::wstring question = std::wstring(LW("将把磁盘 ")) + DiskTitle(*disk) +
                                LW(" 还原为普通U盘，其中的全部数据都将被清除。\r\n确定继续吗？");
  if (Ask(kYesNoWarning, question) != IDYES) return;
  m_chosenDisk = *disk;
  StartRun(Work::kDiskTool);
}

void CUsbMaker::OnCheckVolume() {
  // Reads the file system and repairs it at most: not an erasing action.
  m_chosenDisk = SelectedDisk().value_or(DiskIdentity{});
  StartRun(Work::kCheckVolume);
}

void CUsbMaker::OnLocalBoot() {
  runKind = kRunLocalBootEntry;
  StartRun(m_app.m_bLocalBootEntry ? Work::kLocalBoot : Work::kPrepare);
}

void CUsbMaker::OnScheme(int newScheme) {
  const bool wasImage = scheme == 3;
  scheme = newScheme;
  if (wasImage != (scheme == 3)) {
    ApplyView();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
}

void CUsbMaker::OnToolsMenu() {
  brisane::ui::CMenuXP menu;
  if (!menu.CreatePopupMenu()) return;
  menu.AppendItem(std::make_unique<brisane::ui::CMenuXPText>(kIdMenuTool1, LW("U盘分区格式化工具")));
  menu.AppendSeparator();
  menu.AppendItem(std::make_unique<brisane::ui::CMenuXPText>(kIdMenuTool2, LW("U盘启动模拟测试")));
  POINT at{625, 70};
  ::ClientToScreen(m_hWnd, &at);
  menu.Track(m_hWnd, at.x, at.y);
}

void CUsbMaker::OnMenuTool(bool variant) {
  if (toolRunning) return;
  const std::optional<DiskIdentity> disk = ChooseDiskForWriting(DiskAction::kModify);
  if (!disk) return;
  m_chosenDisk = *disk;
  std::wstring reason;
  if (!CheckSelectedDisk(&reason, DiskAction::kModify)) {
    Ask(MB_ICONWARNING, reason);
    return;
  }
  toolRunning = 1;
  if (!StartWorker([this, variant] { m_flows->RunWindowedTool(*this, variant); })) toolRunning = 0;
}

void CUsbMaker::OnBrowseImage() {
  std::wstring file(MAX_PATH, L'\0');
  const std::wstring filter = std::wstring(LW("ISO 文件 (*.iso)")) + L'\0' + LW("*.iso") + L'\0' + L'\0';
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = m_app.m_strDownloadDir.c_str();
  ofn.lpstrTitle = LW("选择ISO文件");
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!::GetOpenFileNameW(&ofn)) return;
  file.resize(wcslen(file.c_str()));
  if (file.empty()) return;
  imagePath = file;
  m_imagePathEdit.SetText(imagePath);
}

void CUsbMaker::OnBuildImage() {
  if (FileExists(imagePath)) {
    const std::wstring question =
        std::wstring(LW("文件 ")) + imagePath + LW(" 已经存在，重新生成将替换它。\r\n确定继续吗？");
    if (Ask(kYesNoWarning, question) != IDYES) return;
  }
  runKind = kRunImageFile;
  StartRun(Work::kPrepare);
}

// ---- runs ----

void CUsbMaker::StartRun(Work work) {
  runInProgress = 1;
  ShowView(kProgressView, false);
  SetStatusLine1(L"");
  SetStatusLine2(L"");
  bool started = false;
  switch (work) {
    case Work::kPrepare:
      started = StartWorker([this] { PrepareRun(); });
      break;
    case Work::kDiskTool:
      started = StartWorker([this] { m_flows->RunDiskTool(*this); });
      break;
    case Work::kCheckVolume:
      started = StartWorker([this] { m_flows->CheckVolumeFileSystem(*this); });
      break;
    case Work::kLocalBoot:
      started = StartWorker([this] { m_flows->ToggleLocalBootEntry(*this); });
      break;
  }
  if (!started) FinishRun(LW("无法启动工作线程，请稍后再试。"), MB_ICONERROR, false);
}

void CUsbMaker::StartFlowByRunKind() {
  if (busy) return;  // a worker of the flows already runs
  busy = 1;          // from now on a quit waits for the worker's running tool
  bool started = false;
  switch (runKind) {
    case kRunMakeDisk:
      started = StartWorker([this] { m_flows->RunMakeDisk(*this); });
      break;
    case kRunLocalBootEntry:
      started = StartWorker([this] { m_flows->ToggleLocalBootEntry(*this); });
      break;
    case kRunImageFile:
      started = StartWorker([this] { m_flows->MakeImageFile(*this); });
      break;
  }
  if (!started) FinishRun(LW("无法启动工作线程，请稍后再试。"), MB_ICONERROR, false);
}

bool CUsbMaker::StopRunThen(std::function<void()> then) {
  if (!busy) return false;
  m_afterRun = std::move(then);
  m_workers.RequestStop();
  SetStatusLine2(LW("正在停止：当前的工具运行完后就停止，请稍候 . . ."));
  return true;
}

void CUsbMaker::FinishRun(const std::wstring& text, UINT type, bool refresh) {
  {
    std::lock_guard<std::mutex> lock(m_endLock);
    m_runEndings.push_back({text, type, refresh});
  }
  Post(kRunFinishedMessage);
}

void CUsbMaker::FinishTool(const std::wstring& text, UINT type) {
  {
    std::lock_guard<std::mutex> lock(m_endLock);
    m_toolEndings.push_back({text, type, false});
  }
  Post(kToolFinishedMessage);
}

void CUsbMaker::SetStatusLine1(const std::wstring& text) {
  m_status1.SetText(text);
}

void CUsbMaker::SetStatusLine2(const std::wstring& text) {
  m_status2.SetText(text);
}
