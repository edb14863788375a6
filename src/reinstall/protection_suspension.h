// BitLocker protection around a restart into the installer environment. The boot manager
// unlocks the system volume by itself, no other; the environment cannot read a locked
// system partition. So before such a restart, with the user's consent, protection is
// suspended on the download folder's volume when it is an encrypted data volume, on the
// system volume when the environment images it, and, when the environment replaces the
// system, on every other data volume with protection on: the old system unlocks those by
// itself, the new one could not without the recovery key. Every suspension made is
// recorded and taken back when the restart does not follow.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "inventory/disk_records.h"

namespace brisane::reinstall {

// One volume whose protection must be off for the restart.
struct Suspension {
  std::wstring letter;  // "D:"
  bool systemVolume = false;
  bool forNewSystem = false;  // a data volume the replacing system must read without the old one's keys
  bool operator==(const Suspension&) const = default;
};

// The suspensions a restart needs: the volume of `downloadDir` when it is a data volume
// with protection on; with `imagesSystemPartition` (a system image backup) the system
// volume when its protection is on; with `replacesSystem` (a reinstall or a restore) every
// other data volume with protection on. System volume first, then the download volume.
std::vector<Suspension> SuspensionsForRestart(const std::vector<inventory::total_partition_info>& partitions,
                                              int sysPartIndex, const std::wstring& downloadDir,
                                              bool imagesSystemPartition, bool replacesSystem = false);

// True when the system partition is encrypted (protection on or suspended).
bool SystemDriveEncrypted(const std::vector<inventory::total_partition_info>& partitions, int sysPartIndex);

// Windows 8 and later suspend the system volume's protection for a number of restarts;
// older systems only until protection is turned on again.
bool SupportsRebootCount(const std::wstring& osShortName);

// The tool and its arguments. A count of restarts applies to the system volume only (the
// platform takes it for operating-system volumes); a data volume stays suspended until
// protection is turned on again.
std::wstring ManageBdePath(const std::wstring& systemToolDir);
std::wstring SuspendArguments(const Suspension& suspension, bool rebootCount);
std::wstring ResumeArguments(const std::wstring& letter);

// The question asked before suspending; says which volumes, why, and how long.
std::wstring SuspensionQuestion(const std::vector<Suspension>& suspensions, bool rebootCount);
// What the page says when the user declined.
std::wstring SuspensionDeclinedText(const std::vector<Suspension>& suspensions);
// What the page says when the tool refused a suspension (every one made is taken back).
std::wstring SuspensionFailedText(const std::wstring& letter, int exitCode);
// The line the reinstall's last question gets on a machine whose system drive is encrypted.
std::wstring EncryptedSystemDriveReinstallNotice();
// The line a restore's question starts with on such a machine.
std::wstring EncryptedSystemDriveRestoreNotice();
// The home page's word on it in its status line (short: the line is narrow).
std::wstring EncryptedSystemDriveStatusText();

// The action log's lines (kind "bitlocker") for a suspension made, refused, and taken back.
std::wstring SuspendedLogText(const Suspension& suspension, bool rebootCount);
std::wstring SuspensionRefusedLogText(const std::wstring& letter, int exitCode);
std::wstring ResumedLogText(const std::wstring& letter, int exitCode);

// The suspensions this run made, so that each is taken back when the restart does not
// follow. Safe to use from several threads.
class SuspensionLedger {
 public:
  // Runs the tool and returns its exit code (0: done).
  using Runner = std::function<int(const std::wstring& program, const std::wstring& arguments)>;

  // Suspends each in order; stops at the first refusal, takes back those it made, and
  // returns false with the refused one's letter and exit code.
  bool SuspendAll(const Runner& run, const std::wstring& systemToolDir, const std::vector<Suspension>& suspensions,
                  bool rebootCount, std::wstring* failedLetter = nullptr, int* failedCode = nullptr);
  // Turns protection on again wherever this run suspended it, last suspension first.
  void ResumeAll(const Runner& run, const std::wstring& systemToolDir);
  // The restart follows: what was suspended is now Windows' (or the user's) to turn on.
  void HandToRestart();
  std::vector<std::wstring> Suspended() const;

 private:
  mutable std::mutex m_lock;
  std::vector<std::wstring> m_suspended;
};

}  // namespace brisane::reinstall
