// The reinstall instruction file's entries: order, conditions and values per tab and option.
#include "reinstall/reinstall_instructions.h"

#include <gtest/gtest.h>

#include "instruction_cases.h"

namespace brisane::reinstall {
namespace {

std::wstring Listing(const std::vector<InstructionEntry>& entries) {
  std::wstring text;
  for (const InstructionEntry& e : entries) text += e.key + L"=" + e.value + L";";
  return text;
}

TEST(ReinstallInstructionEntries, TabsAndOptions) {
  for (const test::InstructionCase& c : test::kInstructionCases)
    EXPECT_EQ(Listing(ReinstallInstructionEntries(test::InputsOf(c))), c.expected) << c.name;
}

TEST(ReinstallInstructionEntries, FlagsTwoAndFiveAreNotWritten) {
  InstructionInputs a, b;
  a.flags = {1, 0, 1, 1, 0, 1};
  b.flags = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(Listing(ReinstallInstructionEntries(a)), Listing(ReinstallInstructionEntries(b)));
}

}  // namespace
}  // namespace brisane::reinstall
