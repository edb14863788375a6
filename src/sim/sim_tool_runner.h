// The tool runner of a simulated machine. Every tool run of the program (RunProcessWait,
// RunProcessCapture, console tools) comes here: the run is answered by the test's script
// when a rule matches, else by the tool's stand-in when it has one (bcdedit -> bcdsim),
// else with exit code 0 and no output; then one line goes to the tool log. The restart is
// a line of its own and never happens.
#pragma once

#include <string>

namespace brisane::sim {

struct ToolRunnerPlaces {
  std::wstring toolLog;   // UTF-8, one line per run: exit code<TAB>program path<TAB>argument text
  std::wstring script;    // the test's rules (read again for every run); may be missing
  std::wstring standIns;  // folder of the stand-in programs
};

// Installs the runner into the process runner and the restart seams.
void InstallToolRunner(const ToolRunnerPlaces& places);

// The stand-in program file name of a tool (by the tool's file name), or null.
const wchar_t* StandInOf(const std::wstring& toolFileName);

// Appends one line to the tool log.
void AppendToolLog(const std::wstring& line);

}  // namespace brisane::sim
