// What the simulated machine's tool runner does with one run: the scripted answers of a
// test (exit codes and output for chosen tools and arguments) and the tool log's lines.
//
// A script is an INI text, one section per rule, first rule first:
//   [any name]
//   Tool=bcdedit.exe        file name of the program (or its whole path), any case
//   Args=*/create*          wildcard pattern (* and ?) over the whole argument text, any case; default *
//   Exit=1                  the exit code the run gives
//   Output=text             what a captured run prints (\n for a line break)
//   Once=1                  only the first matching run; otherwise every matching run
//   Hold=C:\path\file       the run waits while this file exists, then goes on as if the rule
//                           were not there (a test pauses the program at a chosen run)
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brisane::sim {

struct ToolRule {
  std::wstring name;
  std::wstring tool;
  std::wstring args = L"*";
  int exitCode = 0;
  std::wstring output;
  bool once = false;
  std::wstring hold;
};

std::vector<ToolRule> ParseToolScript(std::wstring_view text);

// `*` any run of characters, `?` one character; letters compared without regard to ASCII case.
bool WildcardMatch(std::wstring_view pattern, std::wstring_view text);

// The first rule for this run that is not spent (a rule with `once` whose name is in `spent`).
const ToolRule* FindRule(const std::vector<ToolRule>& rules, std::wstring_view program, std::wstring_view arguments,
                         const std::set<std::wstring>& spent);

// Splits a command line into its program (without the quotes around it) and the argument text.
void SplitCommandLine(std::wstring_view commandLine, std::wstring& program, std::wstring& arguments);
// The program's file name: the part after the last backslash or slash, without quotes.
std::wstring ProgramFileName(std::wstring_view program);

// "exit code<TAB>program path<TAB>argument text"; tabs and line breaks inside become blanks.
std::wstring ToolLogLine(int exitCode, std::wstring_view program, std::wstring_view arguments);
// The line a restart leaves in the log.
inline constexpr const wchar_t* kRestartLogLine = L"restart";

}  // namespace brisane::sim
