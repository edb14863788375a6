// The application object: its start values, the settings file, the work folder and the
// download engine's creation.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlwapi.h>

#include <string>

#include "app/work_folder.h"
#include "framework/handles.h"
#include "framework/thread.h"
#include "state/app_state.h"
#include "support/test_paths.h"
#include "util/file_helpers.h"

namespace {

std::wstring TestFolder(const wchar_t* name) {
  return brisane::test::MakeScratchFolder(std::wstring(L"app-") + name);
}

void WriteBytes(const std::wstring& path, const void* data, size_t size) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  ::CloseHandle(file);
}

void WriteText(const std::wstring& path, const std::string& text) {
  WriteBytes(path, text.data(), text.size());
}

void WriteUtf16File(const std::wstring& path, const std::wstring& text) {
  std::wstring withBom = L"\xFEFF" + text;
  WriteBytes(path, withBom.data(), withBom.size() * sizeof(wchar_t));
}

std::wstring Parent(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\'));
}
std::wstring LeafName(const std::wstring& path) {
  return path.substr(path.find_last_of(L'\\') + 1);
}

}  // namespace

// A fresh application object knows where the program runs and where Windows is: later
// steps build every path from these.
TEST(AppObject, KnowsTheProgramAndTheWindowsFolders) {
  CBrisaneApp app;
  wchar_t module[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, module, MAX_PATH);
  EXPECT_EQ(app.m_strAppPath, module);
  EXPECT_EQ(app.m_strAppDir, Parent(module));
  EXPECT_EQ(app.m_strAppName, L"app_window_test.exe");
  EXPECT_TRUE(IsFolder(app.m_strWinDir)) << app.m_strWinDir;
  EXPECT_TRUE(IsFolder(app.m_strSysDir)) << app.m_strSysDir;
  EXPECT_EQ(app.m_strSysDir.substr(0, app.m_strWinDir.size()), app.m_strWinDir);
  ASSERT_EQ(app.m_strSysDrive.size(), 2u);
  EXPECT_EQ(app.m_strWinDir.substr(0, 2), app.m_strSysDrive);
  EXPECT_NE(app.m_pDiskInfo, nullptr);  // the disk inventory exists from the start
}

// Nothing is chosen before the user chooses, and the built-in mirrors are addresses the
// catalogue fetch can use.
TEST(AppObject, StartsWithNoChoiceAndUsableMirrors) {
  CBrisaneApp app;
  EXPECT_LT(app.m_nSelOs, 0);
  EXPECT_FALSE(app.m_bRebootOnExit);
  ASSERT_FALSE(app.m_arrCatalogueUrls.empty());
  for (const std::wstring& url : app.m_arrCatalogueUrls) {
    EXPECT_TRUE(url.rfind(L"https://", 0) == 0 || url.rfind(L"http://", 0) == 0) << url;
  }
  EXPECT_GE(app.m_nPeIndex, 0);  // a valid installer-environment choice (0, 1 or 2)
  EXPECT_LE(app.m_nPeIndex, 2);
}

TEST(AppObject, SettingsFileOverridesOnlyTheKeysItHas) {
  CBrisaneApp app;
  const CBrisaneApp defaults;
  const std::wstring folder = TestFolder(L"settings");
  const std::wstring path = folder + L"\\brisane.ini";

  ::DeleteFileW(path.c_str());
  app.ApplySettingsFile(path);  // no file: nothing changes
  EXPECT_EQ(app.m_strPackPassword, defaults.m_strPackPassword);
  EXPECT_EQ(app.m_arrCatalogueUrls, defaults.m_arrCatalogueUrls);

  WriteUtf16File(path,
                 L"[Keys]\r\nPackPassword=pack-密码\r\nSettingsKey=\r\n"
                 L"[Catalogue]\r\nUrl1=http://127.0.0.1:8080/os.ini\r\n");
  app.ApplySettingsFile(path);
  EXPECT_EQ(app.m_strPackPassword, L"pack-密码");
  EXPECT_EQ(app.m_strSettingsKey, L"");  // present but empty: empty
  EXPECT_EQ(app.m_strZipPassword, defaults.m_strZipPassword);
  EXPECT_EQ(app.m_strIniPassword, defaults.m_strIniPassword);
  EXPECT_EQ(app.m_strSealKey, defaults.m_strSealKey);
  ASSERT_EQ(app.m_arrCatalogueUrls.size(), 3u);
  EXPECT_EQ(app.m_arrCatalogueUrls[0], L"http://127.0.0.1:8080/os.ini");
  EXPECT_EQ(app.m_arrCatalogueUrls[1], defaults.m_arrCatalogueUrls[1]);
  EXPECT_EQ(app.m_arrCatalogueUrls[2], defaults.m_arrCatalogueUrls[2]);
  EXPECT_EQ(app.SettingsFilePath(), app.m_strAppDir + L"\\brisane.ini");
}

