/*
 * Turns a test's INI script into an ordered list of tool rules and answers what the tool runner
 * asks about one run: how its command line splits, which rule it meets and what log line it
 * leaves. FindRule ties these together by matching Tool against the program and then Args through
 * WildcardMatch, skipping once-rules named in `spent`.
 */
#include "sim/tool_script.h"

#include "util/ascii_case.h"
#include "util/ini_document.h"

namespace brisane::sim {
namespace {

// Only the pair backslash-n becomes a CRLF line break; a lone backslash or any other escape is
// copied unchanged.
std::wstring Unescaped(std::wstring_view text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
      out += L"\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<ToolRule> ParseToolScript(std::wstring_view text) {
  const auto ini = util::IniDocument::Parse(text);
  std::vector<ToolRule> rules;
  for (const std::wstring& section : ini.SectionNames()) {
    ToolRule rule;
    rule.name = section;
    rule.tool = ini.Get(section, L"Tool").value_or(L"");
    // A section without Tool yields no rule; the others keep their section order, which decides
    // which rule FindRule returns first.
    if (rule.tool.empty()) continue;
    rule.args = ini.Get(section, L"Args").value_or(L"*");
    rule.exitCode = util::LeadingInt(ini.Get(section, L"Exit").value_or(L"0"));
    rule.output = Unescaped(ini.Get(section, L"Output").value_or(L""));
    // Only the exact value 1 makes a rule once-only; any other text leaves it matching every run.
    rule.once = ini.Get(section, L"Once").value_or(L"0") == L"1";
    rule.hold = ini.Get(section, L"Hold").value_or(L"");
    rules.push_back(std::move(rule));
  }
  return rules;
}

bool WildcardMatch(std::wstring_view pattern, std::wstring_view text) {
  // Iterative matching with one back-track point for the last star.
  std::size_t p = 0, t = 0, star = std::wstring_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || LowerAscii(pattern[p]) == LowerAscii(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      mark = t;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // Trailing stars match the empty rest, so a* matches a; any other leftover pattern means the
  // text ended too soon.
  return p == pattern.size();
}

std::wstring ProgramFileName(std::wstring_view program) {
  while (!program.empty() && program.front() == L'"') program.remove_prefix(1);
  while (!program.empty() && program.back() == L'"') program.remove_suffix(1);
  const std::size_t slash = program.find_last_of(L"\\/");
  return std::wstring(slash == std::wstring_view::npos ? program : program.substr(slash + 1));
}

const ToolRule* FindRule(const std::vector<ToolRule>& rules, std::wstring_view program, std::wstring_view arguments,
                         const std::set<std::wstring>& spent) {
  const std::wstring fileName = ProgramFileName(program);
  std::wstring_view bare = program;
  while (!bare.empty() && bare.front() == L'"') bare.remove_prefix(1);
  while (!bare.empty() && bare.back() == L'"') bare.remove_suffix(1);
  for (const ToolRule& rule : rules) {
    // A Tool value containing a slash is compared with the whole unquoted path, otherwise with the
    // file name alone, ignoring case.
    const bool byPath = rule.tool.find_first_of(L"\\/") != std::wstring::npos;
    if (!EqualsNoCase(rule.tool, byPath ? bare : std::wstring_view(fileName))) continue;
    if (!WildcardMatch(rule.args, arguments)) continue;
    if (rule.once && spent.count(rule.name)) continue;
    return &rule;
  }
  return nullptr;
}

void SplitCommandLine(std::wstring_view commandLine, std::wstring& program, std::wstring& arguments) {
  std::size_t i = 0;
  while (i < commandLine.size() && commandLine[i] == L' ') ++i;
  std::size_t end;
  // Example: "C:\a b\t.exe" /x gives the program C:\a b\t.exe and the arguments /x; without a
  // closing quote the rest of the line becomes the program and the arguments are empty.
  if (i < commandLine.size() && commandLine[i] == L'"') {
    const std::size_t close = commandLine.find(L'"', i + 1);
    program = std::wstring(
        commandLine.substr(i + 1, close == std::wstring_view::npos ? std::wstring_view::npos : close - i - 1));
    end = close == std::wstring_view::npos ? commandLine.size() : close + 1;
  } else {
    end = commandLine.find(L' ', i);
    if (end == std::wstring_view::npos) end = commandLine.size();
    program = std::wstring(commandLine.substr(i, end - i));
  }
  while (end < commandLine.size() && commandLine[end] == L' ') ++end;
  arguments = std::wstring(commandLine.substr(end));
}

std::wstring ToolLogLine(int exitCode, std::wstring_view program, std::wstring_view arguments) {
  auto clean = [](std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out)
      if (c == L'\t' || c == L'\r' || c == L'\n') c = L' ';
    return out;
  };
  return std::to_wstring(exitCode) + L"\t" + clean(program) + L"\t" + clean(arguments);
}

}  // namespace brisane::sim
