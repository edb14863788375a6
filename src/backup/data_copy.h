// The personal-data copy: the user's documents, desktop and favourites folders copied file by
// file into a backup folder and back. Used by the personal data page and by the reinstall's
// data-keeping step. Copies keep the files' times and attributes; paths beyond 260
// characters work. Nothing here shows a message: callers get a tally and status texts.
#pragma once

#include <functional>
#include <string>

#include "backup/data_copy_rules.h"

// How a copy run reports and how it is stopped. Both members may be left empty.
struct DataCopyControl {
  // Receives the status texts (the kind being listed, then the count of files); called on
  // the copying thread, paced so that many small files do not flood the window.
  std::function<void(const std::wstring&)> status;
  // Asked before each file; when it answers true the run ends there and the files not
  // reached are not counted (a worker passes its group's stop request).
  std::function<bool()> stopRequested;
};

// Copies one file. The target's folders are made when missing. With failIfExists an existing
// target is left alone (kSkipped); without it the target is replaced even when it is
// read-only or hidden. On kFailed `reason` (when given) receives the system's error text.
CopyOutcome CopyOneFile(const std::wstring& source, const std::wstring& target, bool failIfExists,
                        std::wstring* reason = nullptr);

// Copies every file below `sourceFolder` to the same place below `targetFolder`, adding
// the outcomes to `tally`. A missing source folder copies nothing.
void CopyDataTree(const std::wstring& sourceFolder, const std::wstring& targetFolder, DataOperation operation,
                  const std::wstring& label, bool failIfExists, const DataCopyControl& control, CopyTally& tally);

// The current user's folder of a kind, empty when Windows does not know it. Tests and the
// simulated machine point it elsewhere with SetUserFolderLookup (null: the shell's answer).
std::wstring UserFolderOf(int kind);
using UserFolderLookup = std::wstring (*)(int kind);
void SetUserFolderLookup(UserFolderLookup lookup);

// Copies the user's folders of the kinds in `kindMask` (DataKindBit) into
// `backupFolder`\<the kind's subfolder>. A kind whose folder Windows does not know is left out.
CopyTally BackupDataKinds(unsigned kindMask, const std::wstring& backupFolder, bool overwrite,
                          const DataCopyControl& control);
// Copies `restoreFolder`\<the kind's subfolder> back into the user's folder of each kind.
CopyTally RestoreDataKinds(unsigned kindMask, const std::wstring& restoreFolder, bool overwrite,
                           const DataCopyControl& control);

// Makes `folder` with all its parents, beyond 260 characters too. True when it exists
// afterwards.
bool MakeFolderTree(const std::wstring& folder);
