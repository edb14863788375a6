// Writing the reinstall instruction file (Windows): entries of ReinstallInstructionEntries,
// every value protected with the INI password, the file hidden afterwards.
#pragma once

#include <string>

#include "reinstall/reinstall_instructions.h"

namespace brisane::reinstall {

// `path`: <download folder>\<instruction file name>. An earlier (hidden) file is rewritten
// entry by entry. False when an entry could not be written.
bool WriteReinstallInstructions(const std::wstring& path, const InstructionInputs& inputs,
                                const std::wstring& password);

// The marker file on the system drive ("C:"), created empty (or truncated).
bool WriteReinstallMarker(const std::wstring& sysDrive);

}  // namespace brisane::reinstall
