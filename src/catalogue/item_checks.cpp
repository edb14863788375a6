#include "catalogue/item_checks.h"

#include "text/stored_text.h"
#include "util/path_text.h"

namespace brisane::catalogue {
namespace {

bool Contains(const std::wstring& haystack, const std::wstring& digest) {
  return !digest.empty() && haystack.find(digest) != std::wstring::npos;
}

}  // namespace

std::wstring ItemChecks::ItemPath(const COnlinefileinfo& item) const {
  if (!item.folder.empty()) return JoinPath(item.folder, item.fileName);
  if (!store_.downloadDir.empty()) return JoinPath(store_.downloadDir, item.fileName);
  return item.fileName;
}

void ItemChecks::HoldFile(COnlinefileinfo& item) {
  if (item.fileHandle != kNoFileHandle && item.fileHandle != nullptr) return;
  const std::wstring path = ItemPath(item);
  if (fs_.FileExists(path)) fs_.Hold(item, path);
}

bool ItemChecks::ValidateFile(COnlinefileinfo& item, const std::wstring& path, bool downloadFolder) {
  item.unchecked = false;
  if (item.checkMode == 0) return true;
  if (item.checkMode != 1 && item.checkMode != 2) return false;
  const std::wstring digest = fs_.Md5Hex(path);
  // A file that cannot be read is not taken as valid (nor deleted: it may be in use).
  if (digest.empty()) return false;
  bool valid = Contains(item.expectedDigest, digest);
  if (!valid && item.checkMode == 1) valid = StoredDigestMatches(item, digest);
  if (valid) {
    item.digest = digest;
    return true;
  }
  // Only the catalogue's digest proves a file bad. A record that cannot be read, is cut
  // short or does not match only leaves the file not known to be good: without a catalogue
  // digest the download-folder copy is kept and, where records may vouch (mode 1), used
  // unchecked; it is never recorded, so that nothing vouches for it later.
  if (item.expectedDigest.empty()) {
    if (downloadFolder && item.checkMode == 1) {
      item.unchecked = true;
      return true;
    }
    return false;
  }
  if (downloadFolder) fs_.Delete(path);
  return false;
}

bool ItemChecks::FindValidCopy(COnlinefileinfo& item, bool recordCopies) {
  item.state = 1;
  if (!store_.downloadDir.empty()) {
    const std::wstring path = JoinPath(store_.downloadDir, item.fileName);
    if (fs_.FileExists(path) && ValidateFile(item, path, true)) {
      item.state = 2;
      // The catalogue vouched for a copy its record does not name: the record is mended.
      if (item.checkMode != 0 && !item.unchecked && !item.digest.empty() && !StoredDigestMatches(item, item.digest) &&
          WriteDigest(item, store_.digestFile, item.digest)) {
        item.storedDigests += item.digest + LW("|");
      }
      HoldFile(item);
      return false;
    }
  }
  const std::wstring* folders[] = {&item.folder, &store_.secondDir};
  for (const std::wstring* folder : folders) {
    if (folder->empty()) continue;
    const std::wstring path = JoinPath(*folder, item.fileName);
    if (!fs_.FileExists(path) || !ValidateFile(item, path, false)) continue;
    item.state = 2;
    if (!store_.downloadDir.empty() && fs_.FolderExists(store_.downloadDir)) {
      const std::wstring target = JoinPath(store_.downloadDir, item.fileName);
      if (target != path && fs_.Copy(path, target) && recordCopies && !item.digest.empty())
        WriteDigest(item, store_.digestFile, item.digest);
    }
    HoldFile(item);
    return false;
  }
  return item.state == 1;
}

bool ItemChecks::StoredDigestMatches(COnlinefileinfo& item, const std::wstring& digest) {
  if (item.storedDigests.empty()) {
    std::wstring name = store_.digestFile;
    const auto slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name = name.substr(slash + 1);
    const std::wstring files[3] = {store_.digestFile, store_.secondDir.empty() ? L"" : JoinPath(store_.secondDir, name),
                                   item.folder.empty() ? L"" : JoinPath(item.folder, name)};
    for (const std::wstring& file : files) {
      if (file.empty() || !fs_.FileExists(file)) continue;
      const auto stored = fs_.ReadProfile(file, store_.digestSection, item.key);
      if (!stored || stored->empty()) continue;
      const auto plain = fs_.Unprotect(*stored, store_.digestKey);
      // Each record apart, so that two digests never run into a false third.
      item.storedDigests += (plain && !plain->empty() ? *plain : item.key + LW("?")) + LW("|");
    }
  }
  return Contains(item.storedDigests, digest);
}

bool ItemChecks::WriteDigest(const COnlinefileinfo& item, const std::wstring& settingsFile,
                             const std::wstring& digest) {
  const std::wstring stored = fs_.Protect(digest, store_.digestKey);
  if (stored.empty() || settingsFile.empty()) return false;
  return fs_.WriteProfile(settingsFile, store_.digestSection, item.key, stored);
}

int ItemChecks::VerifyDownloaded(COnlinefileinfo& item, const std::wstring& written) {
  const std::wstring target = ItemPath(item);
  const std::wstring path = written.empty() ? target : written;
  // Only an accepted file takes the final name; a failed rename leaves it where it is.
  const auto takeName = [&] { return path == target || fs_.Move(path, target); };
  if (item.state != 1) return takeName() ? 1 : 0;
  if (item.checkMode != 0) {
    // Checked whatever links are left: a file that fails its digest is never used.
    const std::wstring digest = fs_.Md5Hex(path);
    // No digest (the check was stopped, or the file cannot be read): not taken, but kept,
    // so that the next run checks it again instead of fetching it again.
    if (digest.empty()) return 0;
    bool accepted = Contains(item.expectedDigest, digest);
    if (!accepted && item.checkMode == 1) accepted = StoredDigestMatches(item, digest);
    if (!accepted) {
      fs_.Delete(path);
      return 0;
    }
    item.digest = digest;
    if (!takeName()) return 0;
    WriteDigest(item, store_.digestFile, digest);
  } else if (!takeName()) {
    return 0;
  }
  HoldFile(item);
  item.state = 3;
  return 1;
}

void ItemChecks::RecordDigest(COnlinefileinfo& item, const std::wstring& settingsFile) {
  const std::wstring digest = fs_.Md5Hex(ItemPath(item));
  if (!digest.empty()) WriteDigest(item, settingsFile, digest);
}

}  // namespace brisane::catalogue
