/*
 * Carries out the boot redirection through BootActions. It gives partitions without letters
 * temporary ones, finds the boot partitions (the EFI system partition on GPT, the active one
 * otherwise, never on USB), and adds entries to their stores. On older systems it also adds a line
 * to the plain-text loader configuration. While PrepareReinstallBoot and InstallLocalBootEntry
 * run, m_record points at their result so that CopyNew can note each file it creates.
 * UndoReinstallBoot, or the failure path, later deletes those files. Each public operation assigns
 * temporary letters first and removes them before returning.
 */
#include "reinstall/boot_redirection.h"

#include <cwchar>

#include "inventory/disk_texts.h"
#include "reinstall/boot_texts.h"
#include "text/stored_text.h"
#include "util/path_text.h"

namespace brisane::reinstall {

using inventory::kBusTypeUsb;
using inventory::kStyleGpt;
using inventory::total_partition_info;

namespace {

bool IsSlash(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// Drive ("X:") and the rest, as _wsplitpath cuts them.
void SplitDrive(const std::wstring& path, std::wstring& drive, std::wstring& rest) {
  // Example: "D:\brs\pe.wim" gives drive "D:" and rest "\brs\pe.wim"; "brs\pe.wim" gives no drive
  // and the whole path as the rest.
  if (path.size() >= 2 && path[1] == L':') {
    drive = path.substr(0, 2);
    rest = path.substr(2);
  } else {
    drive.clear();
    rest = path;
  }
}

// Loader configuration of the older systems (plain-text INI on the boot partition).
const wchar_t* SystemLoaderPath() {
  return LW("\\ntldr");
}
const wchar_t* OurLoaderName() {
  return LW("brsldr");
}
const wchar_t* LoaderConfigPath() {
  return LW("\\boot.ini");
}
const wchar_t* LoaderConfigBackupPath() {
  return LW("\\boot.ini.brs.bak");
}

}  // namespace

EnvironmentImage SplitEnvironmentImage(const std::wstring& path, const std::wstring& downloadDir) {
  std::wstring drive, rest;
  SplitDrive(path, drive, rest);
  // A path without a drive is taken inside the download folder. Example: "pe.wim" with download
  // folder "E:\dl" gives drive "E:", folder "dl", name "pe.wim". Slashes are stripped from both
  // ends of the folder because RootedPath adds its own.
  if (drive.empty()) SplitDrive(downloadDir + LW("\\") + path, drive, rest);
  std::size_t cut = rest.size();
  while (cut > 0 && !IsSlash(rest[cut - 1])) --cut;
  EnvironmentImage image;
  image.drive = drive;
  image.name = rest.substr(cut);
  std::wstring folder = rest.substr(0, cut);
  while (!folder.empty() && IsSlash(folder.back())) folder.pop_back();
  std::size_t lead = 0;
  while (lead < folder.size() && IsSlash(folder[lead])) ++lead;
  image.folder = folder.substr(lead);
  return image;
}

BootRedirection::BootRedirection(inventory::CDiskManager& disks, BootActions& actions, BootContext context)
    : m_disks(disks), m_actions(actions), m_context(std::move(context)) {}

void BootRedirection::SetEnvironmentImage(const std::wstring& path) {
  m_image = SplitEnvironmentImage(path, m_context.downloadDir);
}

std::wstring BootRedirection::ToolPath() const {
  return JoinPath(m_context.systemToolDir, BootToolName());
}

std::wstring BootRedirection::ImagePath() const {
  return m_image.drive + RootedPath(m_image.folder, m_image.name);
}

std::wstring BootRedirection::LocalBootMarkerPath() const {
  return m_context.sysDrive + LW("\\") + m_context.namePrefix;
}

std::wstring BootRedirection::SystemCopyPath() const {
  return m_context.sysDrive + LW("\\") + m_image.name;
}

std::wstring BootRedirection::TimeText(const wchar_t* format) {
  const LocalTime now = m_actions.Now();
  wchar_t text[64];
  // The format gets month, day, hour and minute in that order. With the backup formats, 5 May at
  // 14:07 gives "05051407".
  std::swprintf(text, 64, format, now.month, now.day, now.hour, now.minute);
  return text;
}

bool BootRedirection::CopyNew(const std::wstring& from, const std::wstring& to) {
  // Success is judged by the file being there afterwards, not by the copy call, so a file that
  // already existed counts as success. Only a file that was absent before and present after goes
  // into the record, so a file that existed before is never listed for deletion.
  const bool existed = m_actions.PathExists(to);
  m_actions.CopyOneFile(from, to, true);
  const bool present = m_actions.PathExists(to);
  if (present && !existed && m_record) m_record->createdFiles.push_back(to);
  return present;
}

bool BootRedirection::IsBootPartition(const total_partition_info& part) {
  // A partition is rejected if it is on USB, has no letter, or has a letter whose root does not
  // exist. On GPT only the EFI system partition counts, and on MBR only the active one.
  if (part.m_nBusType == kBusTypeUsb) return false;
  if (part.m_strDriveLetter == inventory::NoLetterText()) return false;
  if (!m_actions.PathExists(part.m_strDriveLetter + LW("\\"))) return false;
  if (part.m_nPartitionStyle == kStyleGpt) return part.m_strTypeLabel == inventory::EfiSystemPartitionLabel();
  return part.m_strBootOrId == inventory::ActiveLabel();
}

bool BootRedirection::OnSystemDisk(const total_partition_info& part) const {
  const auto& parts = m_disks.m_arrPartitions;
  // A system partition index that is negative or out of range means no partition counts as being
  // on the system disk.
  if (m_context.sysPartIndex < 0 || static_cast<std::size_t>(m_context.sysPartIndex) >= parts.size()) return false;
  return part.m_nDiskNumber == parts[static_cast<std::size_t>(m_context.sysPartIndex)].m_nDiskNumber;
}

// ---- temporary drive letters ----

std::wstring BootRedirection::DefineTemporaryLetter(const std::wstring& partitionPath) {
  inventory::StorageSystem& storage = m_disks.Storage();
  std::wstring letter;
  // Takes the first letter from C to Z whose root reports no root directory. When none is free,
  // the result is empty.
  for (wchar_t c = L'C'; c <= L'Z' && letter.empty(); ++c) {
    wchar_t root[8];
    std::swprintf(root, 8, LW("%lc:\\"), c);
    if (storage.DriveType(root) == inventory::kDriveNoRootDir) letter = std::wstring(1, c) + L":";
  }
  if (letter.empty()) return {};
  std::wstring target;
  // Example: "1:2" becomes "\Device\Harddisk1\Partition2". Text without a colon, an empty side, or
  // partition "0" gives no letter.
  if (partitionPath.rfind(LW("\\Device\\"), 0) == 0) {
    target = partitionPath;  // already the partition's device name
  } else {
    // "disk:partition"; partition 0 would be the whole disk.
    const std::size_t colon = partitionPath.find(L':');
    if (colon == std::wstring::npos) return {};
    const std::wstring disk = partitionPath.substr(0, colon);
    const std::wstring partition = partitionPath.substr(colon + 1);
    if (disk.empty() || partition.empty() || partition == LW("0")) return {};
    wchar_t text[128];
    std::swprintf(text, 128, LW("\\Device\\Harddisk%ls\\Partition%ls"), disk.c_str(), partition.c_str());
    target = text;
  }
  if (!storage.DefineDosName(inventory::kDddRawTargetPath, letter, target)) return {};
  // After the name is defined, the letter must resolve to a root, or the assignment counts as
  // failed and the result is empty.
  if (storage.DriveType(letter + LW("\\")) == inventory::kDriveNoRootDir) return {};
  return letter;
}

void BootRedirection::AssignTemporaryLetters() {
  // The m_bTempLetters flag makes a second call do nothing until the letters are removed.
  if (m_disks.m_bTempLetters) return;
  for (total_partition_info& part : m_disks.m_arrPartitions) {
    if (part.m_nBusType == kBusTypeUsb) continue;
    if (part.m_strDriveLetter != inventory::NoLetterText()) continue;
    // Only partitions without a letter, not on USB and not Microsoft-reserved get a letter.
    if (part.m_strTypeLabel == inventory::MicrosoftReservedLabel()) continue;
    const std::wstring letter = DefineTemporaryLetter(part.m_strPartitionPath);
    if (letter.empty()) continue;
    part.m_strDriveLetter = letter;
    part.m_strTempLetter = letter;
    // Label, file system, free space and installed system are read through the new letter, so the
    // inventory describes the partition as if it had always had a letter.
    m_disks.ReadVolumeNames(letter, part.m_strVolumeLabel, part.m_strFileSystem);
    m_disks.ReadFreeSpaceMB(letter, part.m_dFreeMB);
    part.m_strInstalledOs = m_disks.DetectInstalledOs(letter);
    if (m_context.debugMode) {
      wchar_t text[256];
      std::swprintf(text, 256, LW("%ls 临时分配盘符 %ls"), part.m_strPartitionPath.c_str(), letter.c_str());
      m_actions.ShowDebugMessage(text);
    }
  }
  m_disks.m_bTempLetters = true;
}

void BootRedirection::RemoveTemporaryLetters() {
  m_disks.RemoveTemporaryLetters();
}

// ---- the store entries ----

bool BootRedirection::CopySupportFile(int style, const std::wstring& target) {
  std::wstring source = m_context.winDir + SupportFileSource(style);
  // When the style's usual support-file source is missing, the fallback source is used.
  if (!m_actions.PathExists(source)) source = m_context.winDir + SupportFileFallbackSource(style);
  return CopyNew(source, target);
}

void BootRedirection::CopyLegacyBootFiles(const std::wstring& drive, int style) {
  // Windows 7 (64-bit) UEFI boot managers get the newer boot files of the tool package.
  if (style != kStyleGpt || !m_context.wow64 || m_context.osShortName != LW("Win7")) return;
  const wchar_t* const from[3] = {LW("\\efi7\\bootmgfw.efi"), LW("\\efi7\\bootx64.efi"), LW("\\efi7\\memtest.efi")};
  const wchar_t* const to[3] = {LW("\\EFI\\Microsoft\\Boot\\bootmgfw.efi"), LW("\\EFI\\Boot\\bootx64.efi"),
                                LW("\\EFI\\Microsoft\\Boot\\memtest.efi")};
  for (int i = 0; i < 3; ++i) {
    if (m_actions.PathExists(m_context.workDir + from[i]))
      m_actions.CopyOneFile(m_context.workDir + from[i], drive + to[i], false);
  }
}

void BootRedirection::BackUpStore(const std::wstring& store, const wchar_t* timeFormat, int style) {
  // An MBR store on an older system gets no backup. Because of the timestamped name and
  // failIfExists, a second backup within the same minute is not written.
  if (style != kStyleGpt && m_context.oldSystem) return;
  m_actions.CopyOneFile(store, store + TimeText(timeFormat), true);
}

bool BootRedirection::RunEntry(const BootEntryPlan& plan, const std::wstring& store, const std::wstring& secondCopy) {
  const std::wstring tool = ToolPath();
  bool complete = true;
  // The loop goes one step past the last run, so a copy planned after every run is still made.
  for (std::size_t i = 0; i <= plan.runs.size(); ++i) {
    if (i == plan.secondCopyBefore) m_actions.CopyOneFile(store, secondCopy, true);
    if (i == plan.runs.size()) break;
    const ToolRun& run = plan.runs[i];
    // A run marked onlyWhenComplete is skipped once a required run has failed. A failed optional
    // run changes nothing. A failed stop-on-failure run ends the plan with false.
    if (run.onlyWhenComplete && !complete) continue;
    if (m_actions.RunTool(tool, run.arguments) == 0) continue;
    if (run.required) complete = false;
    if (run.stopOnFailure) return false;
  }
  return complete;
}

int BootRedirection::AddBootEntries(const std::wstring& drive, int style) {
  const bool gpt = style == kStyleGpt;
  // The support file goes next to the environment image, in the image's folder on its drive.
  const bool support = CopySupportFile(style, m_image.drive + RootedPath(m_image.folder, SupportFileName()));
  CopyLegacyBootFiles(drive, style);
  const std::wstring store = drive + StorePath(style);
  BackUpStore(store, gpt ? LW(".brs-gpt-%02d%02d%02d%02d.bak") : LW(".brs-mbr-%02d%02d%02d%02d.bak"), style);

  BootEntryPieces pieces;
  pieces.style = style;
  pieces.store = store;
  pieces.loaderId = LoaderId(EntrySet::Reinstall);
  pieces.optionsId = RamdiskOptionsId(EntrySet::Reinstall);
  pieces.title = m_context.setting1;
  pieces.optionsTitle = m_context.setting1 + LW(" 内存盘");
  pieces.imageDrive = m_image.drive;
  pieces.imageFolder = m_image.folder;
  pieces.imageName = m_image.name;
  pieces.supportDrive = m_image.drive;
  pieces.supportFolder = m_image.folder;
  pieces.timeout = m_context.bootTimeout;
  // The finished store is copied whenever the style is GPT or the system is not an older one.
  pieces.secondCopy = gpt || !m_context.oldSystem;
  pieces.closingCommand = LW("/bootsequence");
  pieces.closingId = pieces.loaderId;
  const bool complete =
      RunEntry(PlanBootEntryRuns(pieces), store, store + (gpt ? LW(".brs-gpt-done.bak") : LW(".brs-mbr-done.bak")));
  // Returns 1 only when every required run succeeded and the support file is in place.
  return complete && support ? 1 : 0;
}

int BootRedirection::AddSystemDiskBootEntries(const std::wstring& drive, int style, bool skipClosingRun,
                                              bool localEntry) {
  const EntrySet set = localEntry ? EntrySet::LocalBoot : EntrySet::SystemDisk;
  const std::wstring supportFolder = std::wstring(SystemDiskSupportFolder()).substr(1);
  const bool support = CopySupportFile(style, m_context.sysDrive + RootedPath(supportFolder, SupportFileName()));
  CopyLegacyBootFiles(drive, style);
  const std::wstring store = drive + StorePath(style);
  BackUpStore(store, LW(".brs-sys-%02d%02d%02d%02d.bak"), style);

  BootEntryPieces pieces;
  pieces.style = style;
  pieces.store = store;
  pieces.loaderId = LoaderId(set);
  pieces.optionsId = RamdiskOptionsId(set);
  pieces.title = localEntry ? m_context.setting1 : m_context.setting1 + LW(" (系统盘)");
  pieces.optionsTitle = m_context.setting1 + LW(" 内存盘");
  // No image folder is set: the image sits at the system drive's root, where SystemCopyPath puts
  // it.
  pieces.imageDrive = m_context.sysDrive;
  pieces.imageName = m_image.name;
  pieces.supportDrive = m_context.sysDrive;
  pieces.supportFolder = supportFolder;
  // The local entry also sets the time-out and becomes the default entry. The system-disk entry is
  // only named for the next boot. With skipClosingRun there is no last run at all.
  if (localEntry) pieces.timeout = m_context.bootTimeout;
  if (!skipClosingRun) {
    pieces.closingCommand = localEntry ? LW("/default") : LW("/bootsequence");
    pieces.closingId = pieces.loaderId;
  }
  const bool complete = RunEntry(PlanBootEntryRuns(pieces), store, std::wstring());
  return complete && support ? 1 : 0;
}

int BootRedirection::RemoveBootEntries(const std::wstring& drive, int style) {
  const std::wstring tool = ToolPath();
  // Only the LocalBoot set is deleted. The tool's exit codes are ignored and 1 is always returned.
  for (const ToolRun& run : PlanEntryRemoval(drive + StorePath(style), LoaderId(EntrySet::LocalBoot),
                                             RamdiskOptionsId(EntrySet::LocalBoot))) {
    m_actions.RunTool(tool, run.arguments);
  }
  return 1;
}

// ---- the loader configuration of older systems ----

int BootRedirection::WriteLoaderEntry(const std::wstring& drive, bool keepOld) {
  // Returns 0 when the partition has no system loader, which marks it as not using this
  // configuration.
  if (!m_actions.PathExists(drive + SystemLoaderPath())) return 0;
  const std::wstring loader = drive + LW("\\") + OurLoaderName();
  m_actions.CopyOneFile(m_context.workDir + LW("\\") + OurLoaderName(), loader, true);
  // A menu line that starts a loader which is not there would only fail at the next boot.
  if (!m_actions.PathExists(loader)) return 0;
  const std::wstring config = drive + LoaderConfigPath();
  if (!m_actions.PathExists(config)) return 0;
  // The configuration is set to kAttrNormal so the INI writes can change it, and it gets
  // kAttrReadOnlyHiddenSystem again after them.
  m_actions.SetAttributes(loader, kAttrReadOnlyHiddenSystem);
  m_actions.SetAttributes(config, kAttrNormal);
  // The backup is made only when the default is being replaced. With keepOld the existing default
  // line stays and only the menu line and time-out are written.
  if (!keepOld) {
    const std::wstring backup = drive + LoaderConfigBackupPath();
    m_actions.CopyOneFile(config, backup, true);
    m_actions.SetAttributes(backup, kAttrReadOnlyHiddenSystem);
  }
  // The key always names the loader under C:, whatever drive is passed in.
  const std::wstring lineKey = std::wstring(LW("C:\\")) + OurLoaderName();
  // Keys compare without regard to case: this replaces the file's "default" line.
  if (!keepOld) m_actions.WriteIniValue(config, LW("boot loader"), LW("Default"), lineKey.c_str());
  m_actions.WriteIniValue(config, LW("boot loader"), LW("timeout"), m_context.bootTimeout.c_str());
  const std::wstring title = L"\"" + m_context.setting1 + L"\"";
  m_actions.WriteIniValue(config, LW("operating systems"), lineKey, title.c_str());
  m_actions.SetAttributes(config, kAttrReadOnlyHiddenSystem);
  // The results of these two copies are not checked, so they do not affect the returned 1.
  m_actions.CopyOneFile(m_context.workDir + LW("\\brsldr.mbr"), drive + LW("\\brsldr.mbr"), true);
  m_actions.CopyOneFile(m_context.workDir + LW("\\brsmenu.lst"), drive + LW("\\brsmenu.lst"), true);
  m_actions.SetAttributes(drive + LW("\\brsmenu.lst"), kAttrHiddenSystem);
  return 1;
}

int BootRedirection::RemoveLoaderEntry(const std::wstring& drive) {
  if (!m_actions.PathExists(drive + SystemLoaderPath())) return 0;
  const std::wstring loader = drive + LW("\\") + OurLoaderName();
  m_actions.SetAttributes(loader, kAttrNormal);
  m_actions.RemoveFile(loader);
  const std::wstring config = drive + LoaderConfigPath();
  if (!m_actions.PathExists(config)) return 0;
  m_actions.SetAttributes(config, kAttrNormal);
  const std::wstring lineKey = std::wstring(LW("C:\\")) + OurLoaderName();
  // A null value deletes the menu line. Afterwards the configuration gets kAttrHiddenSystem, not
  // the read-only set used when writing.
  m_actions.WriteIniValue(config, LW("operating systems"), lineKey, nullptr);
  m_actions.SetAttributes(config, kAttrHiddenSystem);
  return 1;
}

// ---- the operations the pages call ----

ReinstallBootResult BootRedirection::PrepareReinstallBoot() {
  ReinstallBootResult result;
  // m_record points at this local result only until it is reset below, before the result is
  // returned.
  m_record = &result;
  AssignTemporaryLetters();
  bool systemCopy = false;
  // When the download lies on another disk, the image is also copied to the system drive's root so
  // the system-disk entries can start it.
  if (m_context.downloadPlace == inventory::kStorageOtherDisk) systemCopy = CopyNew(ImagePath(), SystemCopyPath());
  const auto& parts = m_disks.m_arrPartitions;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const total_partition_info part = parts[i];  // a copy: the steps below do not change the inventory
    if (!IsBootPartition(part)) continue;
    const bool onSystemDisk = OnSystemDisk(part);
    ReinstallBootResult::EditedStore edited{i, part.m_nPartitionStyle, false};
    // The entry sets the menu time-out: what it was goes back if the redirection is taken back.
    edited.timeoutBefore = ManagerTimeoutFrom(
        m_actions.CaptureTool(ToolPath(),
                              ManagerEnumArguments(part.m_strDriveLetter + StorePath(part.m_nPartitionStyle))),
        edited.timeoutKnown);
    bool complete = false;
    // The loader configuration is edited only on older systems and only on the system disk's boot
    // partition.
    if (m_context.oldSystem && onSystemDisk && WriteLoaderEntry(part.m_strDriveLetter, false)) {
      result.loaderEntries.push_back(i);
      complete = true;
    }
    if (AddBootEntries(part.m_strDriveLetter, part.m_nPartitionStyle)) complete = true;
    if (systemCopy && onSystemDisk) {
      edited.systemDiskEntries = true;
      if (AddSystemDiskBootEntries(part.m_strDriveLetter, part.m_nPartitionStyle, false, false)) complete = true;
    }
    result.stores.push_back(edited);
    // A partition counts when at least one of its loader line, reinstall entry or system-disk
    // entry was written completely.
    if (complete) ++result.completePartitions;
  }
  m_record = nullptr;
  RemoveTemporaryLetters();
  return result;
}

void BootRedirection::UndoReinstallBoot(const ReinstallBootResult& result) {
  AssignTemporaryLetters();
  const std::wstring tool = ToolPath();
  const auto& parts = m_disks.m_arrPartitions;
  for (const ReinstallBootResult::EditedStore& edited : result.stores) {
    // A recorded index beyond the inventory, or a partition that has no letter now, is skipped.
    if (edited.partition >= parts.size()) continue;
    const std::wstring& drive = parts[edited.partition].m_strDriveLetter;
    if (drive == inventory::NoLetterText()) continue;
    const std::wstring store = drive + StorePath(edited.style);
    std::vector<ToolRun> runs =
        PlanEntryRemoval(store, LoaderId(EntrySet::Reinstall), RamdiskOptionsId(EntrySet::Reinstall));
    if (edited.systemDiskEntries) {
      for (ToolRun& run :
           PlanEntryRemoval(store, LoaderId(EntrySet::SystemDisk), RamdiskOptionsId(EntrySet::SystemDisk))) {
        runs.push_back(run);
      }
    }
    // The time-out is put back only when it was read before the entry changed it.
    if (edited.timeoutKnown) runs.push_back(PlanTimeoutRestore(store, edited.timeoutBefore));
    // Exit codes are ignored: each removal is attempted even if earlier ones failed.
    for (const ToolRun& run : runs) m_actions.RunTool(tool, run.arguments);
  }
  for (std::size_t index : result.loaderEntries) {
    if (index < parts.size()) RemoveLoaderEntry(parts[index].m_strDriveLetter);
  }
  // Files are deleted newest first, the reverse of the order they were created.
  for (auto it = result.createdFiles.rbegin(); it != result.createdFiles.rend(); ++it) m_actions.RemoveFile(*it);
  RemoveTemporaryLetters();
}

const total_partition_info* BootRedirection::FirstSystemDiskBootPartition() {
  for (const total_partition_info& part : m_disks.m_arrPartitions) {
    // The pointer points into m_disks.m_arrPartitions, and the callers copy the partition before
    // using it.
    if (IsBootPartition(part) && OnSystemDisk(part)) return &part;
  }
  return nullptr;
}

bool BootRedirection::InstallLocalBootEntry() {
  ReinstallBootResult added;  // the files this install creates, to take back on failure
  m_record = &added;
  AssignTemporaryLetters();
  const bool copied = CopyNew(ImagePath(), SystemCopyPath());
  bool complete = false;
  const total_partition_info* part = FirstSystemDiskBootPartition();
  if (part && copied) {
    const total_partition_info boot = *part;
    const bool loader = m_context.oldSystem && WriteLoaderEntry(boot.m_strDriveLetter, true);
    // With skipClosingRun true, the entry gets no /default or /bootsequence run, and its time-out
    // is still set.
    const bool entries = AddSystemDiskBootEntries(boot.m_strDriveLetter, boot.m_nPartitionStyle, true, true) == 1;
    complete = loader || entries;
    // The marker tells the next start that an entry is there to remove: written last, and
    // without it the entry is taken back.
    if (complete) {
      const LocalTime now = m_actions.Now();
      wchar_t stamp[64];
      std::swprintf(stamp, 64, LW("%04d-%02d-%02d %02d:%02d\r\n"), now.year, now.month, now.day, now.hour, now.minute);
      // If the marker cannot be written, complete turns false and everything added above is taken
      // back.
      complete = m_actions.WriteTextFile(LocalBootMarkerPath(), stamp);
    }
    if (!complete) {
      if (loader) RemoveLoaderEntry(boot.m_strDriveLetter);
      // The store entries are removed even when they were not all added, because deleting a
      // missing entry only fails the tool run.
      RemoveBootEntries(boot.m_strDriveLetter, boot.m_nPartitionStyle);
    }
  }
  m_record = nullptr;
  if (!complete) {
    // Deletes the image copy and the support file when this call created them, newest first.
    for (auto it = added.createdFiles.rbegin(); it != added.createdFiles.rend(); ++it) m_actions.RemoveFile(*it);
  }
  RemoveTemporaryLetters();
  return complete;
}

void BootRedirection::RemoveLocalBootEntry() {
  AssignTemporaryLetters();
  // Both deletions are attempted whether or not the files exist, and their results are ignored.
  m_actions.RemoveFile(SystemCopyPath());
  m_actions.RemoveFile(LocalBootMarkerPath());
  if (const total_partition_info* part = FirstSystemDiskBootPartition()) {
    const total_partition_info boot = *part;
    if (m_context.oldSystem) RemoveLoaderEntry(boot.m_strDriveLetter);
    RemoveBootEntries(boot.m_strDriveLetter, boot.m_nPartitionStyle);
  }
  RemoveTemporaryLetters();
}

}  // namespace brisane::reinstall
