#include "util/command_line.h"

#include "text/stored_text.h"

namespace brisane::util {

std::wstring JoinProgramAndArguments(std::wstring_view program, std::wstring_view arguments) {
  std::wstring line(program);
  if (!arguments.empty()) {
    line += LW(" ");
    line += arguments;
  }
  return line;
}

bool HasUnquotedBlank(std::wstring_view program) {
  if (!program.empty() && program.front() == L'"') return false;
  return program.find_first_of(L" \t") != std::wstring_view::npos;
}

std::wstring QuoteArgument(const std::wstring& text, bool always) {
  if (!always && !text.empty() && text.find_first_of(L" \t\"") == std::wstring::npos) return text;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');  // before the closing quote
  out += L'"';
  return out;
}

std::wstring QuoteProgram(std::wstring_view program) {
  std::wstring quoted = L"\"";
  quoted += program;
  quoted += L'"';
  return quoted;
}

std::wstring BuildHandlerCommand(std::wstring_view handlerCommand, std::wstring_view target) {
  std::wstring command(handlerCommand);
  std::size_t cut = command.find(LW("\"%1\""));
  if (cut == std::wstring::npos) cut = command.find(LW("%1"));
  if (cut != std::wstring::npos) command.erase(cut);
  // A handler command usually ends in a blank before its marker; keep exactly one.
  while (!command.empty() && (command.back() == L' ' || command.back() == L'\t')) command.pop_back();
  command += LW(" \"");
  for (wchar_t c : target) {
    if (c == L'"') {
      command += LW("%22");
    } else {
      command += c;
    }
  }
  command += L'"';
  return command;
}

std::size_t CompleteCharPrefix(std::string_view bytes, const CodePageShape& shape) {
  const std::size_t n = bytes.size();
  if (shape.utf8) {
    // Walk back over at most three continuation bytes to the last lead byte.
    std::size_t i = n;
    std::size_t back = 0;
    while (i > 0 && back < 3 && (static_cast<unsigned char>(bytes[i - 1]) & 0xC0) == 0x80) {
      --i;
      ++back;
    }
    if (i == 0) return n;
    const unsigned lead = static_cast<unsigned char>(bytes[i - 1]);
    std::size_t need = 1;
    if ((lead & 0xE0) == 0xC0) {
      need = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      need = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      need = 4;
    }
    const std::size_t have = back + 1;
    return have < need ? i - 1 : n;
  }
  std::size_t i = 0;
  while (i < n) i += shape.leadByte[static_cast<unsigned char>(bytes[i])] ? 2 : 1;
  return i == n + 1 ? n - 1 : n;
}

}  // namespace brisane::util
