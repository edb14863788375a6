#include "util/process_runner.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <string>

#include "support/test_paths.h"

using brisane::test::MakeScratchFolder;
using brisane::test::RemoveTree;
using brisane::test::TestProgramPath;

namespace {

std::wstring Pattern(std::size_t n) {
  std::wstring text(n, L'\0');
  for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<wchar_t>('!' + i % 89);
  return text;
}

int CountProcesses(const wchar_t* exeName) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  int count = 0;
  for (BOOL ok = ::Process32FirstW(snapshot, &entry); ok; ok = ::Process32NextW(snapshot, &entry)) {
    if (::lstrcmpiW(entry.szExeFile, exeName) == 0) ++count;
  }
  ::CloseHandle(snapshot);
  return count;
}

class VisibleChildren {
 public:
  explicit VisibleChildren(bool visible) { SetChildWindowsVisible(visible); }
  ~VisibleChildren() { SetChildWindowsVisible(false); }
};

}  // namespace

TEST(RunProcessWait, ReturnsTheChildsExitCode) {
  const std::pair<const wchar_t*, int> cases[] = {
      {L"exit 0", 0}, {L"exit 7", 7}, {L"exit 255", 255}, {L"exit -1", -1}, {L"exit -2", -2}, {L"", 2},
  };
  for (const auto& [arguments, code] : cases)
    EXPECT_EQ(RunProcessWait(TestProgramPath(), arguments), code) << arguments;
}

TEST(RunProcessWait, MissingProgramGivesMinusOne) {
  EXPECT_EQ(RunProcessWait(L"C:\\no-such-folder\\no-such-tool.exe", L"-x"), kProcessStartFailed);
}

TEST(RunProcessWait, LeavesAToolThatOutlivesTheWaitRunning) {
  const int before = CountProcesses(L"util_testprog.exe");
  EXPECT_EQ(RunProcessWait(TestProgramPath(), L"sleep 1500", 100), static_cast<int>(STILL_ACTIVE));
  EXPECT_EQ(CountProcesses(L"util_testprog.exe"), before + 1);
}

TEST(RunProcessWait, HidesChildWindowsUnlessDebugModeIsOn) {
  EXPECT_EQ(RunProcessWait(TestProgramPath(), L"showwindow"), SW_HIDE);
  {
    VisibleChildren debug(true);
    EXPECT_EQ(RunProcessWait(TestProgramPath(), L"showwindow"), 1000);  // no show flag: the normal way
  }
  EXPECT_EQ(RunProcessWait(TestProgramPath(), L"showwindow"), SW_HIDE);
}

TEST(RunProcessWait, ProgramInAFolderWithABlankIsNotSplit) {
  // Unquoted, "...\run with blank\util_testprog.exe" would start "...\run.exe" first.
  const std::wstring folder = MakeScratchFolder(L"run");
  const std::wstring inner = folder + L"\\with blank\\";
  ASSERT_TRUE(::CreateDirectoryW(inner.c_str(), nullptr));
  const std::wstring decoy = folder + L"\\with.exe";
  ASSERT_TRUE(::CopyFileW(TestProgramPath().c_str(), decoy.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileW(TestProgramPath().c_str(), (inner + L"util_testprog.exe").c_str(), FALSE));
  EXPECT_EQ(RunProcessWait(inner + L"util_testprog.exe", L"exit 5"), 5);
  RemoveTree(folder);
}

TEST(RunProcessCapture, ReturnsAllOutputInOrder) {
  for (std::size_t n : {0u, 1u, 4095u, 4096u, 10000u, 70000u}) {
    EXPECT_EQ(RunProcessCapture(L"\"" + TestProgramPath() + L"\" print " + std::to_wstring(n)), Pattern(n)) << n;
  }
  EXPECT_EQ(RunProcessCapture(L"\"" + TestProgramPath() + L"\" printerr 5000"), Pattern(5000));
}

TEST(RunProcessCapture, AlwaysHidesTheChild) {
  VisibleChildren debug(true);
  EXPECT_EQ(RunProcessCapture(L"\"" + TestProgramPath() + L"\" showwindow print"), L"0");
}

TEST(RunProcessCapture, ConvertsFromTheThreadCodePage) {
  const LCID previous = ::GetThreadLocale();
  ASSERT_TRUE(::SetThreadLocale(MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT)));
  // 中文 in GBK, then ASCII up to byte 4094, where a pair starts that the first read of
  // 4095 bytes cuts in two.
  std::wstring hex = L"D6D0CEC4";
  std::wstring expected = L"中文";
  for (int i = 0; i < 4090; ++i) {
    hex += L"61";
    expected += L'a';
  }
  for (int i = 0; i < 3000; ++i) {
    hex += L"D6D0";
    expected += L"中";
  }
  EXPECT_EQ(RunProcessCapture(L"\"" + TestProgramPath() + L"\" bytes " + hex), expected);
  ::SetThreadLocale(previous);
}