TEST(AppObject, WorkFolderIsFreshUnderTempAndGoneAfterExit) {
  CBrisaneApp app;
  app.PrepareStartup();
  const std::wstring work = app.m_strWorkDir;
  ASSERT_TRUE(IsFolder(work)) << work;
  EXPECT_NE(app.m_hExtractThread, nullptr);  // the tools are unpacked in the background
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  EXPECT_EQ(Parent(work) + L"\\", temp);
  EXPECT_EQ(LeafName(work).size(), 10u);
  WriteText(work + L"\\tool.exe", "x");
  ::CreateDirectoryW((work + L"\\sub").c_str(), nullptr);
  WriteText(work + L"\\sub\\deep.txt", "y");

  CBrisaneApp second;
  second.PrepareStartup();
  EXPECT_NE(second.m_strWorkDir, work);
  second.ExitInstance();

  app.ExitInstance();
  EXPECT_EQ(app.m_hExtractThread, nullptr);  // waited for before the folder went
  EXPECT_FALSE(::PathFileExistsW(work.c_str()));
  EXPECT_FALSE(::PathFileExistsW(second.m_strWorkDir.c_str()));
}

TEST(AppObject, WorkFolderFallsBackBesideTheProgramWhenTempIsUnusable) {
  const std::wstring folder = TestFolder(L"fallback");
  const std::wstring blocker = folder + L"\\not-a-folder";
  WriteText(blocker, "file");
  wchar_t savedTmp[MAX_PATH] = {}, savedTemp[MAX_PATH] = {};
  ::GetEnvironmentVariableW(L"TMP", savedTmp, MAX_PATH);
  ::GetEnvironmentVariableW(L"TEMP", savedTemp, MAX_PATH);
  ::SetEnvironmentVariableW(L"TMP", blocker.c_str());
  ::SetEnvironmentVariableW(L"TEMP", blocker.c_str());

  CBrisaneApp app;
  app.m_strAppDir = folder + L"\\program";
  ::CreateDirectoryW(app.m_strAppDir.c_str(), nullptr);
  app.PrepareStartup();
  ::SetEnvironmentVariableW(L"TMP", savedTmp[0] ? savedTmp : nullptr);
  ::SetEnvironmentVariableW(L"TEMP", savedTemp[0] ? savedTemp : nullptr);

  EXPECT_EQ(Parent(app.m_strWorkDir), app.m_strAppDir);
  EXPECT_EQ(LeafName(app.m_strWorkDir).size(), 10u);
  EXPECT_TRUE(IsFolder(app.m_strWorkDir));
  app.ExitInstance();
  EXPECT_FALSE(::PathFileExistsW(app.m_strWorkDir.c_str()));
}

TEST(AppObject, ExitWithoutStartupRemovesNothing) {
  // A second instance that ended early never made a work folder: the start value of the
  // field must not be taken for one.
  const std::wstring folder = TestFolder(L"exit-early");
  CBrisaneApp app;
  app.m_strWorkDir = folder;
  app.ExitInstance();
  EXPECT_TRUE(IsFolder(folder));
}

TEST(AppObject, CreateWorkFolderTriesFiveNamesThenFallsBack) {
  const std::wstring folder = TestFolder(L"names");
  const std::wstring taken = folder + L"\\taken";
  ::CreateDirectoryW(taken.c_str(), nullptr);
  int calls = 0;
  // Every name under the temporary folder exists already: those are not fresh folders.
  const std::wstring made = brisane::app::CreateWorkFolder(folder + L"\\", folder + L"\\app", [&] {
    return ++calls <= 5 ? std::wstring(L"taken") : std::wstring(L"fresh");
  });
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(made, folder + L"\\app\\fresh");
}

