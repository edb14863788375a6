/*
 * Works out which BitLocker volumes must have protection suspended before a restart into the
 * installer environment. It also builds the manage-bde command lines and the user and log texts,
 * and keeps a ledger of the suspensions made. SuspensionsForRestart feeds SuspensionQuestion and,
 * after consent, SuspensionLedger::SuspendAll. ResumeAll undoes what is recorded, last first, when
 * the restart does not follow; HandToRestart forgets the record once it does. A mutex guards the
 * ledger's list, and ResumeAll empties the list before running the tool, so the lock is never held
 * during a tool run.
 */
#include "reinstall/protection_suspension.h"

#include <cwctype>

#include "inventory/volume_encryption.h"
#include "text/stored_text.h"
#include "util/path_text.h"

namespace brisane::reinstall {
namespace {

using inventory::total_partition_info;
using inventory::VolumeEncryption;

// Compares only drive letters. Both texts need a colon at index 1 and case is ignored, so "d:"
// matches "D:\Downloads", but a text without a letter matches nothing.
bool SameLetter(const std::wstring& a, const std::wstring& b) {
  return a.size() >= 2 && b.size() >= 2 && a[1] == L':' && b[1] == L':' && std::towupper(a[0]) == std::towupper(b[0]);
}

// Null for a negative or out-of-range index, so callers treat an unknown system partition as
// absent.
const total_partition_info* SystemPartition(const std::vector<total_partition_info>& partitions, int sysPartIndex) {
  if (sysPartIndex < 0 || static_cast<std::size_t>(sysPartIndex) >= partitions.size()) return nullptr;
  return &partitions[static_cast<std::size_t>(sysPartIndex)];
}

}  // namespace

std::vector<Suspension> SuspensionsForRestart(const std::vector<total_partition_info>& partitions, int sysPartIndex,
                                              const std::wstring& downloadDir, bool imagesSystemPartition,
                                              bool replacesSystem) {
  std::vector<Suspension> needed;
  const total_partition_info* system = SystemPartition(partitions, sysPartIndex);
  // The system volume is listed only for an image backup, and only in the kProtected state.
  if (imagesSystemPartition && system && system->m_encryption == VolumeEncryption::kProtected) {
    needed.push_back({system->m_strDriveLetter, true});
  }
  // Only the first partition whose letter matches the download folder is examined. The loop breaks
  // there whether or not that volume is added, and BootManagerCanRead is told whether it is the
  // system partition.
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    const total_partition_info& p = partitions[i];
    if (!SameLetter(p.m_strDriveLetter, downloadDir)) continue;
    const bool isSystem = static_cast<int>(i) == sysPartIndex;
    if (!inventory::BootManagerCanRead(p, isSystem)) needed.push_back({p.m_strDriveLetter, false});
    break;
  }
  // Without a replaced system, the list ends here with at most two entries.
  if (!replacesSystem) return needed;
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    const total_partition_info& p = partitions[i];
    // Skips the system partition, any volume not in kProtected, volumes without a letter, and the
    // download volume already decided above.
    if (static_cast<int>(i) == sysPartIndex || p.m_encryption != VolumeEncryption::kProtected) continue;
    if (p.m_strDriveLetter.size() < 2 || p.m_strDriveLetter[1] != L':') continue;  // no letter: nothing to run on
    if (SameLetter(p.m_strDriveLetter, downloadDir)) continue;                     // already there
    // Marked forNewSystem, which changes how the question and the declined text word it. As a
    // non-system volume it never gets a restart count.
    needed.push_back({p.m_strDriveLetter, false, true});
  }
  return needed;
}

bool SystemDriveEncrypted(const std::vector<total_partition_info>& partitions, int sysPartIndex) {
  const total_partition_info* system = SystemPartition(partitions, sysPartIndex);
  // Null-checked: an unknown system partition reads as not encrypted.
  return system && inventory::IsEncrypted(system->m_encryption);
}

