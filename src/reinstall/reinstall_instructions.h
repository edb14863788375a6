// The instruction file the reinstall leaves for the installer environment, and the marker
// file beside the system: which entries are written, in which order, with which values.
// Portable; the reboot worker protects each value and writes the file.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace brisane::reinstall {

struct InstructionInputs {
  int osSelectOption = 1;      // m_nOsSelectOption: tab 1 to 4 the image was chosen on
  std::array<int, 6> flags{};  // m_reinstallOptions flags 1..6 at [0]..[5]
  std::wstring imageFileName;  // fileName of the chosen image
  int imageOption = 1;         // intOption1 of the chosen image
};

struct InstructionEntry {
  std::wstring key;
  std::wstring value;  // before protection
};

// Entries 1 to 11 in the order written, the conditional ones only when their condition holds.
std::vector<InstructionEntry> ReinstallInstructionEntries(const InstructionInputs& inputs);

const wchar_t* InstructionSection();  // written in plain text
// Between the download folder and the instruction file's name.
const wchar_t* InstructionSeparator();
// The marker file, after the system drive ("\brisane_reinstall.tag").
const wchar_t* ReinstallMarkerPath();

}  // namespace brisane::reinstall
