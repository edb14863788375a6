// The reinstall instruction file's entries: order, conditions and values per tab and option.
#include "reinstall/reinstall_instructions.h"

#include <gtest/gtest.h>

namespace brisane::reinstall {
namespace {

std::wstring Listing(const std::vector<InstructionEntry>& entries) {
  std::wstring text;
  for (const InstructionEntry& e : entries) text += e.key + L"=" + e.value + L";";
  return text;
}

TEST(ReinstallInstructionEntries, TabsAndOptions) {
  struct Case {
    const char* name;
    int tab;
    std::array<int, 6> flags;
    const wchar_t* expected;
  };
  const Case kCases[] = {
      {"tab 1, all options", 1, {1, 1, 1, 1, 1, 1},
       L"Task=Reinstall;OptionA=Yes;OptionB=Yes;ImageKind=Standard;AutoInstall=Yes;"
       L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
      {"tab 3, options A and B off; option C never on tabs 1-3", 3, {0, 1, 0, 1, 1, 2},
       L"Task=Reinstall;OptionA=No;OptionB=No;ImageKind=Standard;AutoInstall=Yes;"
       L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
      {"tab 4, box 521 and radio 523 ticked", 4, {1, 1, 1, 1, 1, 1},
       L"Task=Reinstall;OptionA=Yes;OptionB=Yes;OptionC=Yes;OptionCChoice=1;"
       L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
      {"tab 4, radio 523 cleared", 4, {1, 1, 1, 1, 1, 2},
       L"Task=Reinstall;OptionA=Yes;OptionB=Yes;OptionC=Yes;OptionCChoice=2;"
       L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
      {"tab 4, box 521 cleared", 4, {1, 1, 1, 0, 1, 2},
       L"Task=Reinstall;OptionA=Yes;OptionB=Yes;OptionCOff=Yes;"
       L"ImageFile=win10.gho;Source=BrisaneOneKey;ImageOption=3;"},
  };
  for (const Case& c : kCases) {
    InstructionInputs in;
    in.osSelectOption = c.tab;
    in.flags = c.flags;
    in.imageFileName = L"win10.gho";
    in.imageOption = 3;
    EXPECT_EQ(Listing(ReinstallInstructionEntries(in)), c.expected) << c.name;
  }
}

TEST(ReinstallInstructionEntries, FlagsTwoAndFiveAreNotWritten) {
  InstructionInputs a, b;
  a.flags = {1, 0, 1, 1, 0, 1};
  b.flags = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(Listing(ReinstallInstructionEntries(a)), Listing(ReinstallInstructionEntries(b)));
}

}  // namespace
}  // namespace brisane::reinstall