// Any name outside the four listed systems, an empty or unknown one included, counts as supporting
// a restart count.
bool SupportsRebootCount(const std::wstring& osShortName) {
  for (const wchar_t* older : {LW("WinXP"), LW("Win2003"), LW("Vista"), LW("Win7")}) {
    if (osShortName == older) return false;
  }
  return true;
}

std::wstring ManageBdePath(const std::wstring& systemToolDir) {
  return JoinPath(systemToolDir, LW("manage-bde.exe"));
}

// For example, {"C:", systemVolume} with rebootCount gives "-protectors -disable C: -RebootCount
// 1". A data volume "D:" gets "-protectors -disable D:" however rebootCount is set.
std::wstring SuspendArguments(const Suspension& suspension, bool rebootCount) {
  std::wstring arguments = std::wstring(LW("-protectors -disable ")) + suspension.letter;
  if (suspension.systemVolume && rebootCount) arguments += LW(" -RebootCount 1");
  return arguments;
}

std::wstring ResumeArguments(const std::wstring& letter) {
  return std::wstring(LW("-protectors -enable ")) + letter;
}

// Message boxes are as wide as their longest line: the texts break their lines themselves.
std::wstring SuspensionQuestion(const std::vector<Suspension>& suspensions, bool rebootCount) {
  std::wstring text;
  // One paragraph per suspension, chosen by systemVolume first, then forNewSystem, else the
  // download volume. The closing lines and the question are appended once, after all of them.
  for (const Suspension& s : suspensions) {
    if (s.systemVolume) {
      text += std::wstring(LW("系统盘 ")) + s.letter + LW(" 已启用 BitLocker 加密，重启后的安装环境\n") +
              LW("读不到加密的系统分区，无法备份。\n需要暂停 ") + s.letter + LW(" 的 BitLocker 保护：");
      text += rebootCount
                  ? LW("只暂停一次重启，\n之后 Windows 会自动重新开启保护。\n")
                  : LW("这个系统不能只暂停一次重启，\n保护会一直暂停，直到在“BitLocker 驱动器加密”中重新开启。\n");
    } else if (s.forNewSystem) {
      text += std::wstring(LW("数据盘 ")) + s.letter + LW(" 已启用 BitLocker 加密，现在由旧系统解锁；\n") +
              LW("旧系统被替换后，新系统没有它的密钥，要输入密码或恢复密钥才能打开。\n需要暂停 ") + s.letter +
              LW(" 的 BitLocker 保护：数据盘的保护会一直暂停，\n直到在“BitLocker 驱动器加密”中重新开启。\n");
    } else {
      text += std::wstring(LW("下载目录所在的 ")) + s.letter + LW(" 已启用 BitLocker 加密，\n") +
              LW("重启时启动管理器读不到它，安装环境无法启动。\n需要暂停 ") + s.letter +
              LW(" 的 BitLocker 保护：数据盘的保护会一直暂停，\n直到在“BitLocker 驱动器加密”中重新开启。\n");
    }
  }
  text += LW("暂停期间数据仍然是加密的，只是不再需要密钥就能读取。\n不继续时，程序暂停的保护会立即重新开启。\n") +
          std::wstring(LW("是否暂停保护并继续？"));
  return text;
}

// Named for the weightiest reason: the backup, then the restart itself, then the new system.
std::wstring SuspensionDeclinedText(const std::vector<Suspension>& suspensions) {
  const std::wstring unchanged = LW("\n没有做任何改动，电脑不会重启。");
  // Each kind scans the whole list, so a system volume later in the list still wins over an
  // earlier download volume.
  for (const Suspension& s : suspensions) {
    if (s.systemVolume)
      return std::wstring(LW("系统盘 ")) + s.letter + LW(" 已启用 BitLocker 加密，不暂停保护，\n") +
             LW("安装环境就读不到系统分区，无法备份。") + unchanged;
  }
  for (const Suspension& s : suspensions) {
    if (!s.forNewSystem)
      return std::wstring(LW("下载目录所在的 ")) + s.letter + LW(" 已启用 BitLocker 加密，不暂停保护，\n") +
             LW("重启后就无法启动安装环境。") + unchanged;
  }
  // Reached only when every entry is forNewSystem or the list is empty; with an empty list the
  // letter is empty.
  const std::wstring letter = suspensions.empty() ? std::wstring() : suspensions.front().letter;
  return std::wstring(LW("数据盘 ")) + letter + LW(" 已启用 BitLocker 加密，不暂停保护，\n") +
         LW("旧系统被替换后就要用密码或恢复密钥才能打开它。") + unchanged;
}

