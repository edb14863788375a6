// The boot redirection's actions on Windows: the file helpers, the profile functions, the
// process runner (the tool's runs go where every tool run goes), the local clock.
#pragma once

#include "reinstall/boot_actions.h"

namespace brisane::reinstall {

class WinBootActions : public BootActions {
 public:
  bool PathExists(const std::wstring& path) override;
  bool CopyOneFile(const std::wstring& from, const std::wstring& to, bool failIfExists) override;
  bool RemoveFile(const std::wstring& path) override;
  bool SetAttributes(const std::wstring& path, unsigned attributes) override;
  bool WriteIniValue(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                     const wchar_t* value) override;
  bool WriteTextFile(const std::wstring& path, const std::wstring& text) override;
  int RunTool(const std::wstring& program, const std::wstring& arguments) override;
  std::wstring CaptureTool(const std::wstring& program, const std::wstring& arguments) override;
  LocalTime Now() override;
  void ShowDebugMessage(const std::wstring& text) override;
};

}  // namespace brisane::reinstall
