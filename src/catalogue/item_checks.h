// Whether the file of a catalogue item already on disk can be used: three places are
// searched, MD5 digests compared with the catalogue's and with digests recorded earlier,
// a good copy is brought into the download folder and held open, accepted digests are
// recorded. The rules live here, portable; the file system is reached through
// ItemFileSystem, which the Windows side implements and tests replace.
#pragma once

#include <optional>
#include <string>

#include "catalogue/online_file_info.h"

namespace brisane::catalogue {

// Set once at start-up, read by every check.
struct FileStoreSettings {
  std::wstring downloadDir;
  std::wstring secondDir;      // another folder searched for existing copies
  std::wstring digestFile;     // settings file with the digest records (in the download folder)
  std::wstring digestSection;  // its section
  std::wstring digestKey;      // protection password of the recorded digests
};

class ItemFileSystem {
 public:
  virtual ~ItemFileSystem() = default;
  virtual bool FileExists(const std::wstring& path) = 0;
  virtual bool FolderExists(const std::wstring& path) = 0;
  // Upper-case hex MD5 of the file; empty when it cannot be read.
  virtual std::wstring Md5Hex(const std::wstring& path) = 0;
  virtual void Delete(const std::wstring& path) = 0;
  virtual bool Copy(const std::wstring& from, const std::wstring& to) = 0;  // overwrites
  virtual bool Move(const std::wstring& from, const std::wstring& to) = 0;  // overwrites
  // Opens the file for reading, sharing reads only, and records its handle and size.
  virtual void Hold(COnlinefileinfo& item, const std::wstring& path) = 0;
  virtual std::optional<std::wstring> ReadProfile(const std::wstring& file, const std::wstring& section,
                                                  const std::wstring& key) = 0;
  virtual bool WriteProfile(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                            const std::wstring& value) = 0;
  virtual std::wstring Protect(const std::wstring& value, const std::wstring& password) = 0;  // empty on failure
  virtual std::optional<std::wstring> Unprotect(const std::wstring& stored, const std::wstring& password) = 0;
};

// The checks of one caller: the settings, the file system and the item.
class ItemChecks {
 public:
  ItemChecks(const FileStoreSettings& store, ItemFileSystem& fs) : store_(store), fs_(fs) {}

  std::wstring ItemPath(const COnlinefileinfo& item) const;
  void HoldFile(COnlinefileinfo& item);
  // True when `path` holds a usable copy; `downloadFolder` allows deleting a bad one.
  bool ValidateFile(COnlinefileinfo& item, const std::wstring& path, bool downloadFolder);
  // True when the item still has to be downloaded. With `recordCopies`, a copy brought
  // in from elsewhere also gets its digest recorded (the start-up check does that).
  bool FindValidCopy(COnlinefileinfo& item, bool recordCopies = false);
  bool StoredDigestMatches(COnlinefileinfo& item, const std::wstring& digest);
  // 1 accepted, 0 rejected (file deleted). The file is checked where the download left it
  // (`written`, default ItemPath) and takes the item's path only once accepted.
  int VerifyDownloaded(COnlinefileinfo& item, const std::wstring& written = {});
  void RecordDigest(COnlinefileinfo& item, const std::wstring& settingsFile);

 private:
  bool WriteDigest(const COnlinefileinfo& item, const std::wstring& settingsFile, const std::wstring& digest);

  const FileStoreSettings& store_;
  ItemFileSystem& fs_;
};

}  // namespace brisane::catalogue