std::wstring SuspensionFailedText(const std::wstring& letter, int exitCode) {
  return std::wstring(LW("无法暂停 ")) + letter + LW(" 的 BitLocker 保护（错误代码：") + std::to_wstring(exitCode) +
         LW("），\n已恢复本次暂停的保护，电脑不会重启。");
}

std::wstring EncryptedSystemDriveReinstallNotice() {
  return LW(
      "注意：系统盘已启用 BitLocker 加密，重装会连同旧系统一起去掉这层加密。\n"
      "系统盘上的资料，除了“资料保留”保存的，都会丢失。");
}

std::wstring EncryptedSystemDriveRestoreNotice() {
  return LW("注意：系统盘现在是 BitLocker 加密的，还原后的系统不会加密，\n需要时请在还原后重新开启 BitLocker。");
}

std::wstring EncryptedSystemDriveStatusText() {
  return LW("系统盘已加密");
}

std::wstring SuspendedLogText(const Suspension& suspension, bool rebootCount) {
  return suspension.letter + (suspension.systemVolume && rebootCount
                                  ? LW(" protection suspended for one restart")
                                  : LW(" protection suspended until turned on again"));
}

std::wstring SuspensionRefusedLogText(const std::wstring& letter, int exitCode) {
  return letter + LW(" protection not suspended, exit ") + std::to_wstring(exitCode) +
         LW("; the suspensions of this run are taken back");
}

std::wstring ResumedLogText(const std::wstring& letter, int exitCode) {
  return letter + LW(" protection turned on again (no restart follows), exit ") + std::to_wstring(exitCode);
}

bool SuspensionLedger::SuspendAll(const Runner& run, const std::wstring& systemToolDir,
                                  const std::vector<Suspension>& suspensions, bool rebootCount,
                                  std::wstring* failedLetter, int* failedCode) {
  // Suspends in list order and records a letter only after the tool returned 0. At the first
  // nonzero exit code, ResumeAll takes back everything recorded, including suspensions from
  // earlier calls, before the refused letter and code are reported.
  for (const Suspension& s : suspensions) {
    const int code = run(ManageBdePath(systemToolDir), SuspendArguments(s, rebootCount));
    if (code != 0) {
      ResumeAll(run, systemToolDir);
      if (failedLetter) *failedLetter = s.letter;
      if (failedCode) *failedCode = code;
      return false;
    }
    // The lock covers only the push, never the tool run.
    std::lock_guard<std::mutex> hold(m_lock);
    m_suspended.push_back(s.letter);
  }
  return true;
}

void SuspensionLedger::ResumeAll(const Runner& run, const std::wstring& systemToolDir) {
  std::vector<std::wstring> letters;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // Swapping the list out under the lock empties the ledger before any tool runs, so a second
    // call finds nothing to resume.
    letters.swap(m_suspended);
  }
  // Reverse order resumes the last suspension first. The exit codes of the resume runs are
  // ignored.
  for (auto it = letters.rbegin(); it != letters.rend(); ++it) run(ManageBdePath(systemToolDir), ResumeArguments(*it));
}

// Only forgets the letters and leaves protection untouched, so a later ResumeAll does nothing.
void SuspensionLedger::HandToRestart() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_suspended.clear();
}

// Returns a copy taken under the lock.
std::vector<std::wstring> SuspensionLedger::Suspended() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_suspended;
}

}  // namespace brisane::reinstall
