// The simulated machine's tool runner under Wine: every run leaves its line in the tool log,
// scripted answers win over stand-ins, a tool without either gives 0, and the restart is
// only written down; a letter the program defines for a while answers as a drive.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/wide_text.h"
#include "sim/machine_description.h"
#include "sim/sim_storage.h"
#include "sim/sim_tool_runner.h"
#include "support/test_paths.h"
#include "util/process_runner.h"
#include "util/restart.h"

namespace {

using brisane::test::BinFolder;
using brisane::test::MakeScratchFolder;
using brisane::test::RemoveTree;
using brisane::test::TestProgramPath;

// Reads at most 64 KiB in one call and decodes it from UTF-8; a missing log gives an empty string.
// Sharing write access keeps the open from failing while the log is still open for writing.
std::wstring ReadLog(const std::wstring& path) {
  HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  ::CloseHandle(file);
  bytes.resize(got);
  std::wstring text;
  brisane::resources::Utf8ToWide(bytes, text);
  return text;
}

// CREATE_ALWAYS empties any existing file; the bytes are written without a terminator, so an empty
// string just creates an empty file, which the hold test uses as its hold file.
void WriteScript(const std::wstring& path, const char* utf8) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  ::WriteFile(file, utf8, static_cast<DWORD>(std::strlen(utf8)), &written, nullptr);
  ::CloseHandle(file);
}

// Each test gets its own scratch folder holding the log and the script. SetUp saves the current
// tool-run and restart seams, replacing them with empty ones, before InstallToolRunner runs;
// TearDown restores the saved seams and then removes the folder.
class SimRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder(L"sim_runner");
    log_ = folder_ + L"\\tools.log";
    script_ = folder_ + L"\\tool-script.ini";
    previousTools_ = SetToolRunSeam({});
    previousRestart_ = SetRestartSeam({nullptr, nullptr});
    brisane::sim::InstallToolRunner({log_, script_, folder_});
  }
  void TearDown() override {
    SetToolRunSeam(previousTools_);
    SetRestartSeam(previousRestart_);
    RemoveTree(folder_);
  }
  std::wstring folder_, log_, script_;
  ToolRunSeam previousTools_;
  RestartSeam previousRestart_;
};

// A log line is the exit code, a tab, the program path without the quotes it had on the command
// line, a tab and the arguments; the quoted "C:\tools dir\gdisk.exe" yields the path and "1 -d".
// RestartMachine adds only the bare restart line.
TEST_F(SimRunner, EveryRunIsLoggedInOrderAndUnknownToolsGiveZero) {
  EXPECT_EQ(RunProcessWait(L"C:\\Windows\\System32\\bcdedit.exe", L"/enum all"), 0);  // no stand-in present
  EXPECT_EQ(RunProcessCapture(L"\"C:\\tools dir\\gdisk.exe\" 1 -d"), L"");
  RestartMachine();
  EXPECT_EQ(ReadLog(log_),
            L"0\tC:\\Windows\\System32\\bcdedit.exe\t/enum all\r\n"
            L"0\tC:\\tools dir\\gdisk.exe\t1 -d\r\n"
            L"restart\r\n");
}

// Each section is a rule: Tool names the program by file name, Args a pattern with * wildcards,
// Exit the code and Output the captured text, whose \n escapes come back as CRLF. Once=1 retires
// the rule after its first match, so the second /create falls back to 0, while the query rule
// answers every time; the log records the scripted codes.
TEST_F(SimRunner, ScriptedAnswersWinOnceOrEveryTime) {
  WriteScript(script_,
              "[create fails once]\r\nTool=bcdedit.exe\r\nArgs=*/create*\r\nExit=1\r\nOnce=1\r\n"
              "[query]\r\nTool=query.exe\r\nExit=3\r\nOutput=磁盘 1\\n容量 16 GB\r\n");
  const std::wstring bcd = L"C:\\Windows\\System32\\bcdedit.exe";
  EXPECT_EQ(RunProcessWait(bcd, L"/create /d x /application osloader"), 1);
  EXPECT_EQ(RunProcessWait(bcd, L"/create /d x /application osloader"), 0);
  EXPECT_EQ(RunProcessCapture(L"query.exe disk"), L"磁盘 1\r\n容量 16 GB");
  EXPECT_EQ(RunProcessCapture(L"query.exe disk"), L"磁盘 1\r\n容量 16 GB");
  EXPECT_EQ(ReadLog(log_), L"1\t" + bcd + L"\t/create /d x /application osloader\r\n" + L"0\t" + bcd +
                               L"\t/create /d x /application osloader\r\n" +
                               L"3\tquery.exe\tdisk\r\n3\tquery.exe\tdisk\r\n");
}

