#include "util/replace_file.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<ReplaceFileSeam> g_seam{nullptr};
std::mutex g_lock;  // one replacement at a time: two writers of one file share its temporary name

// The temporary file's data on the disk, so that a power cut after the rename finds the
// new content under the name rather than a file whose blocks were never written.
bool FlushToDisk(const std::wstring& file) {
  const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const BOOL flushed = ::FlushFileBuffers(h);
  const DWORD code = ::GetLastError();
  ::CloseHandle(h);
  if (!flushed) ::SetLastError(code);
  return flushed != FALSE;
}

}  // namespace

ReplaceFileSeam SetReplaceFileSeam(ReplaceFileSeam seam) {
  return g_seam.exchange(seam);
}

bool ReplaceFileWhole(const std::wstring& path, const FileFiller& fill, bool fromCurrent, unsigned long* error) {
  std::lock_guard<std::mutex> hold(g_lock);
  const std::wstring temporary = path + L".new";
  const auto fail = [&](DWORD code, bool removeTemporary) {
    if (removeTemporary) {
      ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(temporary.c_str());
    }
    if (error) *error = code;
    return false;
  };
  // What an earlier crash left beside the file is not this run's content.
  ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(temporary.c_str());
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // A folder or a read-only file in the file's place is not overridden (not every file
  // system refuses to replace a read-only file).
  if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    return fail(ERROR_ACCESS_DENIED, false);
  }
  if (fromCurrent && exists) {
    if (!::CopyFileW(path.c_str(), temporary.c_str(), FALSE)) return fail(::GetLastError(), true);
    // The profile functions cannot rewrite a hidden file.
    ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  ::SetLastError(ERROR_SUCCESS);
  if (!fill(temporary)) {
    const DWORD code = ::GetLastError();
    return fail(code ? code : ERROR_WRITE_FAULT, true);
  }
  // Written through the profile functions: flushed to the file before it moves.
  ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, temporary.c_str());
  const DWORD written = ::GetFileAttributesW(temporary.c_str());
  if (written == INVALID_FILE_ATTRIBUTES) return true;  // nothing to write (no entry removed from no file)
  // The new file stays hidden (or system) as the old one was, before it takes its place.
  const DWORD kept = exists ? attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) : 0;
  if (kept && (written & kept) != kept)
    ::SetFileAttributesW(temporary.c_str(), (written & ~FILE_ATTRIBUTE_NORMAL) | kept);
  if (!FlushToDisk(temporary)) return fail(::GetLastError(), true);
  if (const ReplaceFileSeam seam = g_seam.load(); seam && !seam(temporary, path)) {
    if (error) *error = ERROR_OPERATION_ABORTED;
    return false;
  }
  if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(::GetLastError(), true);
  }
  return true;
}
