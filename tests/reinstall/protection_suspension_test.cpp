/*
 * Checks the pure rules that choose which BitLocker volumes must be suspended before a restart,
 * along with the manage-bde command lines, the user's texts and the log lines built from those
 * choices. Each Suspension is read as letter, system volume, and data volume suspended for good.
 * The ledger runs the tool through an injected runner and records each suspension that succeeds.
 * Those suspensions can then be taken back in reverse order when a later step fails, or left in
 * place once handed to the restart.
 */
#include "reinstall/protection_suspension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisane::reinstall {
namespace {

using inventory::total_partition_info;
using inventory::VolumeEncryption;

// Builds a partition record with only a drive letter and an encryption state set. Every other
// field keeps its default value.
total_partition_info Volume(const wchar_t* letter, VolumeEncryption encryption = VolumeEncryption::kNone) {
  total_partition_info p;
  p.m_strDriveLetter = letter;
  p.m_encryption = encryption;
  return p;
}

// kOn is protection active and kOff is encrypted but suspended. Volumes built without either are
// unencrypted.
constexpr auto kOn = VolumeEncryption::kProtected;
constexpr auto kOff = VolumeEncryption::kSuspended;

// The cases show the rules. A protected download volume is suspended as a non-system volume,
// matching its letter in any case. The system volume is added first, marked as system, only when
// the run images the system partition. A volume that is both is listed once. Suspended,
// unencrypted and unrelated volumes add nothing.
TEST(ProtectionSuspension, WhichVolumesARestartNeedsSuspended) {
  struct Case {
    const char* name;
    std::vector<total_partition_info> parts;  // the system partition is the first
    std::wstring downloadDir;
    bool imagesSystemPartition;
    std::vector<Suspension> expected;
  };
  const Case cases[] = {
      {"nothing encrypted", {Volume(L"C:"), Volume(L"D:")}, L"D:\\Down", true, {}},
      {"reinstall: a protected download volume",
       {Volume(L"C:", kOn), Volume(L"D:", kOn)},
       L"D:\\Down",
       false,
       {{L"D:", false}}},
      {"the download volume's letter in another case",
       {Volume(L"C:"), Volume(L"D:", kOn)},
       L"d:\\Down",
       false,
       {{L"D:", false}}},
      {"reinstall: the system volume is unlocked by the boot manager",
       {Volume(L"C:", kOn), Volume(L"D:")},
       L"D:\\Down",
       false,
       {}},
      {"downloads on the protected system drive", {Volume(L"C:", kOn)}, L"C:\\Down", false, {}},
      {"backup: the protected system volume, then the download volume",
       {Volume(L"C:", kOn), Volume(L"D:", kOn)},
       L"D:\\Down",
       true,
       {{L"C:", true}, {L"D:", false}}},
      {"backup with downloads on the system drive: once", {Volume(L"C:", kOn)}, L"C:\\Down", true, {{L"C:", true}}},
      {"suspended volumes need nothing", {Volume(L"C:", kOff), Volume(L"D:", kOff)}, L"D:\\Down", true, {}},
      {"a protected volume elsewhere does not matter",
       {Volume(L"C:"), Volume(L"D:"), Volume(L"E:", kOn)},
       L"D:\\Down",
       true,
       {}},
  };
  for (const Case& c : cases) {
    // Index 0 marks the first partition as the system partition in each case.
    EXPECT_EQ(SuspensionsForRestart(c.parts, 0, c.downloadDir, c.imagesSystemPartition), c.expected) << c.name;
  }
  // An unknown system partition: only the download volume is known.
  EXPECT_EQ(SuspensionsForRestart({Volume(L"C:", kOn), Volume(L"D:", kOn)}, -1, L"D:\\Down", true),
            (std::vector<Suspension>{{L"D:", false}}));
  // A suspended volume still counts as encrypted. Only the volume at the given index is looked at,
  // and an index past the end gives false.
  EXPECT_TRUE(SystemDriveEncrypted({Volume(L"C:", kOff)}, 0));
  EXPECT_FALSE(SystemDriveEncrypted({Volume(L"C:"), Volume(L"D:", kOn)}, 0));
  EXPECT_FALSE(SystemDriveEncrypted({Volume(L"C:", kOn)}, 3));
}

// A reinstall or a restore replaces the system that unlocks the other data volumes by
// itself: each with protection on is suspended too, after the download volume.
TEST(ProtectionSuspension, ReplacingTheSystemKeepsTheOtherProtectedDataVolumesReadable) {
  // A protected volume with no letter cannot be named on a command line, and the expected lists
  // leave it out.
  total_partition_info noLetter = Volume(L"", kOn);
  const std::vector<total_partition_info> parts = {Volume(L"C:", kOn),  Volume(L"D:", kOn), Volume(L"E:", kOn),
                                                   Volume(L"F:", kOff), Volume(L"G:"),      noLetter};
  // The fifth argument marks a run that replaces the system. Each other protected data volume (E:)
  // follows the download volume with its third field true. F: is already suspended and G: is
  // unencrypted, so neither is added.
  EXPECT_EQ(SuspensionsForRestart(parts, 0, L"D:\\Down", false, true),
            (std::vector<Suspension>{{L"D:", false, false}, {L"E:", false, true}}));
  // With downloads on the system drive, D: is no longer the download volume, so it too is
  // suspended for good.
  EXPECT_EQ(SuspensionsForRestart(parts, 0, L"C:\\Down", false, true),
            (std::vector<Suspension>{{L"D:", false, true}, {L"E:", false, true}}))
      << "downloads on the system drive: the data volumes still";
  EXPECT_EQ(SuspensionsForRestart(parts, 0, L"D:\\Down", false, false), (std::vector<Suspension>{{L"D:", false}}))
      << "a restart that keeps the system needs only the download volume";
  EXPECT_EQ(SuspensionsForRestart({Volume(L"C:", kOn)}, 0, L"C:\\Down", false, true), std::vector<Suspension>{})
      << "the system volume goes with the old system";
  // Suspended for good (a data volume has no restart count), and said so.
  EXPECT_EQ(SuspendArguments({L"E:", false, true}, true), L"-protectors -disable E:");
  // The question names the download volume and each data volume, and mentions the recovery key.
  const std::wstring asked = SuspensionQuestion({{L"D:", false}, {L"E:", false, true}}, true);
  EXPECT_NE(asked.find(L"下载目录所在的 D:"), std::wstring::npos);
  EXPECT_NE(asked.find(L"数据盘 E: 已启用 BitLocker 加密"), std::wstring::npos);
  EXPECT_NE(asked.find(L"恢复密钥"), std::wstring::npos);
  EXPECT_NE(SuspensionDeclinedText({{L"D:", false}, {L"E:", false, true}}).find(L"下载目录所在的 D:"),
            std::wstring::npos)
      << "the restart itself is the weightier reason";
  // With no download volume in the list, the declined text still names the data volume and says
  // there is no restart.
  const std::wstring declined = SuspensionDeclinedText({{L"E:", false, true}});
  EXPECT_NE(declined.find(L"数据盘 E:"), std::wstring::npos);
  EXPECT_NE(declined.find(L"电脑不会重启"), std::wstring::npos);
}

TEST(ProtectionSuspension, CommandLinesCountRestartsOnlyWhereThePlatformDoes) {
  EXPECT_EQ(ManageBdePath(L"C:\\Windows\\System32"), L"C:\\Windows\\System32\\manage-bde.exe");
  // The count of 1 is added only when the volume is the system volume and the platform supports a
  // count. The other two calls below drop one of these conditions each.
  EXPECT_EQ(SuspendArguments({L"C:", true}, true), L"-protectors -disable C: -RebootCount 1");
  EXPECT_EQ(SuspendArguments({L"C:", true}, false), L"-protectors -disable C:") << "Windows 7 has no count";
  EXPECT_EQ(SuspendArguments({L"D:", false}, true), L"-protectors -disable D:") << "a count is for system volumes";
  EXPECT_EQ(ResumeArguments(L"D:"), L"-protectors -enable D:");
  // Any name outside the four older systems, the unknown "WinOther" included, is taken to support
  // a count.
  for (const wchar_t* old : {L"Win7", L"Vista", L"WinXP", L"Win2003"}) EXPECT_FALSE(SupportsRebootCount(old));
  for (const wchar_t* newer : {L"Win8", L"Win8.1", L"Win10", L"WinOther"}) EXPECT_TRUE(SupportsRebootCount(newer));
}

TEST(ProtectionSuspension, TheQuestionSaysWhichVolumeAndForHowLong) {
  // The text changes with the second argument: an automatic return of protection is promised only
  // with a count on a system volume.
  const std::wstring once = SuspensionQuestion({{L"C:", true}}, true);
  EXPECT_NE(once.find(L"C:"), std::wstring::npos);
  EXPECT_NE(once.find(L"Windows 会自动重新开启保护"), std::wstring::npos);
  const std::wstring win7 = SuspensionQuestion({{L"C:", true}}, false);
  EXPECT_EQ(win7.find(L"自动重新开启"), std::wstring::npos);
  EXPECT_NE(win7.find(L"直到在“BitLocker 驱动器加密”中重新开启"), std::wstring::npos);
  const std::wstring data = SuspensionQuestion({{L"D:", false}}, true);
  EXPECT_NE(data.find(L"下载目录所在的 D:"), std::wstring::npos);
  EXPECT_EQ(data.find(L"自动重新开启"), std::wstring::npos) << "a data volume's suspension has no end by itself";
  EXPECT_NE(SuspensionDeclinedText({{L"C:", true}, {L"D:", false}}).find(L"无法备份"), std::wstring::npos);
  EXPECT_NE(SuspensionDeclinedText({{L"D:", false}}).find(L"D:"), std::wstring::npos);
}

TEST(ProtectionSuspension, ActionLogLinesSayWhatEachRunMeant) {
  // "one restart" appears only when a count was given. Every other suspension reads as lasting
  // until protection is turned on again.
  EXPECT_EQ(SuspendedLogText({L"C:", true}, true), L"C: protection suspended for one restart");
  EXPECT_EQ(SuspendedLogText({L"C:", true}, false), L"C: protection suspended until turned on again");
  EXPECT_EQ(SuspendedLogText({L"D:", false}, true), L"D: protection suspended until turned on again");
  EXPECT_EQ(SuspensionRefusedLogText(L"D:", 5),
            L"D: protection not suspended, exit 5; the suspensions of this run are taken back");
  EXPECT_EQ(ResumedLogText(L"C:", 0), L"C: protection turned on again (no restart follows), exit 0");
}

// Records each run as program, space, arguments. Exit code 5 is returned only when the arguments
// equal refuse exactly, and 0 otherwise.
struct Recorder {
  std::vector<std::wstring> runs;
  std::wstring refuse;  // arguments answered with exit code 5
  SuspensionLedger::Runner Runner() {
    // The lambda captures this, so the Recorder must outlive every runner handed to a ledger.
    return [this](const std::wstring& program, const std::wstring& arguments) {
      runs.push_back(program + L" " + arguments);
      return arguments == refuse ? 5 : 0;
    };
  }
};

// The tool path is built from the folder given to the ledger plus manage-bde.exe, and the trailing
// space matches how Recorder joins program and arguments.
TEST(ProtectionSuspension, TheLedgerTakesBackEverySuspensionItMade) {
  const std::wstring tool = L"C:\\Windows\\System32\\manage-bde.exe ";
  {
    Recorder r;
    SuspensionLedger ledger;
    ASSERT_TRUE(ledger.SuspendAll(r.Runner(), L"C:\\Windows\\System32", {{L"C:", true}, {L"D:", false}}, true));
    EXPECT_EQ(ledger.Suspended(), (std::vector<std::wstring>{L"C:", L"D:"}));
    // Volumes are resumed in the reverse of the order they were suspended in, D: then C:. The
    // second call finds the ledger empty and runs nothing.
    ledger.ResumeAll(r.Runner(), L"C:\\Windows\\System32");
    ledger.ResumeAll(r.Runner(), L"C:\\Windows\\System32");  // nothing twice
    EXPECT_EQ(r.runs, (std::vector<std::wstring>{tool + L"-protectors -disable C: -RebootCount 1",
                                                 tool + L"-protectors -disable D:", tool + L"-protectors -enable D:",
                                                 tool + L"-protectors -enable C:"}));
  }
  {
    // The second is refused: the first is taken back, and the refusal is named.
    Recorder r;
    // Only D:'s disable command is refused. With false for the count, C:'s command has no
    // -RebootCount and so is not refused.
    r.refuse = L"-protectors -disable D:";
    SuspensionLedger ledger;
    std::wstring letter;
    int code = 0;
    // On refusal the letter and exit code are written through these out-parameters.
    EXPECT_FALSE(ledger.SuspendAll(r.Runner(), L"C:\\Windows\\System32", {{L"C:", true}, {L"D:", false}}, false,
                                   &letter, &code));
    EXPECT_EQ(letter, L"D:");
    EXPECT_EQ(code, 5);
    // The rollback re-enables C: and empties the ledger. D: was never suspended, so it is not
    // enabled.
    EXPECT_TRUE(ledger.Suspended().empty());
    EXPECT_EQ(r.runs, (std::vector<std::wstring>{tool + L"-protectors -disable C:", tool + L"-protectors -disable D:",
                                                 tool + L"-protectors -enable C:"}));
    // The failure text carries the exit code that was passed in.
    EXPECT_NE(SuspensionFailedText(letter, code).find(L"错误代码：5"), std::wstring::npos);
  }
  {
    // Handed to the restart: nothing is taken back afterwards.
    Recorder r;
    SuspensionLedger ledger;
    ASSERT_TRUE(ledger.SuspendAll(r.Runner(), L"C:\\Windows\\System32", {{L"D:", false}}, true));
    // After the hand-over the ledger holds nothing, so the ResumeAll that follows runs no command.
    ledger.HandToRestart();
    ledger.ResumeAll(r.Runner(), L"C:\\Windows\\System32");
    EXPECT_EQ(r.runs, std::vector<std::wstring>{tool + L"-protectors -disable D:"});
  }
}

}  // namespace
}  // namespace brisane::reinstall
