// The disk panel's arguments and the texts it shows: the boot-sector tool's report in the
// user's words with a verdict first, and the partition table.
#include <gtest/gtest.h>

#include "core/disk_panel.h"
#include "core/mbr.h"

namespace brisane::disktools {
namespace {

// ParsePanelArgs fills a PanelRequest and returns false, with a non-empty error, when the mode is
// missing or given twice, the tool is missing, the disk is not a non-negative number, or a stray
// positional argument appears. Both '=' and ':' separate a value, and /BOOTTEST shows that option
// names match regardless of case.
TEST(DiskPanelArgs, ReadsWhatThePageGivesAndRefusesTheRest) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    PanelMode mode;
    std::uint32_t disk;
    bool force;
  };
  const Case cases[] = {
      {{"/tool=C:\\Brisane tools\\bootice.exe", "/disk=2", "/icon=C:\\Brisane tools\\bootice.exe", "/partitions"},
       true,
       PanelMode::kPartitions,
       2,
       false},
      {{"/BOOTTEST", "/disk:0", "/tool=bootice.exe", "/force"}, true, PanelMode::kBootTest, 0, true},
      {{"/tool=bootice.exe", "/disk=2"}, false},                              // no mode
      {{"/tool=bootice.exe", "/disk=2", "/partitions", "/boottest"}, false},  // two modes
      {{"/disk=2", "/boottest"}, false},                                      // no tool
      {{"/tool=bootice.exe", "/disk=-1", "/boottest"}, false},                // not a disk number
      {{"/tool=bootice.exe", "/disk=2", "/boottest", "E:\\"}, false},         // stray argument
  };
  for (const Case& c : cases) {
    PanelRequest request;
    std::string error;
    const bool ok = ParsePanelArgs(c.args, request, error);
    // The first argument and the error text identify which case failed.
    EXPECT_EQ(ok, c.ok) << c.args.front() << " " << error;
    if (!ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(request.mode, c.mode);
    EXPECT_EQ(request.disk, c.disk);
    EXPECT_EQ(request.force, c.force);
  }
  // This parse checks that paths containing spaces and backslashes come through whole. The request
  // is then turned into the command lines handed to the tool.
  PanelRequest request;
  std::string error;
  ASSERT_TRUE(
      ParsePanelArgs({"/tool=C:\\a b\\bootice.exe", "/disk=2", "/icon=C:\\x.exe", "/partitions"}, request, error));
  EXPECT_EQ(request.tool, "C:\\a b\\bootice.exe");
  EXPECT_EQ(request.iconSource, "C:\\x.exe");
  // The tool's own refusal of a fixed disk stays in force unless the panel was forced.
  EXPECT_EQ(ActivateArguments(request, 1), "/device=2:1 /partitions /activate /quiet");
  EXPECT_EQ(CheckArguments(request), "/device=2 /check");
  // Force is set only after the first two calls, so the activate command above carries no /force
  // while the boot-code command does.
  request.force = true;
  EXPECT_EQ(BootCodeArguments(request), "/device=2 /mbr /install /quiet /force");
}

// FormatBootReport turns the tool's exit code and English output into Chinese text that begins
// with a 结论 verdict line. The cases expect canStart to be true for exit 0 with the tool's 'the
// disk can start' line, and false for the same exit code with empty output.
TEST(DiskPanelBootReport, VerdictFirstThenTheReportInTheUsersWords) {
  const std::string good =
      "partition 1: start 2048, 129024 sectors (63 MB), type 0x0C, active\n"
      "partition 1: FAT32, label \"BRSPE\", 60 MB free\n"
      "the disk can start\n";
  const std::string bad =
      "partition 1: start 2048, 129024 sectors (63 MB), type 0x0C\n"
      "partition 1: FAT32, label \"DATA\", 60 MB free\n"
      "problem: no partition is active\n"
      "problem: no partition holds \\EFI\\BOOT\\BOOTX64.EFI\n"
      "the disk cannot start as it is\n";
  struct Case {
    int exitCode;
    std::string output;
    bool canStart;
    std::vector<std::string> shown;
  };
  // Problem lines are translated and may gain a reason, such as the UEFI note. An unrecognised
  // line, such as the missing disk 7, is kept verbatim after a verdict that quotes the exit code,
  // and exit code 2 gets its own verdict of refusal.
  const Case cases[] = {
      {0,
       good,
       true,
       {"结论：这个U盘可以启动", "分区 1：起始扇区 2048，129024 扇区（63 MB），类型 0x0C，活动分区",
        "分区 1：FAT32，卷标 \"BRSPE\"，60 MB 可用", "这个磁盘可以启动"}},
      {3,
       bad,
       false,
       {"结论：这个U盘目前无法启动", "问题：没有活动分区",
        "问题：没有分区含有 \\EFI\\BOOT\\BOOTX64.EFI（UEFI 无法启动）"}},
      {3,
       "bootice: there is no disk 7\n",
       false,
       {"结论：无法检测这个磁盘（退出码 3）", "bootice: there is no disk 7"}},
      {2, "bootice: disk 0 holds the running system\n", false, {"结论：不允许检测这个磁盘"}},
      // A zero exit without the tool's verdict is no proof that the disk starts.
      {0, "", false, {"结论：无法检测这个磁盘（退出码 0）"}},
  };
  for (const Case& c : cases) {
    const BootReport report = FormatBootReport(c.exitCode, c.output);
    EXPECT_EQ(report.canStart, c.canStart) << c.output;
    // An rfind at position 0 tests that the text starts with the verdict prefix.
    EXPECT_EQ(report.text.rfind("结论：", 0), 0u) << report.text;
    for (const std::string& part : c.shown)
      EXPECT_NE(report.text.find(part), std::string::npos) << part << "\n" << report.text;
    // No untranslated 'problem:' line may reach the user.
    EXPECT_EQ(report.text.find("problem:"), std::string::npos) << report.text;
  }
}

// Rows follow entry order, not disk order. Entry 0 was placed at the end of the 64 MB disk, at
// 131072 − 81920 = 49152. Entry 1 fills the gap from 2048, which is 47104 sectors; that is shown
// as 23 MB because 47104 / 2048 = 23. An empty Mbr still prints the disk size, followed by the
// no-partition line.
TEST(DiskPanelPartitions, ListsEachPartitionWithItsSizeAndTheActiveOne) {
  Mbr mbr;
  std::string error;
  const std::uint64_t sectors = 64 * 2048;
  ASSERT_EQ(AddPrimary(mbr, sectors, 40, true, kTypeFat32Lba, error), 0);
  ASSERT_EQ(AddPrimary(mbr, sectors, 0, false, kTypeFat32Lba, error), 1);
  ASSERT_TRUE(SetActive(mbr, 0));
  EXPECT_EQ(FormatPartitionTable(2, sectors, mbr),
            "磁盘 2：64 MB\n"
            "分区 1：起始扇区 49152，81920 扇区（40 MB），类型 0x0C，活动分区\n"
            "分区 2：起始扇区 2048，47104 扇区（23 MB），类型 0x0C\n");
  EXPECT_EQ(FormatPartitionTable(0, sectors, Mbr{}), "磁盘 0：64 MB\n这个磁盘没有分区表或没有分区。\n");
}

}  // namespace
}  // namespace brisane::disktools
