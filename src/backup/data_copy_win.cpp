/*
 * Copies single files and whole folder trees on Windows to back up and restore the user's data
 * kinds, with every path converted to extended-length form first. BackupDataKinds and
 * RestoreDataKinds walk the kinds picked in a bit mask and resolve each kind's user folder,
 * through an installable lookup or else the shell. Each source and target folder pair goes to
 * CopyDataTree, which lists all files first and copies them one by one through CopyExtended.
 * CopyExtended makes missing parent folders, lets a protected target be replaced, copies, then
 * puts the source's times and kept attributes on the copy. Outcomes and failure reasons collect in
 * the caller's CopyTally, and the control's stop callback is polled between files and between
 * kinds.
 */
#include "backup/data_copy.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

#include "framework/handles.h"
#include "framework/system_error.h"
#include "util/file_helpers.h"

namespace {

// Attributes carried from the source to the copy once the copy is made; any attribute outside this
// mask is not put on the copy.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Attributes that make CopyFileExW refuse to replace a file.
constexpr DWORD kBlockingAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Makes `folder` (extended form) with its parents. On failure returns the error code.
DWORD MakeFolder(const std::wstring& folder) {
  if (IsFolder(folder)) return ERROR_SUCCESS;
  // Returned if the chain yields no step and the folder still does not exist afterwards.
  DWORD error = ERROR_PATH_NOT_FOUND;
  // Each step is created in turn. CreateDirectoryW fails with ERROR_ALREADY_EXISTS on a step that
  // is already there, so a failure stops the walk only when the step is still not a folder.
  for (const std::wstring& step : FolderChain(folder)) {
    if (::CreateDirectoryW(step.c_str(), nullptr)) continue;
    error = ::GetLastError();
    if (!IsFolder(step)) return error;  // an existing folder (even a protected one) is fine
  }
  // Every step can fail as already existing, so success is judged by whether the folder exists
  // now; otherwise the last error seen is returned.
  return IsFolder(folder) ? ERROR_SUCCESS : error;
}

// The reason text is written only when the caller passed a pointer for it.
CopyOutcome Failed(std::wstring* reason, DWORD error) {
  if (reason) *reason = brisane::fw::SystemErrorText(error);
  return CopyOutcome::kFailed;
}

// CopyOneFile on extended-form paths; `madeFolder` remembers the last folder known to exist,
// so that a run does not ask for its target folder once per file.
CopyOutcome CopyExtended(const std::wstring& source, const std::wstring& target, bool failIfExists,
                         std::wstring* reason, std::wstring& madeFolder) {
  WIN32_FILE_ATTRIBUTE_DATA from;
  // The source's attributes and times are read before copying; they are what the copy gets at the
  // end. A folder as source is refused with ERROR_DIRECTORY.
  if (!::GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &from)) return Failed(reason, ::GetLastError());
  if (from.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Failed(reason, ERROR_DIRECTORY);

  // Also records whether the target existed, which decides the rollback after a failed copy:
  // delete it, or put its attributes back.
  const DWORD existing = ::GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    // With failIfExists an existing target is skipped before anything about it is changed.
    if (failIfExists) return CopyOutcome::kSkipped;
    if (existing & FILE_ATTRIBUTE_DIRECTORY) return Failed(reason, ERROR_ALREADY_EXISTS);
    // Read-only, hidden and system are cleared so CopyFileExW can replace the file; `existing`
    // keeps the old value for the rollback.
    if (existing & kBlockingAttributes) ::SetFileAttributesW(target.c_str(), existing & ~kBlockingAttributes);
  } else {
    const std::wstring folder = ParentDirectory(target);
    // Example: a\1.txt and then a\2.txt share the parent a, so the second skips MakeFolder; a file
    // in folder b makes the check run again. The cache changes only when the target did not exist.
    if (folder != madeFolder) {
      if (const DWORD error = MakeFolder(folder); error != ERROR_SUCCESS) return Failed(reason, error);
      madeFolder = folder;
    }
  }

  // COPY_FILE_FAIL_IF_EXISTS also catches a target that appeared after the attribute check above.
  if (!::CopyFileExW(source.c_str(), target.c_str(), nullptr, nullptr, nullptr,
                     failIfExists ? COPY_FILE_FAIL_IF_EXISTS : 0)) {
    const DWORD error = ::GetLastError();
    // A target that appeared between the check and the copy counts as skipped, not failed.
    if (failIfExists && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) return CopyOutcome::kSkipped;
    if (existing == INVALID_FILE_ATTRIBUTES) {
      ::DeleteFileW(target.c_str());  // no half-written copy where there was none
    } else {
      ::SetFileAttributesW(target.c_str(), existing);
    }
    return Failed(reason, error);
  }

