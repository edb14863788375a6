// The reinstall instruction entries for each tab and option: one table for the test of the
// entries and the test of the file written from them.
#pragma once

#include <array>

#include "reinstall/reinstall_instructions.h"

namespace brisane::reinstall::test {

struct InstructionCase {
  const char* name;
  int tab;
  std::array<int, 6> flags;
  const wchar_t* expected;  // "key=value;" in the order written
};

// Every case chose this image (its file name and option).
inline InstructionInputs InputsOf(const InstructionCase& c) {
  InstructionInputs in;
  in.osSelectOption = c.tab;
  in.flags = c.flags;
  in.imageFileName = L"win10.gho";
  in.imageOption = 3;
  return in;
}

inline constexpr InstructionCase kInstructionCases[] = {
    {"tab 1, all options",
     1,
     {1, 1, 1, 1, 1, 1},
     L"Task=Reinstall;OptionA=Yes;OptionB=Yes;ImageKind=Standard;AutoInstall=Yes;"
     L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
    {"tab 2, option B off",
     2,
     {1, 1, 0, 1, 1, 1},
     L"Task=Reinstall;OptionA=Yes;OptionB=No;ImageKind=Standard;AutoInstall=Yes;"
     L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
    {"tab 3, options A and B off; option C never on tabs 1-3",
     3,
     {0, 1, 0, 1, 1, 2},
     L"Task=Reinstall;OptionA=No;OptionB=No;ImageKind=Standard;AutoInstall=Yes;"
     L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
    {"tab 4, box 521 and radio 523 ticked",
     4,
     {1, 1, 1, 1, 1, 1},
     L"Task=Reinstall;OptionA=Yes;OptionB=Yes;OptionC=Yes;OptionCChoice=1;"
     L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
    {"tab 4, radio 523 cleared",
     4,
     {1, 1, 1, 1, 1, 2},
     L"Task=Reinstall;OptionA=Yes;OptionB=Yes;OptionC=Yes;OptionCChoice=2;"
     L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
    {"tab 4, option A off, radio 523 cleared",
     4,
     {0, 1, 1, 1, 1, 2},
     L"Task=Reinstall;OptionA=No;OptionB=Yes;OptionC=Yes;OptionCChoice=2;"
     L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
    {"tab 4, box 521 cleared",
     4,
     {1, 1, 1, 0, 1, 2},
     L"Task=Reinstall;OptionA=Yes;OptionB=Yes;OptionCOff=Yes;"
     L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
};

}  // namespace brisane::reinstall::test
