#include "framework/system_error.h"

#include "text/stored_text.h"

namespace brisane::fw {

std::wstring SystemErrorText(DWORD code) {
  wchar_t* message = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&message), 0, nullptr);
  std::wstring text = length && message ? std::wstring(message, length) : std::wstring();
  if (message) ::LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return text.empty() ? std::to_wstring(code) : text;
}

void DebugOutputError(const wchar_t* step, DWORD code) {
  const std::wstring line = std::wstring(LW("Brisane: ")) + step + LW(" failed, error ") + std::to_wstring(code) +
                            LW(": ") + SystemErrorText(code) + L"\n";
  ::OutputDebugStringW(line.c_str());
}

}  // namespace brisane::fw
