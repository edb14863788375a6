#include "util/file_helpers.h"

#include <windows.h>

#include <shlobj.h>

#include <cwchar>
#include <vector>

#include "framework/handles.h"
#include "text/stored_text.h"

namespace {

bool Exists(const wchar_t* path) {
  return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsDotEntry(const wchar_t* name) {
  return std::wcscmp(name, LW(".")) == 0 || std::wcscmp(name, LW("..")) == 0;
}

// Closes a FindFirstFileW search when the scope ends.
class FileSearch {
 public:
  explicit FileSearch(const std::wstring& pattern) : handle_(::FindFirstFileW(pattern.c_str(), &entry_)) {}
  ~FileSearch() {
    if (handle_ != INVALID_HANDLE_VALUE) ::FindClose(handle_);
  }
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;

  bool Found() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Next() { return ::FindNextFileW(handle_, &entry_) != FALSE; }
  const WIN32_FIND_DATAW& Entry() const { return entry_; }

 private:
  WIN32_FIND_DATAW entry_{};
  HANDLE handle_;
};

std::wstring AllEntriesPattern(const std::wstring& folder) {
  return JoinPath(folder, LW("*"));
}

// Where a copy or move of `source` to `destination` lands: inside `destination` when that is
// an existing folder, else `destination` itself.
std::wstring TransferTarget(const wchar_t* source, const wchar_t* destination) {
  if (IsFolder(destination)) return JoinPath(destination, FileNameOf(source));
  return destination;
}

int CheckTransferSource(const wchar_t* source) {
  const DWORD attributes = source ? ::GetFileAttributesW(source) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES) return kTransferSourceMissing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return kTransferSourceIsFolder;
  return 1;
}

}  // namespace

bool EnsureFolder(const std::wstring& folder) {
  if (folder.empty() || IsFolder(folder)) return true;
  ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return IsFolder(folder);
}

int ForceDeleteFile(const wchar_t* path) {
  if (path == nullptr) return 0;
  const DWORD attributes = ::GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  return ::DeleteFileW(path);
}

int DeleteDirectoryTree(const wchar_t* path) {
  if (path == nullptr || !IsFolder(path)) return 0;
  const std::wstring folder = path;
  {
    FileSearch search(AllEntriesPattern(folder));
    for (bool more = search.Found(); more; more = search.Next()) {
      const WIN32_FIND_DATAW& entry = search.Entry();
      if (IsDotEntry(entry.cFileName)) continue;
      const std::wstring child = JoinPath(folder, entry.cFileName);
      ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      BOOL removed;
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        removed = ::DeleteFileW(child.c_str());
      } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        removed = ::RemoveDirectoryW(child.c_str());  // the link only, never what it points to
      } else {
        removed = DeleteDirectoryTree(child.c_str());
      }
      if (!removed) return 0;
    }
  }
  // A read-only folder cannot be removed either.
  const DWORD attributes = ::GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    ::SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
  return ::RemoveDirectoryW(path);
}

int CopyFileTo(const wchar_t* source, const wchar_t* destination, bool failIfExists) {
  if (const int check = CheckTransferSource(source); check < 0) return check;
  if (destination == nullptr) return 0;
  const std::wstring target = TransferTarget(source, destination);
  if (failIfExists && Exists(target.c_str())) return kTransferTargetExists;
  if (!EnsureFolder(FolderPartOf(target))) return kTransferFolderFailed;
  return ::CopyFileW(source, target.c_str(), failIfExists ? TRUE : FALSE);
}

int MoveFileTo(const wchar_t* source, const wchar_t* destination) {
  if (const int check = CheckTransferSource(source); check < 0) return check;
  if (destination == nullptr) return 0;
  const std::wstring target = TransferTarget(source, destination);
  if (!EnsureFolder(ParentDirectory(target))) return kTransferFolderFailed;
  return ::MoveFileExW(source, target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void CollectFiles(const wchar_t* folder, std::vector<_File_PATH_INFO>& files) {
  if (folder == nullptr) return;
  FileSearch search(AllEntriesPattern(folder));
  for (bool more = search.Found(); more; more = search.Next()) {
    const WIN32_FIND_DATAW& entry = search.Entry();
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A linked folder may lead back up the tree; its files are listed where they live.
      if (IsDotEntry(entry.cFileName) || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
      CollectFiles(JoinPath(folder, entry.cFileName).c_str(), files);
    } else {
      files.push_back({JoinPath(folder, entry.cFileName),
                       (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow});
    }
  }
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint64_t FileSizeOf(const wchar_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path == nullptr || !::GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int DetectTextEncoding(const wchar_t* path) {
  constexpr DWORD kSample = 500;
  if (path == nullptr) return kTextOpenFailed;
  brisane::fw::UniqueFile file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return kTextOpenFailed;
  // One byte more than the sample tells whether the file goes on past it.
  unsigned char bytes[kSample + 1];
  DWORD total = 0;
  while (total < sizeof bytes) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), bytes + total, sizeof bytes - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  const bool more = total > kSample;
  return TextEncodingOfSample(bytes, more ? kSample : total, more);
}

std::wstring ModulePath() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) return std::wstring(path.data(), n);
    path.resize(path.size() * 2);
  }
}
