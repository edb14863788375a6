// The home page's start-up collection: the ten summary lines, the system partition, the
// download place and the catalogue, then what can be offered (osinfo_rules). Runs once on
// the page's worker; every line keeps its placeholder when its source fails, and a stop
// (the main window closing) ends it between steps.
#include <memory>

#include "app/main_window.h"
#include "app/pages/osinfo_dlg.h"
#include "app/pages/osinfo_rules.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_fetch.h"
#include "catalogue/item_files.h"
#include "inventory/disk_texts.h"
#include "inventory/machine_summary.h"
#include "inventory/volume_encryption.h"
#include "reinstall/app_protection.h"
#include "state/app_state.h"
#include "text/stored_text.h"
#include "util/action_log.h"
#include "util/text_helpers.h"

using brisane::app::HomeBranch;
using brisane::app::HomeOffer;

namespace {

constexpr double kRequiredFreeMB = 8192.0;

// What the catalogue gives the run's settings.
void ApplyCatalogue(CBrisaneApp& app, brisane::catalogue::ParsedCatalogue& parsed) {
  const brisane::catalogue::CatalogueOptions& o = parsed.options;
  app.m_arrOs = std::move(parsed.os);
  app.m_arrLinks = std::move(parsed.links);
  app.m_infoB = std::move(parsed.infoB);
  app.m_infoC = std::move(parsed.infoC);
  app.m_strLinkA = o.linkA;
  app.m_strLinkB = o.linkB;
  app.m_bShowLinkA = o.showLinkA;
  app.m_bShowLinkB = o.showLinkB;
  app.m_nMaxRetry = o.maxRetry;
  app.tabOrder = o.tabOrder;
  app.tabMask = o.tabMask;
  app.hideSingleTab = o.hideSingleTab;
  app.usbTabOrder = o.usbTabOrder;
  app.usbTabMask = o.usbTabMask;
  app.usbHideSingleTab = o.usbHideSingleTab;
  app.m_strUpdateUrl = o.updateUrl;
  app.m_strMinVersion = o.minVersion;
  app.m_strLatestVersion = o.latestVersion;
  app.m_strForceVersions = o.forceVersions;
  app.m_strNotice = o.notice;
}

brisane::catalogue::CatalogueOptions CurrentOptions(const CBrisaneApp& app) {
  brisane::catalogue::CatalogueOptions o;
  o.linkA = app.m_strLinkA;
  o.linkB = app.m_strLinkB;
  o.showLinkA = app.m_bShowLinkA;
  o.showLinkB = app.m_bShowLinkB;
  o.maxRetry = app.m_nMaxRetry;
  o.tabOrder = app.tabOrder.empty() ? o.tabOrder : app.tabOrder;
  o.tabMask = app.tabMask.empty() ? o.tabMask : app.tabMask;
  o.hideSingleTab = app.hideSingleTab;
  o.usbTabOrder = app.usbTabOrder.empty() ? o.usbTabOrder : app.usbTabOrder;
  o.usbTabMask = app.usbTabMask.empty() ? o.usbTabMask : app.usbTabMask;
  o.usbHideSingleTab = app.usbHideSingleTab;
  o.updateUrl = app.m_strUpdateUrl;
  o.minVersion = app.m_strMinVersion;
  o.latestVersion = app.m_strLatestVersion;
  o.forceVersions = app.m_strForceVersions;
  o.notice = app.m_strNotice;
  return o;
}

// `cause`: why no catalogue was read (the network line's text); `unchecked`: the offered
// environments whose files nothing could vouch for.
std::wstring StatusText(HomeBranch branch, const std::wstring& title, const std::wstring& cause,
                        const std::wstring& unchecked) {
  switch (branch) {
    case HomeBranch::Online:
      return title + LW("：检测完成");
    case HomeBranch::SystemDrive:
      return LW("其他分区空间不足，下载目录在系统盘上：只能直接下载安装");
    case HomeBranch::NoDownloadPlace:
      return LW("没有可用的下载目录（各分区剩余空间都不足），只能备份个人资料");
    case HomeBranch::Offline:
      if (!unchecked.empty()) return cause + LW("，可离线重装（") + unchecked + LW(" 未经校验）");
      return cause + LW("，可以用本机已有的安装环境离线重装");
    case HomeBranch::Nothing:
    default:
      return cause + LW("，本机也没有可用的安装环境");
  }
}

}  // namespace

void COsinfoDlg::SetLine(int line, const std::wstring& text) {
  if (line == kLineDownloadDir) {
    m_linkDownloadDir.SetText(text);
  } else {
    m_labelValue[line].SetText(text);
  }
}

LRESULT COsinfoDlg::Hub(UINT message, WPARAM wParam, LPARAM lParam, bool post) {
  HWND hub = ::GetParent(m_hWnd);
  if (post) return ::PostMessageW(hub, message, wParam, lParam);
  return ::SendMessageW(hub, message, wParam, lParam);
}

