// Writing the reinstall instruction file (Windows): entries of ReinstallInstructionEntries,
// every value protected with the INI password, the file hidden afterwards.
#pragma once

#include <string>

#include "reinstall/reinstall_instructions.h"

namespace brisane::reinstall {

// `path`: <download folder>\<instruction file name>. Written whole: a new file with this
// preparation's entries replaces an earlier one. False when it could not be written (a
// read-only file or a folder in its place, a full disk); `failure` then names the file.
bool WriteReinstallInstructions(const std::wstring& path, const InstructionInputs& inputs, const std::wstring& password,
                                std::wstring* failure = nullptr);

// The marker file on the system drive ("C:"), created empty (or truncated). False when it
// could not be created; `failure` then names the file.
bool WriteReinstallMarker(const std::wstring& sysDrive, std::wstring* failure = nullptr);

// Removes the marker and (when `instructionPath` is not empty) the instruction file this
// preparation wrote, because a later step failed.
void RemoveReinstallFiles(const std::wstring& instructionPath, const std::wstring& sysDrive);

}  // namespace brisane::reinstall
