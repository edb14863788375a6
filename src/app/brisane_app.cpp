#include "state/app_state.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <gdiplus.h>

#include <algorithm>
#include <cstdlib>

#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/version.h"
#include "app/work_folder.h"
#include "catalogue/catalogue.h"
#include "catalogue/http_request.h"
#include "inventory/win_storage_system.h"
#include "inventory/wmi_session.h"
#include "reinstall/app_protection.h"
#include "resources/payloads.h"
#include "resources/tool_extraction.h"
#include "text/stored_text.h"
#include "ui/message_box.h"
#include "util/action_log.h"
#include "util/file_helpers.h"
#include "util/package_images.h"
#include "util/random_name.h"
#include "util/restart.h"
#include "util/system_folder.h"

CBrisaneApp theApp;

namespace {

// The application object whose image archive serves the controls' pictures.
CBrisaneApp* g_pictureSource = nullptr;

std::uint8_t* ReadPictureFromArchive(const wchar_t* name, std::uint32_t* size) {
  DWORD bytes = 0;
  std::uint8_t* data = g_pictureSource ? g_pictureSource->ReadZipResourceFile(name, &bytes) : nullptr;
  if (size) *size = bytes;
  return data;
}

// Reads one value of the settings file; a missing key keeps `value`.
void ReadSetting(const std::wstring& path, const wchar_t* section, const wchar_t* key, std::wstring& value) {
  std::wstring buffer(1024, L'\0');
  for (;;) {
    const DWORD got = ::GetPrivateProfileStringW(section, key, value.c_str(), buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), path.c_str());
    if (got + 1 < buffer.size() || buffer.size() >= 65536) {
      buffer.resize(got);
      break;
    }
    buffer.assign(buffer.size() * 2, L'\0');
  }
  value = buffer;
}

// Nonzero when the program runs on 64-bit Windows: always for the 64-bit program; for the
// 32-bit program, what the system's WOW64 query answers (0 where the query does not exist).
BOOL QueryWow64() {
  if constexpr (sizeof(void*) == 8) return TRUE;
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const auto query =
      kernel
          ? reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(::GetProcAddress(kernel, LA("IsWow64Process"))))
          : nullptr;
  BOOL wow64 = FALSE;
  if (query && !query(::GetCurrentProcess(), &wow64)) wow64 = FALSE;
  return wow64;
}

}  // namespace

CBrisaneApp::CBrisaneApp()
    : m_strWorkDir(LW("BrisaneWork")),
      m_strDownFolderName(LW("BrisaneDown")),
      m_strDownloadDir(LW("C:\\BrisaneDown")),
      m_strBackupDir(LW("C:\\BrisaneDown\\DataBackup")),
      m_strNamePrefix(LW("brs")),
      m_strImageNameTag(LW("系统备份")),
      m_arrCatalogueUrls{LW("https://mirror1.brisane.example/catalogue/os.ini"),
                         LW("https://mirror2.brisane.example/catalogue/os.ini"),
                         LW("https://mirror3.brisane.example/catalogue/os.ini")},
      m_strUsbText1(LW("-y")),
      m_strTitle(LW("Brisane 一键重装系统")),
      m_strSetting3(LW("BrisaneSetup")),
      m_strUsbVolumeLabel(LW("BRISANE")),
      m_strUsbText2(LW("BRISANE_PE")),
      m_strLinkA(LW("https://www.brisane.example/")),
      m_strLinkB(LW("https://www.brisane.example/feedback")),
      m_strSetting1(LW("Brisane 系统安装环境")),
      m_strCatalogueMarker(LW("BrisaneCatalogue")),
      m_strIniPassword(LW("Brisane#Ini!2024")),
      m_strSettingsKey(LW("Brisane#Set!2024")),
      m_strSettingsName(LW("brisane_setting.ini")),
      m_strInstructionName(LW("brisane_task.ini")),
      m_strBootTimeout(LW("5")),
      m_strSetting5(LW("1")),
      m_strSetting4(LW("brisane-pe")),
      m_strPackPassword(DefaultPackPassword()),
      m_strZipPassword(DefaultZipPassword()),
      m_strVersion(LW(BRISANE_VERSION_TEXT)),
      tabOrder(LW("zgpm")),
      tabMask(LW("1111")),
      usbTabOrder(LW("zgpm")),
      usbTabMask(LW("1111")),
      m_strSealKey(LW("Brisane#Seal!2024")) {
  m_reinstallOptions.text = LW("auto");
  m_bWow64 = QueryWow64();
  m_strAppPath = ModulePath();
  m_strAppName = ::PathFindFileNameW(m_strAppPath.c_str());
  {
    std::wstring dir = m_strAppPath;
    ::PathRemoveFileSpecW(dir.data());
    m_strAppDir = dir.c_str();
  }
  wchar_t buffer[MAX_PATH] = {};
  ::GetSystemDirectoryW(buffer, MAX_PATH);
  m_strSysDir = buffer;
  buffer[0] = 0;
  ::GetWindowsDirectoryW(buffer, MAX_PATH);
  m_strWinDir = buffer;
  if (m_strWinDir.size() >= 2) m_strSysDrive = m_strWinDir.substr(0, 2);
  m_strSystemToolDir = SystemToolFolder(m_strWinDir, FileSystemRedirected(sizeof(void*), m_bWow64 != FALSE));
  m_nSelOs = -1;
  m_pStorage = std::make_unique<brisane::inventory::WinStorageSystem>();
  m_pDiskInfo = std::make_unique<brisane::inventory::CDiskManager>(*m_pStorage);
  m_bDebugMode = 0;
  m_bDirectDownload = FALSE;
  m_restartMachine = &RestartMachine;
  m_makeHardwareQuery = [] { return std::make_unique<brisane::inventory::CWmiSession>(); };
  m_queryInstalledMemory = [](bool statusOnly) {
    std::uint64_t bytes = 0;
    brisane::inventory::GetInstalledMemory(bytes, statusOnly);
    return bytes;
  };
  m_strSettingsFile = m_strAppDir + LW("\\brisane.ini");
}

