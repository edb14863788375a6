// Rules of the personal-data copy that need no file system: the outcome tally and the
// report built from it, where each file lands, the long-path form of a path, which folders a
// copy has to make, and how often the progress count is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The three kinds of personal folder, in the order of every list and checkbox row.
enum DataKind : int { kDataDocuments = 0, kDataDesktop = 1, kDataFavorites = 2, kDataKindCount = 3 };

// Bit of a kind in a kind mask.
constexpr unsigned DataKindBit(int kind) {
  return 1u << kind;
}

struct DataKindInfo {
  int csidl;                 // the shell's folder id (SHGetFolderPathW)
  const wchar_t* subfolder;  // its subfolder under a backup folder
  const wchar_t* label;      // its name in status texts
};
const DataKindInfo& DataKindOf(int kind);

// The folder below the download folder that holds personal-data backups: the data-keeping
// step writes there and the personal data page offers it first.
const wchar_t* PersonalBackupFolderName();

// What happened to one file.
enum class CopyOutcome { kCopied, kSkipped, kFailed };

struct CopyFailure {
  std::wstring path;    // as shown to the user
  std::wstring reason;  // the system's error text
};

// Counts of a copy run and the first few failures by name. Adding a file costs the same
// however many came before.
class CopyTally {
 public:
  static constexpr std::size_t kNamedFailures = 5;

  void Add(CopyOutcome outcome) { Add(outcome, {}, {}); }
  void Add(CopyOutcome outcome, std::wstring_view path, std::wstring_view reason);
  void Merge(const CopyTally& other);

  std::uint64_t Copied() const { return m_copied; }
  std::uint64_t Skipped() const { return m_skipped; }
  std::uint64_t Failed() const { return m_failed; }
  std::uint64_t Total() const { return m_copied + m_skipped + m_failed; }
  const std::vector<CopyFailure>& FirstFailures() const { return m_firstFailures; }

 private:
  std::uint64_t m_copied = 0;
  std::uint64_t m_skipped = 0;
  std::uint64_t m_failed = 0;
  std::vector<CopyFailure> m_firstFailures;
};

enum class DataOperation { kBackup, kRestore };

// The final message of a copy run: the counts and, when files failed, the first of them.
std::wstring CopyReportText(DataOperation operation, const CopyTally& tally);

// Status line while a kind is listed, and while its files are copied (file i of n).
std::wstring CopyStartText(DataOperation operation, std::wstring_view label);
std::wstring CopyProgressText(DataOperation operation, std::wstring_view label, std::uint64_t i, std::uint64_t n);

// Where `file` (found below `sourceRoot`) lands below `targetRoot`: the target root directly
// followed by the part of the path after the source root. Empty when `file` does not lie
// below `sourceRoot`.
std::wstring TargetPathFor(std::wstring_view sourceRoot, std::wstring_view targetRoot, std::wstring_view file);

// The extended-length form of a full path ("\\?\C:\..." or "\\?\UNC\server\share\..."), which
// Windows accepts beyond 260 characters: forward slashes become backslashes, runs of
// separators one, a trailing separator goes (but a drive root keeps its own). A path
// already in that form, or not a full path, is returned unchanged.
std::wstring ExtendedLengthPath(std::wstring_view path);
// The same path as the user knows it, without the extended-length prefix.
std::wstring DisplayPath(std::wstring_view path);

// True when `path` is `folder` or lies below it (letter case aside, either path form).
bool IsSameOrInsideFolder(std::wstring_view path, std::wstring_view folder);

// The folders to make, outermost first, so that `folder` (a full path, in either form)
// exists: every ancestor below the root, and the folder itself. The root is not included.
std::vector<std::wstring> FolderChain(std::wstring_view folder);

// Decides when the progress count is worth a new status text: for the first and the last
// file, and otherwise at most once per interval, so a run over many small files spends its
// time copying rather than repainting.
class ProgressPacer {
 public:
  explicit ProgressPacer(std::uint64_t intervalMs = 100) : m_intervalMs(intervalMs) {}
  bool ShouldShow(std::uint64_t i, std::uint64_t n, std::uint64_t nowMs);

 private:
  std::uint64_t m_intervalMs;
  bool m_shown = false;
  std::uint64_t m_lastMs = 0;
};
