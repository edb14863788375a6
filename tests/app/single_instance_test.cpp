// A second start finds the running instance, brings it to the front and ends; a running
// instance that does not answer lets the new one start. Real processes, as users start them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/handles.h"

using brisane::fw::UniqueHandle;

namespace {

// Builds the probe's path from this test program's own path: the text up to the last backslash,
// then the probe's file name. For example, C:\out\tests.exe gives C:\out\app_instance_probe.exe,
// so the probe must lie beside the test executable.
std::wstring ProbePath() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  return dir.substr(0, dir.find_last_of(L'\\')) + L"\\app_instance_probe.exe";
}

// The path is quoted so a folder with spaces stays one argument. The command line is a non-const
// string because CreateProcessW may write into it. Only the process handle is kept, and an empty
// handle means the start failed.
UniqueHandle StartProbe(const std::wstring& arguments) {
  std::wstring commandLine = L"\"" + ProbePath() + L"\" " + arguments;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return UniqueHandle();
  }
  ::CloseHandle(pi.hThread);
  return UniqueHandle(pi.hProcess);
}

// Returns the probe's exit code. 1000 means it could not start and 1001 that it outlived waitMs
// and was terminated; no probe mode returns either value.
DWORD RunProbe(const std::wstring& arguments, DWORD waitMs = 30000) {
  UniqueHandle process = StartProbe(arguments);
  if (!process) return 1000;
  if (::WaitForSingleObject(process.Get(), waitMs) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.Get(), 1);
    return 1001;
  }
  DWORD code = 1002;
  ::GetExitCodeProcess(process.Get(), &code);
  return code;
}

// A first instance that runs until the test ends.
class RunningProbe {
 public:
  // The ready event exists, manual-reset and unsignalled, before the probe starts, so the probe's
  // OpenEventW finds it by name. started_ is true only if the probe signalled within 30 seconds.
  RunningProbe(const std::wstring& mode, const std::wstring& name) : name_(name) {
    const std::wstring eventName = name + L"-ready";
    ready_.Reset(::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    process_ = StartProbe(mode + L" \"" + name + L"\" \"" + eventName + L"\"");
    started_ = process_ && ::WaitForSingleObject(ready_.Get(), 30000) == WAIT_OBJECT_0;
  }
  // The probe never ends by itself within a test, so it is terminated and waited for.
  ~RunningProbe() {
    if (process_) {
      ::TerminateProcess(process_.Get(), 0);
      ::WaitForSingleObject(process_.Get(), 10000);
    }
  }
  bool Started() const { return started_; }
  // The probe titles its window with the instance name, so class and title together find this
  // test's probe.
  HWND Window() const { return ::FindWindowW(L"BrisaneInstanceProbe", name_.c_str()); }

 private:
  std::wstring name_;
  UniqueHandle ready_;
  UniqueHandle process_;
  bool started_ = false;
};

// The process id keeps names from separate runs of this test program apart.
std::wstring UniqueName(const wchar_t* what) {
  return std::wstring(L"Brisane probe ") + what + L" " + std::to_wstring(::GetCurrentProcessId());
}

}  // namespace

TEST(SingleInstance, SecondStartBringsTheMinimisedFirstToTheFrontAndEnds) {
  const std::wstring name = UniqueName(L"answers");
  RunningProbe first(L"first", name);
  ASSERT_TRUE(first.Started());
  HWND window = first.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(::IsIconic(window));

  // Exit code 1: the second probe's claim saw the first instance answer, and the minimised window
  // must now be restored.
  EXPECT_EQ(RunProbe(L"second \"" + name + L"\" 10000"), 1u);
  EXPECT_FALSE(::IsIconic(window)) << "the first instance was not restored";
}

TEST(SingleInstance, StartsNormallyWhenTheFirstDoesNotAnswerInTime) {
  const std::wstring name = UniqueName(L"hung");
  RunningProbe first(L"hung", name);
  ASSERT_TRUE(first.Started());
  // The hung probe never pumps messages, so the 500 ms claim gives up and reports 2.
  EXPECT_EQ(RunProbe(L"second \"" + name + L"\" 500"), 2u);
}

TEST(SingleInstance, FirstStartWhenNothingRuns) {
  EXPECT_EQ(RunProbe(L"second \"" + UniqueName(L"alone") + L"\" 500"), 0u);
}