TEST(AppObject, DownloadEngineIsCreatedOnceFromTheWorkFolder) {
  CBrisaneApp app;
  app.m_strWorkDir = TestFolder(L"engine");
  const std::wstring library = app.m_strWorkDir + L"\\bdengine.dll";
  ::DeleteFileW(library.c_str());
  EXPECT_EQ(app.EnsureDownloadEngine(), 0);  // not extracted yet
  EXPECT_EQ(app.m_pDownWrapper, nullptr);

  ASSERT_TRUE(::CopyFileW((app.m_strAppDir + L"\\bdengine.dll").c_str(), library.c_str(), FALSE));
  EXPECT_EQ(app.EnsureDownloadEngine(), 1);
  const auto* engine = app.m_pDownWrapper.get();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(app.EnsureDownloadEngine(), 1);
  EXPECT_EQ(app.m_pDownWrapper.get(), engine);
  app.ExitInstance();
  EXPECT_EQ(app.m_pDownWrapper, nullptr);
  EXPECT_TRUE(::DeleteFileW(library.c_str())) << "the engine library is still loaded";
}

TEST(AppObject, ImageArchiveMissingYieldsNoEntries) {
  CBrisaneApp app;
  app.m_strZipPassword = L"wrong";
  app.PrepareStartup();
  DWORD size = 123;
  EXPECT_EQ(app.ReadZipResourceFile(L"header.png", &size), nullptr);
  EXPECT_EQ(size, 0u);
  app.ExitInstance();
}

TEST(AppObject, RestartOnlyWhenAskedAndOnlyThroughTheSeam) {
  int restarts = 0;
  {
    CBrisaneApp app;
    app.m_restartMachine = [&] { ++restarts; };
  }
  EXPECT_EQ(restarts, 0);
  {
    CBrisaneApp app;
    app.m_restartMachine = [&] { ++restarts; };
    app.m_bRebootOnExit = TRUE;
  }
  EXPECT_EQ(restarts, 1);
}

TEST(AppObject, PeListHasTheFiveStartEntries) {
  CBrisaneApp app;
  app.BuildPeList();
  ASSERT_EQ(app.m_arrPe.size(), 5u);
  const wchar_t* suffixes[] = {L"7pe", L"8pe", L"10pe", L"832pe", L"ud"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(app.m_arrPe[i].key, app.m_strNamePrefix + suffixes[i]);
}

TEST(AppStartup, RunsTheWindowOnceAndCleansUpAfterIt) {
  CBrisaneApp app;
  app.m_strTitle = L"Brisane start-up test " + std::to_wstring(::GetCurrentProcessId());
  app.m_arrCatalogueUrls.clear();  // the home page's start-up collection asks no server
  int restarts = 0;
  app.m_restartMachine = [&] { ++restarts; };
  std::wstring workDirWhileRunning;
  bool mutexHeld = false;
  BOOL secondResult = TRUE;
  bool secondMadeNoFolder = false;
  brisane::fw::Thread driver = brisane::fw::StartThread([&] {
    HWND window = nullptr;
    for (int i = 0; i < 1000 && !window; ++i) {
      ::Sleep(10);
      window = ::FindWindowW(nullptr, app.m_strTitle.c_str());
    }
    if (!window) return;
    // The window is found while it is still being built; a second start asks it only once its
    // message loop runs, as a user's second start would (a thread that has taken no message
    // for seconds counts as hung and is not asked).
    for (int i = 0; i < 3000 && !::IsWindowVisible(window); ++i) ::Sleep(10);
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 30000, &ignored);
    workDirWhileRunning = app.m_strWorkDir;
    brisane::fw::UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, app.m_strTitle.c_str()));
    mutexHeld = static_cast<bool>(mutex);
    {
      CBrisaneApp second;  // a second start while the first runs: no window, no folder
      second.m_strTitle = app.m_strTitle;
      const std::wstring before = second.m_strWorkDir;
      secondResult = second.InitInstance();
      secondMadeNoFolder = second.m_strWorkDir == before && second.m_hMutex == nullptr;
      second.ExitInstance();
    }
    ::SendMessageW(window, 0x416, 0, 0);  // the reboot page's "restart now"
  });
  EXPECT_FALSE(app.InitInstance());
  driver.Join(30000);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_EQ(app.m_hMutex, nullptr);
  EXPECT_TRUE(mutexHeld);
  EXPECT_FALSE(secondResult);
  EXPECT_TRUE(secondMadeNoFolder);
  ASSERT_FALSE(workDirWhileRunning.empty());
  EXPECT_TRUE(IsFolder(workDirWhileRunning));
  EXPECT_TRUE(app.m_bRebootOnExit);
  app.ExitInstance();
  EXPECT_FALSE(::PathFileExistsW(workDirWhileRunning.c_str()));
  EXPECT_EQ(restarts, 0);  // only when the application object ends
}
