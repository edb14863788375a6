// Redirecting the next start-up into the installer environment, and the local boot entry
// of the USB maker. Works on the disk inventory's partition summaries: every boot partition
// (the active partition of an MBR disk, the EFI system partition of a GPT disk) gets the
// support file, our entry in its boot store (through the system's boot-configuration tool)
// and, on older systems, a line in the plain-text loader configuration. Partitions without
// a drive letter get one for a while.
//
// Usage (reboot worker, system image page): SetEnvironmentImage, then PrepareReinstallBoot;
// when its result says no boot partition got a complete entry, UndoReinstallBoot and tell
// the user that the boot could not be redirected (do not restart).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "inventory/disk_manager.h"
#include "reinstall/boot_actions.h"
#include "reinstall/boot_commands.h"

namespace brisane::reinstall {

// The application state the redirection reads.
struct BootContext {
  std::wstring workDir;        // m_strWorkDir
  std::wstring downloadDir;    // m_strDownloadDir: relative image paths are relative to it
  std::wstring sysDrive;       // m_strSysDrive, "C:"
  std::wstring winDir;         // m_strWinDir: the support file
  std::wstring systemToolDir;  // m_strSystemToolDir: the boot-configuration tool
  int sysPartIndex = -1;       // m_nSysPartIndex
  int downloadPlace = 1;       // m_nDownloadPlace (2: another disk than the system disk)
  bool wow64 = true;           // m_bWow64
  bool oldSystem = false;      // m_bOldSystem
  bool debugMode = false;      // m_bDebugMode
  std::wstring osShortName;    // m_strOsShortName
  std::wstring setting1;       // m_strSetting1: the boot-menu title
  std::wstring bootTimeout;    // m_strBootTimeout
  std::wstring namePrefix;     // m_strNamePrefix: the local boot marker's name
};

// Where the environment image lies: "D:", the folder without outer slashes, the file name.
struct EnvironmentImage {
  std::wstring drive;
  std::wstring folder;
  std::wstring name;
};
// A path without a drive is taken as relative to `downloadDir`.
EnvironmentImage SplitEnvironmentImage(const std::wstring& path, const std::wstring& downloadDir);

// What PrepareReinstallBoot did, so that the caller can tell the user and take it back.
struct ReinstallBootResult {
  int completePartitions = 0;  // boot partitions whose next start-up now goes to the environment
  bool Redirected() const { return completePartitions > 0; }

  struct EditedStore {
    std::size_t partition = 0;  // index into the inventory's partition summaries
    int style = 0;
    bool systemDiskEntries = false;
    bool timeoutKnown = false;   // the boot manager's menu time-out was read before the edit
    std::wstring timeoutBefore;  // that time-out
  };
  std::vector<EditedStore> stores;
  std::vector<std::size_t> loaderEntries;  // partitions whose loader configuration got our line
  std::vector<std::wstring> createdFiles;  // copies that were not there before
};

class BootRedirection {
 public:
  BootRedirection(inventory::CDiskManager& disks, BootActions& actions, BootContext context);

  void SetEnvironmentImage(const std::wstring& path);
  const EnvironmentImage& Image() const { return m_image; }

  // Every boot partition gets our entry, made the one started at the next boot. Temporary
  // drive letters are taken back before it returns.
  ReinstallBootResult PrepareReinstallBoot();
  // Removes the entries, loader lines and copies PrepareReinstallBoot added (store backups stay).
  void UndoReinstallBoot(const ReinstallBootResult& result);

  // The USB maker's permanent menu entry on the system disk's first boot partition, with
  // the local boot marker. True when the entry was completed; otherwise what was added
  // (entries, loader line, the system-drive copy) is removed again and no marker is written.
  bool InstallLocalBootEntry();
  void RemoveLocalBootEntry();

  void AssignTemporaryLetters();
  void RemoveTemporaryLetters();
  // A free letter ("E:") now naming the partition, or empty when none could be given.
  std::wstring DefineTemporaryLetter(const std::wstring& partitionPath);

  // Each returns 1 when the store got a complete entry, 0 otherwise.
  int AddBootEntries(const std::wstring& drive, int style);
  // skipClosingRun: the entry is not made the next start-up's; localEntry: the USB maker's
  // permanent entry (its own identifiers, the plain title, the menu time-out).
  int AddSystemDiskBootEntries(const std::wstring& drive, int style, bool skipClosingRun, bool localEntry);
  // 1 when the loader configuration got our line; 0 when the partition has no such
  // configuration or our loader could not be placed on it.
  int WriteLoaderEntry(const std::wstring& drive, bool keepOld);
  int RemoveLoaderEntry(const std::wstring& drive);
  int RemoveBootEntries(const std::wstring& drive, int style);

  bool IsBootPartition(const inventory::total_partition_info& part);
  bool OnSystemDisk(const inventory::total_partition_info& part) const;
  std::wstring ToolPath() const;

 private:
  bool RunEntry(const BootEntryPlan& plan, const std::wstring& store, const std::wstring& secondCopy);
  bool CopySupportFile(int style, const std::wstring& target);
  void CopyLegacyBootFiles(const std::wstring& drive, int style);
  void BackUpStore(const std::wstring& store, const wchar_t* timeFormat, int style);
  std::wstring TimeText(const wchar_t* format);
  bool CopyNew(const std::wstring& from, const std::wstring& to);  // failIfExists; records a new file
  std::wstring SystemCopyPath() const;
  std::wstring LocalBootMarkerPath() const;
  std::wstring ImagePath() const;
  const inventory::total_partition_info* FirstSystemDiskBootPartition();

  inventory::CDiskManager& m_disks;
  BootActions& m_actions;
  BootContext m_context;
  EnvironmentImage m_image;
  ReinstallBootResult* m_record = nullptr;  // set while PrepareReinstallBoot or InstallLocalBootEntry runs
};

}  // namespace brisane::reinstall
