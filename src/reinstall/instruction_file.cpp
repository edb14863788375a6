#include "reinstall/instruction_file.h"

#include <windows.h>

#include "framework/handles.h"
#include "framework/system_error.h"
#include "text/stored_text.h"
#include "util/ini_file.h"

namespace brisane::reinstall {

namespace {

std::wstring FailureText(const wchar_t* what, const std::wstring& path, DWORD code) {
  return std::wstring(what) + path + LW("：") + fw::SystemErrorText(code);
}

}  // namespace

bool WriteReinstallInstructions(const std::wstring& path, const InstructionInputs& inputs, const std::wstring& password,
                                std::wstring* failure) {
  // The entries go to a new file beside the old one, which it then replaces: nothing of an
  // earlier preparation stays beside this one's entries, and a failure leaves no half file.
  const std::wstring fresh = path + LW(".new");
  ::SetFileAttributesW(fresh.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(fresh.c_str());
  DWORD error = ERROR_SUCCESS;
  for (const InstructionEntry& entry : ReinstallInstructionEntries(inputs)) {
    if (!::WritePrivateProfileStringW(InstructionSection(), entry.key.c_str(),
                                      EncryptText(entry.value, password).c_str(), fresh.c_str())) {
      error = ::GetLastError();
      break;
    }
  }
  ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, fresh.c_str());  // flush before moving
  if (error == ERROR_SUCCESS && !::SetFileAttributesW(fresh.c_str(), FILE_ATTRIBUTE_HIDDEN)) error = ::GetLastError();
  // A read-only file or a folder in the file's place is not overridden (asked first: not
  // every file system refuses to replace a read-only file).
  const DWORD present = ::GetFileAttributesW(path.c_str());
  if (error == ERROR_SUCCESS && present != INVALID_FILE_ATTRIBUTES &&
      (present & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    error = ERROR_ACCESS_DENIED;
  }
  if (error == ERROR_SUCCESS && !::MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = ::GetLastError();
  }
  if (error == ERROR_SUCCESS) return true;
  ::SetFileAttributesW(fresh.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(fresh.c_str());
  if (failure) *failure = FailureText(LW("无法写入安装信息文件 "), path, error);
  return false;
}

bool WriteReinstallMarker(const std::wstring& sysDrive, std::wstring* failure) {
  const std::wstring path = sysDrive + ReinstallMarkerPath();
  fw::UniqueHandle marker(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (marker) return true;
  if (failure) *failure = FailureText(LW("无法创建标记文件 "), path, ::GetLastError());
  return false;
}

void RemoveReinstallFiles(const std::wstring& instructionPath, const std::wstring& sysDrive) {
  if (!instructionPath.empty()) {
    ::SetFileAttributesW(instructionPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(instructionPath.c_str());
  }
  ::DeleteFileW((sysDrive + ReinstallMarkerPath()).c_str());
}

}  // namespace brisane::reinstall
