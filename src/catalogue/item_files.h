// The item checks on the real file system: the file-store settings of the run and the
// operations the pages call, each with the digest calculator whose counters they show.
#pragma once

#include <string>

#include "catalogue/item_checks.h"
#include "util/file_digest.h"

namespace brisane::catalogue {

// Set once by the start-up worker: download folder, protection key, digest file name and
// digest section; `secondDir` is another folder searched for existing copies.
void SetUpFileStore(const std::wstring& downloadDir, const std::wstring& protectionKey,
                    const std::wstring& digestFileName, const std::wstring& digestSection,
                    const std::wstring& secondDir = {});
const FileStoreSettings& FileStore();

// ItemFileSystem over Win32, the file helpers and the value protection. Digests are taken
// with `calculator` (may be null) so that another thread can show progress.
class WinItemFileSystem : public ItemFileSystem {
 public:
  explicit WinItemFileSystem(DigestProgress* calculator = nullptr) : calculator_(calculator) {}
  bool FileExists(const std::wstring& path) override;
  bool FolderExists(const std::wstring& path) override;
  std::wstring Md5Hex(const std::wstring& path) override;
  void Delete(const std::wstring& path) override;
  bool Copy(const std::wstring& from, const std::wstring& to) override;
  bool Move(const std::wstring& from, const std::wstring& to) override;
  void Hold(COnlinefileinfo& item, const std::wstring& path) override;
  std::optional<std::wstring> ReadProfile(const std::wstring& file, const std::wstring& section,
                                          const std::wstring& key) override;
  bool WriteProfile(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value) override;
  std::wstring Protect(const std::wstring& value, const std::wstring& password) override;
  std::optional<std::wstring> Unprotect(const std::wstring& stored, const std::wstring& password) override;

 private:
  DigestProgress* calculator_;
};

std::wstring ItemPath(const COnlinefileinfo& item);
void HoldFile(COnlinefileinfo& item);
bool FindValidCopy(COnlinefileinfo& item, DigestProgress* calculator);
// The start-up twin: no progress, and a copy brought in from elsewhere is recorded.
bool FindValidCopyQuiet(COnlinefileinfo& item);
// `written`: where the download left the file (default: ItemPath).
int VerifyDownloaded(COnlinefileinfo& item, DigestProgress* calculator, const std::wstring& written = {});
bool StoredDigestMatches(COnlinefileinfo& item, const std::wstring& digest);
void RecordDigest(COnlinefileinfo& item, const std::wstring& settingsFile);

}  // namespace brisane::catalogue