TEST(RunProcessCapture, FailureToStartGivesItsText) {
  EXPECT_EQ(RunProcessCapture(L"C:\\no-such-folder\\no-such-tool.exe"), CaptureStartFailedText());
  EXPECT_STRNE(CapturePipeFailedText(), CaptureStartFailedText());
}

class WebHandlerRegistry : public ::testing::Test {
 protected:
  static constexpr const wchar_t* kClassKey = L"BrisaneTest.web";
  static constexpr const wchar_t* kHandler = L"BrisaneTest.handler";
  void TearDown() override {
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kHandler);
  }
  static void SetDefault(const std::wstring& subKey, const std::wstring& value) {
    ASSERT_EQ(::RegSetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), REG_SZ, value.c_str(),
                             static_cast<DWORD>(value.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
};

TEST_F(WebHandlerRegistry, ReadsTheDefaultValueOfAClassKey) {
  SetDefault(kClassKey, kHandler);
  std::wstring value;
  EXPECT_EQ(QueryClassKeyDefault(kClassKey, value), ERROR_SUCCESS);
  EXPECT_EQ(value, kHandler);

  EXPECT_EQ(QueryClassKeyDefault(L"BrisaneTest.absent", value), ERROR_FILE_NOT_FOUND);
  SetDefault(kClassKey, std::wstring(129, L'x'));
  EXPECT_EQ(QueryClassKeyDefault(kClassKey, value), ERROR_SUCCESS);
  EXPECT_EQ(value, std::wstring(129, L'x'));
  SetDefault(kClassKey, std::wstring(130, L'x'));  // longer than the lookup reads
  EXPECT_NE(QueryClassKeyDefault(kClassKey, value), ERROR_SUCCESS);
}

TEST_F(WebHandlerRegistry, FallbackCommandStartsTheRegisteredHandlerWithTheTarget) {
  SetDefault(kClassKey, kHandler);
  SetDefault(std::wstring(kHandler) + L"\\shell\\open\\command", L"\"C:\\Web\\web.exe\" -url \"%1\"");
  std::wstring command;
  ASSERT_EQ(BuildWebHandlerCommand(kClassKey, L"http://127.0.0.1/a b", command), ERROR_SUCCESS);
  EXPECT_EQ(command, L"\"C:\\Web\\web.exe\" -url \"http://127.0.0.1/a b\"");

  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kHandler);
  EXPECT_EQ(BuildWebHandlerCommand(kClassKey, L"x", command), ERROR_FILE_NOT_FOUND);
}

// The fallback start keeps the address one argument, whatever characters it holds: a
// full-width quote is not turned into a quote on the way.
TEST_F(WebHandlerRegistry, FallbackStartsTheHandlerWithTheAddressAsOneWideArgument) {
  const std::wstring folder = MakeScratchFolder(L"web");
  const std::wstring out = folder + L"\\args.txt";
  SetDefault(kClassKey, kHandler);
  SetDefault(std::wstring(kHandler) + L"\\shell\\open\\command",
             L"\"" + TestProgramPath() + L"\" argfile \"" + out + L"\" \"%1\"");
  const std::wstring target = L"http://127.0.0.1/\uFF02 argfile \uFF02C:\\x\uFF02 \u4E2D";
  EXPECT_EQ(StartWebHandler(kClassKey, target), 33);
  for (int i = 0; i < 200 && ::GetFileAttributesW(out.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(50);
  std::string lines;
  HANDLE file = ::CreateFileW(out.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[4096];
  DWORD got = 0;
  ::ReadFile(file, buffer, sizeof buffer, &got, nullptr);
  ::CloseHandle(file);
  lines.assign(buffer, got);
  EXPECT_EQ(lines,
            "http://127.0.0.1/\xEF\xBC\x82 argfile \xEF\xBC\x82"
            "C:\\x\xEF\xBC\x82 \xE4\xB8\xAD\n");
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kHandler);
  EXPECT_EQ(StartWebHandler(kClassKey, target), -ERROR_FILE_NOT_FOUND);
  RemoveTree(folder);
}

TEST(OpenWithShell, RefusesEverythingButWebAddresses) {
  // Refused before the shell sees them: nothing is opened or started.
  for (const wchar_t* target :
       {L"C:\\Windows\\notepad.exe", L"file:///C:/Windows/notepad.exe", L"notepad", L"javascript:alert(1)", L""})
    EXPECT_EQ(OpenWithShell(target), SE_ERR_ACCESSDENIED);
}
