// Command lines for the process runner and the shell-open fallback: portable text rules.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace brisane::util {

// `program`, then (when `arguments` is not empty) one space and `arguments`. Neither part
// is altered here; see QuoteProgramIfNeeded for paths with blanks.
std::wstring JoinProgramAndArguments(std::wstring_view program, std::wstring_view arguments);

// A program path with a blank that is not already quoted is wrapped in double quotes, so
// that "C:\Users\A B\x.exe" cannot start "C:\Users\A.exe". The caller decides whether the
// text names a file (a text such as "cmd /c" must stay as it is).
bool HasUnquotedBlank(std::wstring_view program);
std::wstring QuoteProgram(std::wstring_view program);

// One command-line argument: quoted (with the C runtime's backslash rule) when it holds a
// blank or a quote, or when `always` is set.
std::wstring QuoteArgument(const std::wstring& text, bool always = false);

// The command that opens `target` with the web-page handler: the handler's registered
// command is cut at its first placeholder marker ("%1" in quotes, else bare %1), then a
// blank and the target in double quotes follow. A double quote inside the target becomes
// %22, so an address cannot close the quotes and add arguments of its own.
std::wstring BuildHandlerCommand(std::wstring_view handlerCommand, std::wstring_view target);

// How a code page splits bytes into characters, enough to find a character cut in two.
struct CodePageShape {
  bool utf8 = false;
  std::array<bool, 256> leadByte{};  // double-byte code pages: bytes that start a pair
};

// Length of the longest prefix of `bytes` that ends on a character boundary; the rest
// (at most one incomplete character) is carried over to the next chunk of output.
std::size_t CompleteCharPrefix(std::string_view bytes, const CodePageShape& shape);

}  // namespace brisane::util
