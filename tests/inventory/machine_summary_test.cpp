/*
 * Checks the machine summary texts that are built from WMI answers. TableWmi is a fake query that
 * answers from a map keyed by query tail and property, and logs each request as "tail.property".
 * Each test fills the table, calls one builder and compares its output. A missing key makes the
 * query fail, and the builders are expected to leave their output untouched then, as the
 * silent-table, no-boot-partition and graphics cases show.
 */
#include <gtest/gtest.h>
#include <optional>

#include <map>
#include <utility>

#include "inventory/machine_summary.h"

using namespace brisane::inventory;

namespace {

// Answers queries from a table and records them in order.
class TableWmi : public WmiQuery {
 public:
  // Keyed by the query tail (a class name, possibly with a WHERE clause) and the property name;
  // the tail must match exactly.
  std::map<std::pair<std::wstring, std::wstring>, std::wstring> answers;
  std::vector<std::wstring> asked;
  bool QueryProperty(const std::wstring& tail, const std::wstring& property, std::wstring& text) override {
    asked.push_back(tail + L"." + property);
    auto it = answers.find({tail, property});
    if (it == answers.end()) return false;
    text = it->second;
    return true;
  }
};

// The exact tail the partition-form builder has to ask for; answers stored under any other tail
// are never seen.
const std::wstring kBoot = L"Win32_DiskPartition WHERE BootPartition=TRUE";

}  // namespace

TEST(MachineSummary, SystemLineJoinsCaptionVersionAndBitness) {
  TableWmi wmi;
  wmi.answers[{L"Win32_OperatingSystem", L"Caption"}] = L"Microsoft Windows 7 旗舰版 ";
  wmi.answers[{L"Win32_OperatingSystem", L"Version"}] = L"6.1.7601";
  std::wstring text = L"placeholder";
  BuildSystemText(wmi, true, text);
  // The caption's trailing space does not double the separator before the version, and the bool
  // chooses the "64位" or "32位" suffix.
  EXPECT_EQ(text, L"Microsoft Windows 7 旗舰版 6.1.7601 64位");
  BuildSystemText(wmi, false, text);
  EXPECT_EQ(text, L"Microsoft Windows 7 旗舰版 6.1.7601 32位");

  TableWmi silent;
  text = L"placeholder";
  BuildSystemText(silent, true, text);
  // With no answers at all, the text keeps its earlier value.
  EXPECT_EQ(text, L"placeholder");
}

TEST(MachineSummary, PartitionFormFromTheBootPartition) {
  struct Case {
    const char* name;
    std::optional<std::wstring> type;
    std::optional<std::wstring> description;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"UEFI machine", L"GPT: System", L"GPT: System", L"UEFI"},
      {"BIOS machine", L"Installable File System", L"Installable File System", L"Legacy"},
      {"description disagrees: the type is shown", L"GPT: System", L"Something else", L"GPT: System"},
      {"no description: the type is shown", L"Installable File System", std::nullopt, L"Installable File System"},
      {"FAT32 active partition", L"Win95 w/Extended Int 13", std::nullopt, L"Legacy"},
      {"GPT data partition", L"GPT: Basic Data", std::nullopt, L"UEFI"},
      {"unknown MBR type", L"Unknown", std::nullopt, L"未知"},
      {"code in another case", L"gpt: system", std::nullopt, L"未知"},
      {"no boot partition", std::nullopt, std::nullopt, L"placeholder"},
  };
  // Each case gets a fresh table so answers never carry over. A missing optional leaves that
  // property unanswered, and `name` labels a failing case.
  for (const Case& c : cases) {
    TableWmi wmi;
    if (c.type) wmi.answers[{kBoot, L"Type"}] = *c.type;
    if (c.description) wmi.answers[{kBoot, L"Description"}] = *c.description;
    std::wstring text = L"placeholder";
    BuildPartitionFormText(wmi, text);
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

TEST(MachineSummary, CodeTableCoversBothFirmwareKinds) {
  EXPECT_EQ(PartitionFormOfCode(L"GPT: System"), L"UEFI");
  EXPECT_EQ(PartitionFormOfCode(L"NTFS"), L"Legacy");
  EXPECT_EQ(PartitionFormOfCode(L"Extended w/Extended Int 13"), L"Legacy");
  EXPECT_EQ(PartitionFormOfCode(L"GPT: Logical Disk Manager Data"), L"UEFI");
  EXPECT_EQ(PartitionFormOfCode(L""), L"未知");
  // Codes must match exactly: an empty code, a trailing space ("NTFS ") or, as the lower-case case
  // above shows, different letter case all give "未知".
  EXPECT_EQ(PartitionFormOfCode(L"NTFS "), L"未知");
}

TEST(MachineSummary, HardwareLines) {
  TableWmi wmi;
  wmi.answers[{L"Win32_BaseBoard", L"Product"}] = L"PRIME B450M-A";
  wmi.answers[{L"Win32_Processor", L"Name"}] = L"  Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz ";
  std::wstring board = L"-", cpu = L"-", gpu = L"-";
  QueryMotherboardText(wmi, board);
  QueryProcessorText(wmi, cpu);
  QueryGraphicsText(wmi, gpu);
  EXPECT_EQ(board, L"PRIME B450M-A");
  // The processor name comes back with its leading and trailing spaces trimmed. Graphics has no
  // answer in the table, so its text keeps "-".
  EXPECT_EQ(cpu, L"Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz");
  EXPECT_EQ(gpu, L"-");
}