void COsinfoDlg::CollectionWorker() {
  ResetForCollection();
  if (m_workers.StopRequested()) return;
  CollectSummary();
  if (m_workers.StopRequested()) return;
  ChooseDownloadPlace();
  if (m_workers.StopRequested()) return;
  FetchCatalogueLine();
  if (m_workers.StopRequested()) return;
  Offer();
  m_finished = true;
}

// Step 1: nothing can be chosen until the collection is complete.
void COsinfoDlg::ResetForCollection() {
  EnableControl(kIdOnline, false);
  EnableControl(kIdDirect, false);
  for (auto& radio : m_radioPe) ::EnableWindow(radio.Hwnd(), FALSE);
  for (WPARAM nav : {2, 3, 4}) Hub(kMsgEnableNavigation, nav, 0);
  ::ShowWindow(m_textStatus.Hwnd(), SW_HIDE);
  for (int line = 0; line < kLineCount; ++line) {
    SetLine(line, line == kLineDownloadDir ? LW("正在选择下载目录…") : LW("正在检测…"));
  }
}

// Steps 2 to 10: the summary lines and the system partition.
void COsinfoDlg::CollectSummary() {
  CBrisaneApp& app = m_app;
  std::unique_ptr<brisane::inventory::WmiQuery> wmi = app.m_makeHardwareQuery();
  std::wstring text = LW("正在检测…");
  const bool is64BitSystem = sizeof(void*) == 8 || app.m_bWow64;
  brisane::inventory::BuildSystemText(*wmi, is64BitSystem, text);
  SetLine(0, text);
  if (m_workers.StopRequested()) return;

  // Line 1: the system drive and its partition.
  app.m_pDiskInfo->Refresh();
  const auto& partitions = app.m_pDiskInfo->m_arrPartitions;
  text = app.m_strSysDrive;
  app.m_nSysPartIndex = -1;
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    if (partitions[i].m_strDriveLetter == app.m_strSysDrive) {
      app.m_nSysPartIndex = static_cast<int>(i);
      text += LW("  ") + partitions[i].m_strPartitionPath;
      if (brisane::inventory::IsEncrypted(partitions[i].m_encryption)) text += LW("  （BitLocker 加密）");
      break;
    }
  }
  if (partitions.empty()) text += LW("  （未能读取分区信息）");
  SetLine(1, text);

  // Line 2: how the machine starts, and the system disk's partition style.
  text = LW("正在检测…");
  brisane::inventory::BuildPartitionFormText(*wmi, text);
  const bool sysKnown = app.m_nSysPartIndex >= 0;
  const bool gpt = sysKnown && partitions[static_cast<std::size_t>(app.m_nSysPartIndex)].m_nPartitionStyle ==
                                   brisane::inventory::kStyleGpt;
  if (sysKnown) {
    text += gpt ? LW(" + GPT") : LW(" + MBR");
  } else if (partitions.empty()) {
    text += LW(" + 分区表未知");
  }
  SetLine(2, text);

  // The system's short name decides how the memory is asked for.
  app.m_strOsShortName = app.m_pDiskInfo->DetectInstalledOs(app.m_strSysDrive);
  app.m_bOldSystem = brisane::inventory::IsOlderSystemLabel(app.m_strOsShortName) ? TRUE : FALSE;
  app.m_bSysGpt = gpt ? TRUE : FALSE;
  if (m_workers.StopRequested()) return;

  const int queryLines[3] = {3, 4, 6};
  void (*const queries[3])(brisane::inventory::WmiQuery&, std::wstring&) = {&brisane::inventory::QueryMotherboardText,
                                                                            &brisane::inventory::QueryProcessorText,
                                                                            &brisane::inventory::QueryGraphicsText};
  for (int i = 0; i < 3; ++i) {
    text = LW("正在检测…");
    queries[i](*wmi, text);
    SetLine(queryLines[i], text);
  }
  const std::uint64_t memory = app.m_queryInstalledMemory(app.m_bOldSystem != FALSE);
  m_installedMemory = memory;
  if (memory) SetLine(5, FormatByteSize(memory));
  wmi.reset();  // ends the worker's COM use

  SetLine(7, sysKnown ? partitions[static_cast<std::size_t>(app.m_nSysPartIndex)].m_strDiskModel
                      : std::wstring(LW("未知硬盘")));
}

// Step 11: the download folder, and the file store below it.
void COsinfoDlg::ChooseDownloadPlace() {
  CBrisaneApp& app = m_app;
  int outcome = 0;
  const std::wstring folder = app.m_pDiskInfo->ChooseStorageFolder(app.m_strDownFolderName, app.m_nSysPartIndex,
                                                                   kRequiredFreeMB, app.m_strSysDrive, outcome);
  app.m_nDownloadPlace = outcome;
  app.m_strDownloadDir = outcome != 0 ? folder : app.m_strAppDir;
  SetActionLogFolder(app.m_strDownloadDir);
  brisane::catalogue::SetUpFileStore(app.m_strDownloadDir, app.m_strIniPassword,
                                     brisane::app::DigestFileName(app.m_strNamePrefix),
                                     brisane::app::DigestSection(app.m_strNamePrefix));
  Send(kMsgShowDownloadDir, outcome != 0 ? 1 : 0);
}