  // The copy has the source's contents and last-write time; give it the other two times and
  // the attributes as well, so a restored file looks as it did.
  {
    // Opened with only FILE_WRITE_ATTRIBUTES, which SetFileTime needs, and full sharing. If the
    // open fails, the times stay as CopyFileExW left them and the copy still counts as copied.
    brisane::fw::UniqueFile copy(::CreateFileW(target.c_str(), FILE_WRITE_ATTRIBUTES,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    if (copy) ::SetFileTime(copy.Get(), &from.ftCreationTime, &from.ftLastAccessTime, &from.ftLastWriteTime);
  }
  // Example: a source with ARCHIVE and COMPRESSED gives ARCHIVE. A source with none of the kept
  // bits gives 0, so FILE_ATTRIBUTE_NORMAL, the value for no attributes, is set.
  const DWORD attributes = from.dwFileAttributes & kKeptAttributes;
  ::SetFileAttributesW(target.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
  return CopyOutcome::kCopied;
}

bool Stopped(const DataCopyControl& control) {
  // Without a stopRequested callback the run is never stopped.
  return control.stopRequested && control.stopRequested();
}

void Report(const DataCopyControl& control, const std::wstring& text) {
  if (control.status) control.status(text);
}

std::wstring ShellFolderOf(int kind) {
  wchar_t path[MAX_PATH] = {};
  // An empty result is how a kind without a folder is shown; the callers then skip that kind.
  if (FAILED(::SHGetFolderPathW(nullptr, DataKindOf(kind).csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

// While set, this replaces the shell lookup for every kind; setting it to null brings the shell
// lookup back.
UserFolderLookup g_userFolderLookup = nullptr;

}  // namespace

bool MakeFolderTree(const std::wstring& folder) {
  // An empty folder is rejected before it is converted to extended form.
  return !folder.empty() && MakeFolder(ExtendedLengthPath(folder)) == ERROR_SUCCESS;
}

CopyOutcome CopyOneFile(const std::wstring& source, const std::wstring& target, bool failIfExists,
                        std::wstring* reason) {
  // A new, empty cache for each call, so the target's parent folder is always checked.
  std::wstring madeFolder;
  return CopyExtended(ExtendedLengthPath(source), ExtendedLengthPath(target), failIfExists, reason, madeFolder);
}

void CopyDataTree(const std::wstring& sourceFolder, const std::wstring& targetFolder, DataOperation operation,
                  const std::wstring& label, bool failIfExists, const DataCopyControl& control, CopyTally& tally) {
  Report(control, CopyStartText(operation, label));
  const std::wstring source = ExtendedLengthPath(sourceFolder);
  const std::wstring target = ExtendedLengthPath(targetFolder);
  std::vector<_File_PATH_INFO> files;
  // All files are gathered before copying starts, so the total n for progress is known from the
  // first file.
  CollectFiles(source.c_str(), files);

  ProgressPacer pacer;
  std::wstring madeFolder;
  std::wstring reason;
  const std::uint64_t n = files.size();
  // The stop is checked before each file; files after a stop are neither copied nor counted in the
  // tally.
  for (std::uint64_t i = 0; i < n && !Stopped(control); ++i) {
    // The position is 1-based; the pacer uses the tick count to decide whether this file's
    // progress text is shown.
    if (pacer.ShouldShow(i + 1, n, ::GetTickCount64())) Report(control, CopyProgressText(operation, label, i + 1, n));
    const std::wstring& file = files[i].path;
    // The target path puts the file at the same place under `target` as it has under `source`.
    const std::wstring to = TargetPathFor(source, target, file);
    // `reason` is reused from file to file; it is read only when this call reports a failure, and
    // Failed writes it in that case.
    const CopyOutcome outcome = CopyExtended(file, to, failIfExists, &reason, madeFolder);
    if (outcome == CopyOutcome::kFailed) {
      tally.Add(outcome, DisplayPath(file), reason);
    } else {
      tally.Add(outcome);
    }
  }
}

std::wstring UserFolderOf(int kind) {
  return g_userFolderLookup ? g_userFolderLookup(kind) : ShellFolderOf(kind);
}

void SetUserFolderLookup(UserFolderLookup lookup) {
  g_userFolderLookup = lookup;
}

CopyTally BackupDataKinds(unsigned kindMask, const std::wstring& backupFolder, bool overwrite,
                          const DataCopyControl& control) {
  CopyTally tally;
  // Kinds are indexes 0 to kDataKindCount - 1, each selected through its DataKindBit in the mask.
  for (int kind = 0; kind < kDataKindCount && !Stopped(control); ++kind) {
    if (!(kindMask & DataKindBit(kind))) continue;
    const std::wstring user = UserFolderOf(kind);
    // A kind whose user folder cannot be resolved is skipped without any tally entry.
    if (user.empty()) continue;
    const DataKindInfo& info = DataKindOf(kind);
    // Without overwrite, failIfExists is true: files already in the backup stay as they are and
    // count as skipped.
    CopyDataTree(user, JoinPath(backupFolder, info.subfolder), DataOperation::kBackup, info.label, !overwrite, control,
                 tally);
  }
  return tally;
}

CopyTally RestoreDataKinds(unsigned kindMask, const std::wstring& restoreFolder, bool overwrite,
                           const DataCopyControl& control) {
  CopyTally tally;
  for (int kind = 0; kind < kDataKindCount && !Stopped(control); ++kind) {
    if (!(kindMask & DataKindBit(kind))) continue;
    const std::wstring user = UserFolderOf(kind);
    if (user.empty()) continue;
    const DataKindInfo& info = DataKindOf(kind);
    // The same pairing as the backup, reversed: the backup's subfolder is the source and the user
    // folder is the target.
    CopyDataTree(JoinPath(restoreFolder, info.subfolder), user, DataOperation::kRestore, info.label, !overwrite,
                 control, tally);
  }
  return tally;
}
