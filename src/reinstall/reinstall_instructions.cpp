#include "reinstall/reinstall_instructions.h"

#include <cwchar>

#include "text/stored_text.h"

namespace brisane::reinstall {

namespace {

std::wstring Number(const wchar_t* format, int value) {
  wchar_t text[32];
  std::swprintf(text, 32, format, value);
  return text;
}

}  // namespace

std::vector<InstructionEntry> ReinstallInstructionEntries(const InstructionInputs& in) {
  const wchar_t* yes = LW("Yes");
  const wchar_t* no = LW("No");
  std::vector<InstructionEntry> entries;
  entries.push_back({LW("Task"), LW("Reinstall")});
  entries.push_back({LW("OptionA"), in.flags[0] ? yes : no});
  entries.push_back({LW("OptionB"), in.flags[2] ? yes : no});
  if (in.osSelectOption != 4) {
    entries.push_back({LW("ImageKind"), LW("Standard")});
    entries.push_back({LW("AutoInstall"), yes});
  } else if (in.flags[3]) {
    entries.push_back({LW("OptionC"), yes});
    entries.push_back({LW("OptionCChoice"), Number(LW("%d"), in.flags[5])});
  } else {
    entries.push_back({LW("OptionCOff"), yes});
  }
  entries.push_back({LW("ImageFile"), in.imageFileName});
  entries.push_back({LW("Source"), LW("BrisaneOneKey")});
  entries.push_back({LW("ImageOption"), Number(LW("%d"), in.imageOption)});
  return entries;
}

const wchar_t* InstructionSection() {
  return LW("BrisaneTask");
}

const wchar_t* InstructionSeparator() {
  return LW("\\");
}

const wchar_t* ReinstallMarkerPath() {
  return LW("\\brisane_reinstall.tag");
}

}  // namespace brisane::reinstall
