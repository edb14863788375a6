// bcdsim.exe itself: the system store named by the environment, /store paths with blanks,
// UTF-8 store files and the exit codes a caller sees.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_paths.h"

namespace {

using brisane::test::BinFolder;
using brisane::test::MakeScratchFolder;
using brisane::test::ReadFileBytes;
using brisane::test::RemoveTree;

// Starts bcdsim.exe from the test binaries' folder with the arguments appended, waits up to 60
// seconds and returns the exit code; -100 means the process could not be started. line.data() is
// passed because CreateProcessW may write into the command-line buffer.
int RunSim(const std::wstring& arguments) {
  std::wstring line = L"\"" + BinFolder() + L"bcdsim.exe\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
    return -100;
  }
  ::WaitForSingleObject(process.hProcess, 60000);
  // If the wait times out, GetExitCodeProcess reports STILL_ACTIVE (259) rather than the program's
  // result.
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// The steps share one scratch folder and the BCDSIM_SYSTEM_STORE variable, which the child
// inherits, so their order matters; each step relies on the store files left by the earlier ones.
TEST(BcdSimProgram, SystemStoreAndStoreOption) {
  const std::wstring folder = MakeScratchFolder(L"bcdsim program");
  const std::wstring system = folder + L"\\system.bcd";
  const std::wstring esp = folder + L"\\E S P\\BCD";
  ::CreateDirectoryW((folder + L"\\E S P").c_str(), nullptr);

  ::SetEnvironmentVariableW(L"BCDSIM_SYSTEM_STORE", nullptr);
  // With the variable cleared there is no system store, so even a plain /enum exits with 1.
  EXPECT_EQ(RunSim(L"/enum"), 1) << "no system store";

  ::SetEnvironmentVariableW(L"BCDSIM_SYSTEM_STORE", system.c_str());
  EXPECT_EQ(RunSim(L"/timeout 7"), 1) << "the system store file is missing";
  EXPECT_EQ(RunSim(L"/createstore \"" + system + L"\""), 0);
  EXPECT_EQ(RunSim(L"/create {bootmgr} /d \"Windows Boot Manager\""), 0);
  EXPECT_EQ(RunSim(L"/timeout 7"), 0);
  EXPECT_NE(ReadFileBytes(system).find("timeout = 7\n"), std::string::npos) << ReadFileBytes(system);

  // The ESP folder name contains blanks, so this also checks that the quoted /store path reaches
  // the program as one argument.
  EXPECT_EQ(RunSim(L"/store \"" + esp + L"\" /timeout 3"), 1) << "the ESP store does not exist yet";
  EXPECT_EQ(RunSim(L"/createstore \"" + esp + L"\""), 0);
  EXPECT_EQ(RunSim(L"/store \"" + esp + L"\" /create {bootmgr} /d \"启动管理器\""), 0);
  EXPECT_NE(ReadFileBytes(esp).find("description = \xE5\x90\xAF\xE5\x8A\xA8\xE7\xAE\xA1\xE7\x90\x86\xE5\x99\xA8\n"),
            std::string::npos)
      << "the description is kept as UTF-8";
  EXPECT_EQ(RunSim(L"/store \"" + esp + L"\" /timeout soon"), 1);
  // The system store still holds timeout = 7: neither the refused "/timeout 3" nor any other
  // /store command touched it.
  EXPECT_EQ(ReadFileBytes(system).find("timeout = 3"), std::string::npos) << "/store left the system store alone";

  ::SetEnvironmentVariableW(L"BCDSIM_SYSTEM_STORE", nullptr);
  RemoveTree(folder);
}

}  // namespace
