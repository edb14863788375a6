#include "sim/sim_tool_runner.h"

#include <windows.h>

#include <mutex>
#include <set>
#include <vector>

#include "framework/handles.h"
#include "resources/wide_text.h"
#include "sim/tool_script.h"
#include "util/ascii_case.h"
#include "util/command_line.h"
#include "util/process_runner.h"
#include "util/restart.h"

namespace brisane::sim {
namespace {

// The tools that have a stand-in program of ours: tool file name -> stand-in file name.
struct StandIn {
  const wchar_t* tool;
  const wchar_t* program;
};
constexpr StandIn kStandIns[] = {
    {L"bcdedit.exe", L"bcdsim.exe"},
    // Our disk tools are their own stand-ins: the disk map keeps them on the run's images.
    {L"gdisk.exe", L"gdisk.exe"},
    {L"bootice.exe", L"bootice.exe"},
    {L"imgtool.exe", L"imgtool.exe"},
    {L"packtool.exe", L"packtool.exe"},
    {L"isotool.exe", L"isotool.exe"},
};

// Kept in plain arrays and a leaked state so that the restart, recorded while static objects
// are destroyed at exit, still finds them.
struct RunnerState {
  std::mutex lock;
  ToolRunnerPlaces places;
  std::set<std::wstring> spent;  // rules with Once=1 that have answered
};
RunnerState& State() {
  static RunnerState* state = new RunnerState;
  return *state;
}

std::wstring ReadTextFile(const std::wstring& path) {
  fw::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  std::wstring text;
  resources::Utf8ToWide(bytes, text);
  return text;
}

// Waits while `path` exists (at most ten minutes, so that a test that forgot it does not
// hang the program for ever).
void HoldWhileExists(const std::wstring& path) {
  for (int i = 0; i < 6000 && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(100);
}

// The scripted answer for a run, if a rule matches (a rule with Once=1 is spent by it). A
// rule with Hold pauses the run, then the run is answered as if that rule were not there.
std::optional<ToolRule> ScriptedAnswer(const std::wstring& program, const std::wstring& arguments) {
  RunnerState& state = State();
  std::set<std::wstring> passed;  // holding rules this run has waited at
  for (;;) {
    std::wstring holdFile;
    {
      std::lock_guard<std::mutex> hold(state.lock);
      if (state.places.script.empty()) return std::nullopt;
      std::vector<ToolRule> rules = ParseToolScript(ReadTextFile(state.places.script));
      std::erase_if(rules, [&](const ToolRule& r) { return passed.count(r.name) != 0; });
      const ToolRule* rule = FindRule(rules, program, arguments, state.spent);
      if (!rule) return std::nullopt;
      if (rule->once) state.spent.insert(rule->name);
      if (rule->hold.empty()) return *rule;
      holdFile = rule->hold;
      passed.insert(rule->name);
    }
    HoldWhileExists(holdFile);
  }
}

// The stand-in's path when the tool has one and it is present.
std::wstring StandInPath(const std::wstring& program) {
  const wchar_t* standIn = StandInOf(ProgramFileName(program));
  if (!standIn) return {};
  const std::wstring path = State().places.standIns + L"\\" + standIn;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  return path;
}

int SimWait(const std::wstring& program, const std::wstring& arguments, DWORD waitMs) {
  int code = 0;
  if (const auto rule = ScriptedAnswer(program, arguments)) {
    code = rule->exitCode;
  } else if (const std::wstring standIn = StandInPath(program); !standIn.empty()) {
    code = StartProcessAndWait(util::QuoteArgument(standIn, true), arguments, waitMs);
  }
  AppendToolLog(ToolLogLine(code, program, arguments));
  return code;
}

std::wstring SimCapture(const std::wstring& commandLine) {
  std::wstring program, arguments, output;
  SplitCommandLine(commandLine, program, arguments);
  int code = 0;
  if (const auto rule = ScriptedAnswer(program, arguments)) {
    code = rule->exitCode;
    output = rule->output;
    SetCapturedExitCode(code);
  } else if (const std::wstring standIn = StandInPath(program); !standIn.empty()) {
    output = StartProcessAndCapture(util::QuoteArgument(standIn, true) + (arguments.empty() ? L"" : L" " + arguments));
  }
  AppendToolLog(ToolLogLine(code, program, arguments));
  return output;
}

// A console tool's stand-in is a real process, since its caller reads its console: the
// stand-in program, or the command interpreter ending with the scripted exit code.
bool SimStartConsole(const std::wstring& commandLine, PROCESS_INFORMATION& process) {
  std::wstring program, arguments;
  SplitCommandLine(commandLine, program, arguments);
  std::wstring line;
  const auto rule = ScriptedAnswer(program, arguments);
  const std::wstring standIn = rule ? std::wstring() : StandInPath(program);
  if (!standIn.empty()) {
    line = util::QuoteArgument(standIn, true) + (arguments.empty() ? L"" : L" " + arguments);
  } else {
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    line = util::QuoteArgument(std::wstring(system) + L"\\cmd.exe", true) + L" /c exit " +
           std::to_wstring(rule ? rule->exitCode : 0);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  process = {};
  return ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                          &process) != FALSE;
}

void SimFinishConsole(const std::wstring& commandLine, int exitCode) {
  std::wstring program, arguments;
  SplitCommandLine(commandLine, program, arguments);
  AppendToolLog(ToolLogLine(exitCode, program, arguments));
}

void NoWait(DWORD) {}

void RecordRestart() {
  AppendToolLog(kRestartLogLine);
}

}  // namespace

const wchar_t* StandInOf(const std::wstring& toolFileName) {
  for (const StandIn& s : kStandIns) {
    if (EqualsNoCase(toolFileName, s.tool)) return s.program;
  }
  return nullptr;
}

void AppendToolLog(const std::wstring& line) {
  RunnerState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (state.places.toolLog.empty()) return;
  fw::UniqueFile file(::CreateFileW(state.places.toolLog.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  const std::string bytes = resources::WideToUtf8(line) + "\r\n";
  DWORD written = 0;
  ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void InstallToolRunner(const ToolRunnerPlaces& places) {
  {
    std::lock_guard<std::mutex> hold(State().lock);
    State().places = places;
  }
  ToolRunSeam seam;
  seam.wait = &SimWait;
  seam.capture = &SimCapture;
  seam.startConsole = &SimStartConsole;
  seam.finishConsole = &SimFinishConsole;
  SetToolRunSeam(seam);
  SetRestartSeam({&NoWait, &RecordRestart});
}

}  // namespace brisane::sim
