// The application object: the run's global state and its start-up and shutdown.
// Pages and workers read and write its fields directly (see each field's comment).
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/down_wrapper.h"
#include "catalogue/online_file_info.h"
#include "inventory/disk_manager.h"
#include "inventory/machine_summary.h"
#include "inventory/storage_system.h"
#include "reinstall/protection_suspension.h"
#include "resources/resource_zip.h"

class CBrisaneDlg;

// Options of the one-key reinstall, chosen on the OS selection page.
struct ReinstallOptions {
  std::wstring text;
  std::array<int, 6> flags{1, 1, 1, 1, 1, 1};
};

class CBrisaneApp {
 public:
  CBrisaneApp();
  ~CBrisaneApp();
  CBrisaneApp(const CBrisaneApp&) = delete;
  CBrisaneApp& operator=(const CBrisaneApp&) = delete;

  // Start-up: single instance, GDI+, work folder, main window (modal). Always FALSE, as
  // the process ends when the main window closes.
  BOOL InitInstance();
  int ExitInstance();

  // The download engine, created on first need; 1 when it exists and is initialised.
  int EnsureDownloadEngine();
  // Work folder, extraction of the tool package, image archive.
  void PrepareStartup();
  // Bytes of the image archive's entry whose name ends with `name` (free with std::free),
  // or null. User-interface thread only: the archive's search state is shared.
  std::uint8_t* ReadZipResourceFile(const wchar_t* name, DWORD* size);
  // Puts a copy of this program into the download folder.
  void CopySelfToDownloads();
  // The five start-up entries of m_arrPe.
  void BuildPeList();
  // Reads the optional settings file beside the program (passwords, keys, catalogue
  // addresses); missing file or keys keep the built-in values.
  void ApplySettingsFile(const std::wstring& path);
  std::wstring SettingsFilePath() const;

  // --- seams (tests replace them; nothing here may touch the machine in a test) ---
  // Restarts the machine when the object is destroyed with m_bRebootOnExit set.
  std::function<void()> m_restartMachine;
  // Called on the window thread when a prepared restart is asked for, before the window
  // closes; empty in the program. A simulated machine says there what a real one would do.
  std::function<void()> m_announceRestart;
  // What the home page asks about the hardware: a WMI session on the calling thread, and the
  // installed memory in bytes (0 when unknown). A simulated machine answers from its description.
  std::function<std::unique_ptr<brisane::inventory::WmiQuery>()> m_makeHardwareQuery;
  std::function<std::uint64_t(bool statusOnly)> m_queryInstalledMemory;
  // The optional settings file (beside the program unless a simulated machine names its own).
  std::wstring m_strSettingsFile;
  // How long a starting second instance waits for the first one's answer.
  DWORD m_dwActivationTimeoutMs = 10000;

  // The main window while it runs (owner of message boxes), else null.
  CBrisaneDlg* m_pMainWnd = nullptr;

  // --- global state, in the order of the run's data model ---
  ULONG_PTR m_gdiplusToken = 0;
  int m_nMaxRetry = 20;
  std::wstring m_strAppPath;
  std::wstring m_strAppDir;
  std::wstring m_strAppName;
  BOOL m_bWow64 = FALSE;
  std::unique_ptr<brisane::inventory::StorageSystem> m_pStorage;  // what the inventory queries
  std::unique_ptr<brisane::inventory::CDiskManager> m_pDiskInfo;
  std::wstring m_strSysDir;
  std::wstring m_strWinDir;
  // The folder of the system's own programs as this process names it (System32, or Sysnative
  // for the 32-bit program on 64-bit Windows).
  std::wstring m_strSystemToolDir;
  std::wstring m_strSysDrive;
  int m_nSysPartIndex = -1;
  int m_nPeIndex = 2;
  int m_nUsbPeIndex = 2;
  std::wstring m_strWorkDir;
  std::wstring m_strDownFolderName;
  std::wstring m_strDownloadDir;
  std::wstring m_strBackupDir;
  unsigned m_nKeepDataKinds = 0;  // kinds the data-keeping step backs up (DataKindBit), set by its page
  std::wstring m_strNamePrefix;
  std::wstring m_strImageNameTag;
  std::vector<std::wstring> m_arrCatalogueUrls;
  std::wstring m_strUsbText1;
  std::wstring m_strTitle;
  std::wstring m_strSetting3;
  std::wstring m_strUsbVolumeLabel;
  std::wstring m_strUsbText2;
  BOOL m_bShowLinkA = TRUE;
  std::wstring m_strLinkA;
  BOOL m_bShowLinkB = FALSE;
  std::wstring m_strLinkB;
  std::array<COLORREF, 8> m_clrMsgBox{0xFFFFFF, 0x535352, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x535353, 0xFFFFFF, 0x262626};
  std::wstring m_strSetting1;
  std::wstring m_strCatalogueMarker;
  std::wstring m_strIniPassword;
  std::wstring m_strSettingsKey;
  std::wstring m_strSettingsName;
  std::wstring m_strInstructionName;
  std::wstring m_strBootTimeout;
  std::wstring m_strSetting5;
  std::wstring m_strSetting4;
  ReinstallOptions m_reinstallOptions;
  std::wstring m_strPackPassword;
  std::wstring m_strZipPassword;
  std::wstring m_strVersion;
  std::wstring m_strLatestVersion;
  std::wstring m_strMinVersion;
  std::wstring m_strForceVersions;
  std::wstring m_strUpdateUrl;
  std::wstring m_strNotice;
  int m_nSelOs = -1;
  CResourceZip m_zipPack;
  std::wstring m_strOsShortName;
  BOOL m_bOldSystem = FALSE;
  BOOL m_bSysGpt = FALSE;
  int m_nDownloadPlace = 1;
  BOOL m_bCatalogueOk = FALSE;
  int m_nOsSelectOption = 1;
  std::vector<COnlinefileinfo> m_arrOs;
  std::vector<COnlinefileinfo> m_arrPe;
  std::vector<COnlinefileinfo> m_arrSingleFiles;  // filled by the catalogue fetch
  COnlinefileinfo m_infoA;                        // nothing fills it: key empty, size 0
  COnlinefileinfo m_infoB;
  COnlinefileinfo m_infoC;
  std::vector<CFileLinkInfo> m_arrLinks;
  std::wstring tabOrder;
  std::wstring tabMask;
  int hideSingleTab = 0;
  std::wstring usbTabOrder;
  std::wstring usbTabMask;
  int usbHideSingleTab = 0;
  BOOL m_bDirectDownload = FALSE;
  BOOL m_bLocalBootEntry = FALSE;  // the USB maker's local boot entry is installed
  std::unique_ptr<DownWrapper> m_pDownWrapper;
  BOOL m_bWatchDevices = FALSE;
  BYTE m_bDebugMode = 0;
  BOOL m_bRebootOnExit = FALSE;
  // BitLocker suspensions this run made for a restart; taken back when none follows.
  brisane::reinstall::SuspensionLedger m_suspensions;
  HANDLE m_hExtractThread = nullptr;
  HANDLE m_hMutex = nullptr;
  std::wstring m_strSealKey;

 private:
  bool m_bWorkDirMade = false;
};

// The one application object of the program.
extern CBrisaneApp theApp;
