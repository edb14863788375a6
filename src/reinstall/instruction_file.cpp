#include "reinstall/instruction_file.h"

#include <windows.h>

#include "framework/handles.h"
#include "util/ini_file.h"

namespace brisane::reinstall {

bool WriteReinstallInstructions(const std::wstring& path, const InstructionInputs& inputs,
                                const std::wstring& password) {
  // The profile functions cannot replace a hidden file: an earlier preparation's file is
  // shown while it is rewritten.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN)) {
    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN);
  }
  bool written = true;
  for (const InstructionEntry& entry : ReinstallInstructionEntries(inputs)) {
    written = ::WritePrivateProfileStringW(InstructionSection(), entry.key.c_str(),
                                           EncryptText(entry.value, password).c_str(), path.c_str()) != FALSE &&
              written;
  }
  ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());  // flush before hiding
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
  return written;
}

bool WriteReinstallMarker(const std::wstring& sysDrive) {
  fw::UniqueHandle marker(::CreateFileW((sysDrive + ReinstallMarkerPath()).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(marker);
}

}  // namespace brisane::reinstall
