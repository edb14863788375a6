/*
 * Windows side of the item checks: one process-wide FileStoreSettings, filled by SetUpFileStore,
 * and WinItemFileSystem, which maps each ItemFileSystem call onto the program's file, profile and
 * text-protection helpers. Every free function builds a fresh WinItemFileSystem and ItemChecks
 * around FileStore() on each call, so SetUpFileStore has to run before any of them.
 * VerifyDownloaded also writes the size and verdict of each fresh download to the action log.
 */
#include "catalogue/item_files.h"

#include <windows.h>

#include <vector>

#include "text/stored_text.h"
#include "util/action_log.h"
#include "util/file_helpers.h"
#include "util/ini_file.h"
#include "util/replace_file.h"

namespace brisane::catalogue {
namespace {

// A function-local static, created on first use and shared by every caller; each ItemChecks keeps
// a reference into it.
FileStoreSettings& Store() {
  static FileStoreSettings store;
  return store;
}

}  // namespace

void SetUpFileStore(const std::wstring& downloadDir, const std::wstring& protectionKey,
                    const std::wstring& digestFileName, const std::wstring& digestSection,
                    const std::wstring& secondDir) {
  FileStoreSettings& s = Store();
  s.downloadDir = downloadDir;
  s.secondDir = secondDir;
  // With no download folder the digest file stays empty, so WriteDigest returns false and
  // StoredDigestMatches skips that first record file; "D:\dl" with "sums.ini" gives
  // "D:\dl\sums.ini".
  s.digestFile = downloadDir.empty() ? std::wstring() : downloadDir + LW("\\") + digestFileName;
  s.digestSection = digestSection;
  s.digestKey = protectionKey;
}

const FileStoreSettings& FileStore() {
  return Store();
}

bool WinItemFileSystem::FileExists(const std::wstring& path) {
  return ::FileExists(path);
}

bool WinItemFileSystem::FolderExists(const std::wstring& path) {
  return ::IsFolder(path);
}

std::wstring WinItemFileSystem::Md5Hex(const std::wstring& path) {
  return FileMd5Hex(path.c_str(), calculator_);
}

void WinItemFileSystem::Delete(const std::wstring& path) {
  ForceDeleteFile(path.c_str());
}

bool WinItemFileSystem::Copy(const std::wstring& from, const std::wstring& to) {
  return CopyFileTo(from.c_str(), to.c_str(), false) != 0;
}

bool WinItemFileSystem::Move(const std::wstring& from, const std::wstring& to) {
  if (MoveFileTo(from.c_str(), to.c_str()) > 0) return true;
  // The item's own folder may be on another volume.
  return CopyFileTo(from.c_str(), to.c_str(), false) > 0 && ForceDeleteFile(from.c_str()) != 0;
}

void WinItemFileSystem::Hold(COnlinefileinfo& item, const std::wstring& path) {
  item.fileSize = FileSizeOf(path.c_str());
  // FILE_SHARE_READ lets others read the held file but not open it for writing; a failed open
  // stores INVALID_HANDLE_VALUE as it is.
  item.fileHandle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::optional<std::wstring> WinItemFileSystem::ReadProfile(const std::wstring& file, const std::wstring& section,
                                                           const std::wstring& key) {
  // Values longer than 1023 characters come back cut short; a missing or empty value returns 0 and
  // so nullopt, which StoredDigestMatches skips.
  std::vector<wchar_t> buffer(1024);
  const DWORD n = ::GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buffer.data(),
                                             static_cast<DWORD>(buffer.size()), file.c_str());
  if (n == 0) return std::nullopt;
  return std::wstring(buffer.data(), n);
}

bool WinItemFileSystem::WriteProfile(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                                     const std::wstring& value) {
  // The profile line is written into the temporary path ReplaceFileWhole hands over, and the
  // lambda's success is reported back to it.
  return ReplaceFileWhole(
      file,
      [&](const std::wstring& temporary) {
        return ::WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), temporary.c_str()) != FALSE;
      },
      true);
}

std::wstring WinItemFileSystem::Protect(const std::wstring& value, const std::wstring& password) {
  return EncryptText(value, password);
}

std::optional<std::wstring> WinItemFileSystem::Unprotect(const std::wstring& stored, const std::wstring& password) {
  std::wstring plain = DecryptText(stored, password);
  // An empty decryption counts as failure, so StoredDigestMatches records the key with "?" instead
  // of a digest.
  if (plain.empty()) return std::nullopt;
  return plain;
}

std::wstring ItemPath(const COnlinefileinfo& item) {
  // These wrappers use a WinItemFileSystem with no progress calculator.
  WinItemFileSystem fs;
  return ItemChecks(FileStore(), fs).ItemPath(item);
}

void HoldFile(COnlinefileinfo& item) {
  WinItemFileSystem fs;
  ItemChecks(FileStore(), fs).HoldFile(item);
}

bool FindValidCopy(COnlinefileinfo& item, DigestProgress* calculator) {
  WinItemFileSystem fs(calculator);
  return ItemChecks(FileStore(), fs).FindValidCopy(item);
}

bool FindValidCopyQuiet(COnlinefileinfo& item) {
  WinItemFileSystem fs;
  return ItemChecks(FileStore(), fs).FindValidCopy(item, true);
}

int VerifyDownloaded(COnlinefileinfo& item, DigestProgress* calculator, const std::wstring& written) {
  WinItemFileSystem fs(calculator);
  ItemChecks checks(FileStore(), fs);
  // Taken before the check, because an accepted item leaves it with state 3.
  const bool fresh = item.state == 1;
  const std::wstring target = checks.ItemPath(item);
  const std::wstring path = written.empty() ? target : written;
  // Measured before the check, which may move or delete the file.
  const std::uint64_t size = FileSizeOf(path.c_str());
  const int result = checks.VerifyDownloaded(item, written);
  if (fresh) {
    std::wstring verdict;
    if (result == 1)
      verdict =
          item.checkMode == 0 ? L"not checked (the catalogue asks for no check)" : L"MD5 " + item.digest + L" accepted";
    else if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      verdict = L"not accepted (no digest taken, or it could not be renamed), kept as " + path;
    else
      verdict = L"MD5 differs from the catalogue's, deleted";
    LogAction(L"download", target + L": " + std::to_wstring(size) + L" bytes, " + verdict);
  }
  return result;
}

bool StoredDigestMatches(COnlinefileinfo& item, const std::wstring& digest) {
  WinItemFileSystem fs;
  return ItemChecks(FileStore(), fs).StoredDigestMatches(item, digest);
}

void RecordDigest(COnlinefileinfo& item, const std::wstring& settingsFile) {
  WinItemFileSystem fs;
  ItemChecks(FileStore(), fs).RecordDigest(item, settingsFile);
}

}  // namespace brisane::catalogue
