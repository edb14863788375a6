/*
 * Writes the reinstall instruction file and the empty marker file through ReplaceFileWhole, which
 * hands each writer a path `fresh` to fill. When a write fails, the error code it reports becomes
 * a message of the form action text, path and system error text. RemoveReinstallFiles deletes both
 * again when a later step of the restart fails.
 */
#include "reinstall/instruction_file.h"

#include <windows.h>

#include "framework/handles.h"
#include "framework/system_error.h"
#include "text/stored_text.h"
#include "util/ini_file.h"
#include "util/replace_file.h"

namespace brisane::reinstall {

namespace {

// Joins the action text, the path, a full-width colon and the system's message for `code`.
std::wstring FailureText(const wchar_t* what, const std::wstring& path, DWORD code) {
  return std::wstring(what) + path + LW("：") + fw::SystemErrorText(code);
}

}  // namespace

bool WriteReinstallInstructions(const std::wstring& path, const InstructionInputs& inputs, const std::wstring& password,
                                std::wstring* failure) {
  // A new file with this preparation's entries only (nothing of an earlier one stays), hidden.
  unsigned long error = ERROR_SUCCESS;
  const bool written = ReplaceFileWhole(
      path,
      [&](const std::wstring& fresh) {
        // Each value is encrypted with the password before it is written, and the first failed
        // write ends the writer with false.
        for (const InstructionEntry& entry : ReinstallInstructionEntries(inputs)) {
          if (!::WritePrivateProfileStringW(InstructionSection(), entry.key.c_str(),
                                            EncryptText(entry.value, password).c_str(), fresh.c_str()))
            return false;
        }
        ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, fresh.c_str());  // flush before moving
        // Hiding is part of success: a file that could not be hidden fails the whole write.
        return ::SetFileAttributesW(fresh.c_str(), FILE_ATTRIBUTE_HIDDEN) != FALSE;
      },
      false, &error);
  if (written) return true;
  if (failure) *failure = FailureText(LW("无法写入安装信息文件 "), path, error);
  return false;
}

bool WriteReinstallMarker(const std::wstring& sysDrive, std::wstring* failure) {
  const std::wstring path = sysDrive + ReinstallMarkerPath();
  unsigned long error = ERROR_SUCCESS;
  const bool written = ReplaceFileWhole(
      path,
      [](const std::wstring& fresh) {
        // Only whether the handle opened counts. The UniqueHandle closes it at once, and
        // CREATE_ALWAYS leaves a zero-length file even where one existed.
        return fw::UniqueHandle(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr))
            .
            operator bool();
      },
      false, &error);
  if (written) return true;
  if (failure) *failure = FailureText(LW("无法创建标记文件 "), path, error);
  return false;
}

void RemoveReinstallFiles(const std::wstring& instructionPath, const std::wstring& sysDrive) {
  // An empty instructionPath removes the marker alone. Attributes are set to normal first so that
  // a read-only attribute does not block the delete.
  if (!instructionPath.empty()) {
    ::SetFileAttributesW(instructionPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(instructionPath.c_str());
  }
  ::DeleteFileW((sysDrive + ReinstallMarkerPath()).c_str());
}

}  // namespace brisane::reinstall