CBrisaneApp::~CBrisaneApp() {
  m_pDiskInfo.reset();
  if (m_bRebootOnExit && m_restartMachine) m_restartMachine();
  if (this == &theApp) FreeDecodedLiterals();
}

std::wstring CBrisaneApp::SettingsFilePath() const {
  return m_strSettingsFile;
}

void CBrisaneApp::ApplySettingsFile(const std::wstring& path) {
  if (!::PathFileExistsW(path.c_str())) return;
  const wchar_t* keys = LW("Keys");
  ReadSetting(path, keys, LW("PackPassword"), m_strPackPassword);
  ReadSetting(path, keys, LW("ZipPassword"), m_strZipPassword);
  ReadSetting(path, keys, LW("IniPassword"), m_strIniPassword);
  ReadSetting(path, keys, LW("SettingsKey"), m_strSettingsKey);
  ReadSetting(path, keys, LW("SealKey"), m_strSealKey);
  const wchar_t* catalogue = LW("Catalogue");
  const wchar_t* urlKeys[] = {LW("Url1"), LW("Url2"), LW("Url3")};
  m_arrCatalogueUrls.resize(3);
  for (size_t i = 0; i < 3; ++i) ReadSetting(path, catalogue, urlKeys[i], m_arrCatalogueUrls[i]);
}

BOOL CBrisaneApp::InitInstance() {
  const UINT activation = brisane::app::ActivationMessage(m_strTitle);
  const auto claim = brisane::app::ClaimSingleInstance(m_strTitle, activation, m_dwActivationTimeoutMs, &m_hMutex);
  if (claim == brisane::app::InstanceClaim::OtherAnswered) return FALSE;

  Gdiplus::GdiplusStartupInput gdiplusInput;
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &gdiplusInput, nullptr);

  ApplySettingsFile(SettingsFilePath());
  brisane::catalogue::SetCertificateNoteSink([](const std::wstring& host) {
    LogAction(L"tls",
              host + L": certificate revocation status unknown (revocation server unreachable), connection kept");
  });
  PrepareStartup();

  brisane::ui::MessageBoxColours colours;
  std::copy(m_clrMsgBox.begin(), m_clrMsgBox.end(), colours.entries);
  brisane::ui::SetMessageBoxColours(colours);

  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&icc);

  {
    CBrisaneDlg window(*this);
    m_pMainWnd = &window;
    window.DoModal();
    m_pMainWnd = nullptr;
  }
  if (m_hMutex) {
    ::CloseHandle(m_hMutex);
    m_hMutex = nullptr;
  }
  return FALSE;
}

void CBrisaneApp::PrepareStartup() {
  m_strWorkDir =
      brisane::app::CreateWorkFolder(brisane::app::TemporaryFolder(), m_strAppDir, [] { return MakeRandomName(); });
  m_bWorkDirMade = true;
  // The tools are unpacked in the background; their users wait for it (WaitForToolExtraction).
  m_hExtractThread = StartToolExtraction(m_strWorkDir, m_strPackPassword);
  // A closed archive simply has no pictures; the controls that need them show none.
  LoadEncryptedResource(m_zipPack, kImageArchiveResource, m_strZipPassword.c_str());
  // Pictures of the controls come from this archive.
  g_pictureSource = this;
  SetPackageReader(&ReadPictureFromArchive);
}

int CBrisaneApp::ExitInstance() {
  // A suspension whose restart does not come is taken back (the pages do so themselves
  // wherever they can; this is for an end they did not see).
  if (!m_bRebootOnExit) brisane::reinstall::ResumeSuspensions(*this);
  if (m_gdiplusToken) {
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
    m_gdiplusToken = 0;
  }
  if (m_pDownWrapper) {
    if (m_pDownWrapper->UnInit) m_pDownWrapper->UnInit();
    m_pDownWrapper.reset();
  }
  if (m_hExtractThread) {
    // The extraction writes into the work folder: let it finish before the folder goes.
    ::WaitForSingleObject(m_hExtractThread, 60000);
    ::CloseHandle(m_hExtractThread);
    m_hExtractThread = nullptr;
  }
  if (g_pictureSource == this) {
    SetPackageReader(nullptr);
    g_pictureSource = nullptr;
  }
  // Only a folder this run made is removed (a second instance that ended early made none).
  if (m_bWorkDirMade && !m_strWorkDir.empty()) DeleteDirectoryTree(m_strWorkDir.c_str());
  return 0;
}
