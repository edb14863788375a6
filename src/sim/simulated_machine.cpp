#include "sim/simulated_machine.h"

#include <windows.h>

#include <shlwapi.h>

#include "backup/data_copy.h"
#include "framework/handles.h"
#include "resources/wide_text.h"
#include "sim/sim_hardware.h"
#include "sim/sim_storage.h"
#include "sim/sim_tool_runner.h"
#include "state/app_state.h"
#include "ui/message_box.h"

namespace brisane::sim {
namespace {

bool ReadUtf8File(const std::wstring& path, std::wstring& text) {
  fw::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return false;
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return resources::Utf8ToWide(bytes, text);
}

// The run folder whose 用户 subfolder stands in for the user's own folders.
std::wstring g_userFoldersRoot;

std::wstring SimUserFolder(int kind) {
  return g_userFoldersRoot + L"\\\u7528\u6237\\" + DataKindOf(kind).subfolder;  // <run>\用户\<kind>
}

std::wstring ModuleFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  ::PathRemoveFileSpecW(path);
  return path;
}

}  // namespace

bool InstallSimulatedMachine(CBrisaneApp& app, std::wstring& error) {
  wchar_t variable[MAX_PATH] = {};
  const DWORD length = ::GetEnvironmentVariableW(kMachineVariable, variable, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    error = std::wstring(L"The environment variable ") + kMachineVariable + L" does not name a machine description.";
    return false;
  }
  const std::wstring descriptionPath = variable;
  std::wstring text;
  if (!ReadUtf8File(descriptionPath, text)) {
    error = L"Cannot read the machine description " + descriptionPath + L" (or it is not UTF-8).";
    return false;
  }
  std::wstring parseError;
  auto machine = ParseMachineDescription(text, parseError);
  if (!machine) {
    error = descriptionPath + L": " + parseError;
    return false;
  }
  std::wstring folder = descriptionPath;
  ::PathRemoveFileSpecW(folder.data());
  folder = folder.c_str();

  // Storage: the inventory must be rebuilt on the new storage (it keeps a reference).
  app.m_pDiskInfo.reset();
  auto storage = std::make_unique<SimStorageSystem>(std::move(*machine), folder);
  const MachineDescription& described = storage->Machine();
  app.m_pStorage = std::move(storage);
  app.m_pDiskInfo = std::make_unique<inventory::CDiskManager>(*app.m_pStorage);

  app.m_makeHardwareQuery = [&described]() -> std::unique_ptr<inventory::WmiQuery> {
    return std::make_unique<SimHardwareQuery>(described);
  };
  app.m_queryInstalledMemory = [&described](bool) { return SimInstalledMemory(described); };

  const std::wstring bootStore = folder + L"\\bcd-system.txt";
  ::SetEnvironmentVariableW(kBootStoreVariable, bootStore.c_str());
  // The disk tools reach only the run's disk images (the harness writes the map); without a
  // map they find none.
  const std::wstring diskMap = folder + L"\\disk-map.txt";
  ::SetEnvironmentVariableW(L"BRISANE_DISK_MAP", diskMap.c_str());
  InstallToolRunner({folder + L"\\tools.log", folder + L"\\tool-script.ini", ModuleFolder()});

  // The user's documents, desktop and favourites live in the run folder: in the prefix the
  // shell's folders may lead to the host's home.
  g_userFoldersRoot = folder;
  SetUserFolderLookup(&SimUserFolder);

  const std::wstring settings = folder + L"\\brisane.ini";
  if (::PathFileExistsW(settings.c_str())) app.m_strSettingsFile = settings;

  // A demo machine only writes the restart down: the window says what a real one would do
  // now, and the program ends (the box closes by itself).
  app.m_announceRestart = [] {
    ShowMessageBox(MB_ICONINFORMATION, TRUE,
                   L"\u6f14\u793a\u673a\u5668\uff1a\u771f\u5b9e\u7684\u7535\u8111"
                   L"\u6b64\u65f6\u4f1a\u91cd\u542f\uff0c\u8fdb\u5165\u5b89\u88c5"
                   L"\u73af\u5883\uff1b\u8fd9\u91cc\u53ea\u8bb0\u5f55\u91cd\u542f"
                   L"\u3002\u6f14\u793a\u5230\u6b64\u7ed3\u675f\u3002",
                   kRestartNoticeSeconds);
  };

  // The window title says that this is a demo machine (and keeps the real program's
  // single-instance name apart from this one's).
  app.m_strTitle += L" - \u6f14\u793a\u673a\u5668";  // 演示机器
  if (!described.name.empty()) app.m_strTitle += L" (" + described.name + L")";
  return true;
}

}  // namespace brisane::sim