// Step 12: the default environment and the catalogue.
void COsinfoDlg::FetchCatalogueLine() {
  CBrisaneApp& app = m_app;
  app.m_nPeIndex = brisane::catalogue::RecommendSystem(m_installedMemory, app.m_bSysGpt != FALSE);
  brisane::catalogue::CatalogueFetchSettings settings;
  settings.urls = app.m_arrCatalogueUrls;
  settings.password = app.m_strIniPassword;
  settings.workDir = app.m_strWorkDir;
  settings.namePrefix = app.m_strNamePrefix;
  settings.stopEvent = m_workers.StopEvent();  // closing the window breaks off a slow fetch
  brisane::catalogue::ParsedCatalogue parsed;
  parsed.options = CurrentOptions(app);
  brisane::catalogue::CatalogueFailure failure = brisane::catalogue::CatalogueFailure::kUnreachable;
  const int fetched =
      app.m_arrPe.size() >= 3 ? brisane::catalogue::FetchCatalogue(settings, app.m_arrPe, parsed, &failure) : 0;
  if (fetched) ApplyCatalogue(app, parsed);
  app.m_bCatalogueOk = fetched ? TRUE : FALSE;
  if (fetched) {
    // An environment the catalogue gives no address for can still be used from the disk;
    // otherwise it cannot be chosen, and another becomes the default.
    bool offered[3] = {false, false, false};
    for (std::size_t position = 0; position < 3; ++position) {
      COnlinefileinfo& pe = app.m_arrPe[position];
      if (pe.linkCount == 0 && pe.state == 0) brisane::catalogue::FindValidCopyQuiet(pe);
      offered[position] = brisane::catalogue::OffersEnvironment(pe);
    }
    app.m_nPeIndex = brisane::app::ChooseOfferedEnvironment(app.m_nPeIndex, offered, app.m_bSysGpt != FALSE);
  }
  m_catalogueCause = brisane::catalogue::CatalogueFailureText(failure);
  SetLine(9, m_catalogueCause);
}

// Steps 13 to 15: what the machine can be offered, in the main window's messages.
void COsinfoDlg::Offer() {
  CBrisaneApp& app = m_app;
  int peStates[3] = {0, 0, 0};
  if (brisane::app::LooksForEnvironmentsOnDisk(app.m_bCatalogueOk != FALSE, app.m_nDownloadPlace)) {
    for (std::size_t position = 0; position < 3 && position < app.m_arrPe.size(); ++position) {
      COnlinefileinfo& pe = app.m_arrPe[position];
      if (pe.state == 0) brisane::catalogue::FindValidCopyQuiet(pe);
      peStates[position] = pe.state;
      if (m_workers.StopRequested()) return;
    }
  }
  const HomeOffer offer =
      brisane::app::DecideHomeOffer(app.m_bCatalogueOk != FALSE, app.m_nDownloadPlace, app.m_nPeIndex, peStates);
  if (offer.peIndex >= 0) app.m_nUsbPeIndex = app.m_nPeIndex = offer.peIndex;

  // Environments kept without proof of their digest are named, so the user knows.
  const wchar_t* const names[3] = {LW("Win7PE"), LW("Win8PE"), LW("Win10PE")};
  std::wstring unchecked;
  for (std::size_t position = 0; position < 3 && position < app.m_arrPe.size(); ++position) {
    const COnlinefileinfo& pe = app.m_arrPe[position];
    if (pe.state != 2 || !pe.unchecked) continue;
    if (!unchecked.empty()) unchecked += LW("、");
    unchecked += names[position];
  }
  std::wstring status = StatusText(offer.branch, app.m_strTitle, m_catalogueCause, unchecked);
  // An encrypted system drive changes what a reinstall or an image backup asks: said from the start.
  if (brisane::reinstall::SystemDriveEncrypted(app))
    status += LW("；") + brisane::reinstall::EncryptedSystemDriveStatusText();
  Send(kMsgShowStatus,
       offer.branch == HomeBranch::Online ? brisane::app::kHomeStatusGreen : brisane::app::kHomeStatusRed,
       reinterpret_cast<LPARAM>(&status));
  EnableControl(kIdOnline, offer.enableOnline);
  EnableControl(kIdDirect, offer.enableDirect);
  for (const brisane::app::HubMessage& m : offer.messages) {
    if (m_workers.StopRequested()) return;
    Hub(m.message, static_cast<WPARAM>(m.wParam), static_cast<LPARAM>(m.lParam), m.post);
  }
}