// A held run ends only once the hold file is gone, and is then answered by the rules after
// the holding one; the runs before and after it are not held.
TEST_F(SimRunner, AHeldRunWaitsForItsFileThenTheNextRuleAnswers) {
  const std::wstring holdFile = folder_ + L"\\hold";
  WriteScript(holdFile, "");
  const std::string script = "[pause at the sequence]\r\nTool=bcdedit.exe\r\nArgs=*/bootsequence*\r\nHold=" +
                             brisane::resources::WideToUtf8(holdFile) +
                             "\r\nOnce=1\r\n[sequence fails]\r\nTool=bcdedit.exe\r\nArgs=*/bootsequence*\r\nExit=2\r\n";
  WriteScript(script_, script.c_str());
  const std::wstring bcd = L"C:\\Windows\\System32\\bcdedit.exe";
  EXPECT_EQ(RunProcessWait(bcd, L"/create /d x"), 0) << "not held";
  struct Run {
    std::wstring tool;
    int code = -1;
  } held{bcd};
  // A non-capturing lambda converts to a thread start routine; held lives on this frame and is
  // read once the thread has ended.
  HANDLE thread = ::CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* run = static_cast<Run*>(p);
        run->code = RunProcessWait(run->tool, L"/bootsequence {x}");
        return 0;
      },
      &held, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(::WaitForSingleObject(thread, 1500), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the run waits while the file is there";
  // Only the unheld run is logged so far; the held one is written when it ends.
  EXPECT_EQ(ReadLog(log_), L"0\t" + bcd + L"\t/create /d x\r\n");
  ::DeleteFileW(holdFile.c_str());
  ASSERT_EQ(::WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  ::CloseHandle(thread);
  EXPECT_EQ(held.code, 2) << "answered by the next rule";
  // The holding rule had Once=1, so this run goes straight to the failing rule.
  EXPECT_EQ(RunProcessWait(bcd, L"/bootsequence {y}"), 2) << "the hold was for one run only";
}

TEST_F(SimRunner, TheStandInRunsWithTheToolsArguments) {
  // A stand-in that exits with the code its arguments name.
  ASSERT_TRUE(::CopyFileW(TestProgramPath().c_str(), (folder_ + L"\\bcdsim.exe").c_str(), FALSE));
  EXPECT_EQ(RunProcessWait(L"C:\\Windows\\System32\\bcdedit.exe", L"exit 7"), 7);
  EXPECT_EQ(RunProcessCapture(L"C:\\Windows\\System32\\bcdedit.exe print 5"), L"!\"#$%");
  EXPECT_EQ(ReadLog(log_),
            L"7\tC:\\Windows\\System32\\bcdedit.exe\texit 7\r\n0\tC:\\Windows\\System32\\bcdedit.exe\tprint 5\r\n");
}

TEST_F(SimRunner, ConsoleToolsRunAProcessThatEndsWithTheScriptedCode) {
  WriteScript(script_, "[image tool]\r\nTool=imagetool.exe\r\nExit=4\r\n");
  const std::wstring line = L"C:\\work\\imagetool.exe -d 1 C:\\work\\pe.img";
  PROCESS_INFORMATION process{};
  // StartConsoleTool starts a real process that ends with the scripted Exit 4. The caller waits,
  // reads the code and closes both handles, and FinishConsoleTool then logs the line with that
  // code, split into program and arguments.
  ASSERT_TRUE(StartConsoleTool(line, process));
  ASSERT_EQ(::WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  EXPECT_EQ(code, 4u);
  FinishConsoleTool(line, static_cast<int>(code));
  EXPECT_EQ(ReadLog(log_), L"4\tC:\\work\\imagetool.exe\t-d 1 C:\\work\\pe.img\r\n");
}

}  // namespace

// A letter the program gives a letterless partition for a while is a fixed drive only from
// its definition to its removal; the machine's own letters stay as described.
TEST(SimStorage, ATemporaryLetterIsADriveOnlyWhileDefined) {
  std::wstring error;
  auto machine = brisane::sim::ParseMachineDescription(
      L"[Machine]\nFirmware=UEFI\n[Disk 0]\nStyle=GPT\nSizeMB=1000\n[Partition 0.1]\nType=EFI\nSizeMB=100\n"
      L"[Partition 0.2]\nType=Basic\nSizeMB=800\nLetter=C:\nFileSystem=NTFS\n",
      error);
  ASSERT_TRUE(machine) << std::string(error.begin(), error.end());
  brisane::sim::SimStorageSystem storage(std::move(*machine), L"C:\\");
  using namespace brisane::inventory;
  EXPECT_EQ(storage.DriveType(L"C:\\"), kDriveFixed);
  EXPECT_EQ(storage.DriveType(L"E:\\"), kDriveNoRootDir);
  // A raw target path maps E: onto a partition of disk 0, after which E: answers as a fixed drive
  // while F: stays undefined.
  ASSERT_TRUE(storage.DefineDosName(kDddRawTargetPath, L"E:", L"\\Device\\Harddisk0\\Partition1"));
  EXPECT_EQ(storage.DriveType(L"E:\\"), kDriveFixed);
  EXPECT_EQ(storage.DriveType(L"F:\\"), kDriveNoRootDir);
  // The removal names the same letter and target with an extra flag bit set and still succeeds;
  // afterwards E: is gone and C: is unchanged.
  ASSERT_TRUE(
      storage.DefineDosName(kDddRawTargetPath | kDddRemoveDefinition | 4, L"E:", L"\\Device\\Harddisk0\\Partition1"));
  EXPECT_EQ(storage.DriveType(L"E:\\"), kDriveNoRootDir);
  EXPECT_EQ(storage.DriveType(L"C:\\"), kDriveFixed);
}
