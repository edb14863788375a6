// File-system helpers shared by the pages and workers: forced removal, copying and moving
// into folders that may not exist yet, listing a folder tree, file sizes and text
// encodings. Paths are wide Windows paths. Nothing here keeps state or shows a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/file_digest.h"
#include "util/path_text.h"
#include "util/random_name.h"
#include "util/text_encoding.h"

// One file found below a folder, with its size in bytes.
struct _File_PATH_INFO {
  std::wstring path;
  std::uint64_t size = 0;
};

// Result codes of CopyFileTo and MoveFileTo besides the Windows call's own result
// (non-zero on success, 0 on failure).
enum FileTransferResult : int {
  kTransferSourceMissing = -1,
  kTransferSourceIsFolder = -2,
  kTransferTargetExists = -3,  // CopyFileTo with failIfExists only
  kTransferFolderFailed = -4,  // the destination folder could not be made
};

// Removes a file, read-only or not. Null path or a folder: 0; a missing file: 1 (nothing to
// do); otherwise DeleteFileW's result.
int ForceDeleteFile(const wchar_t* path);

// Removes a folder with everything in it, read-only entries included. A link (junction or
// symbolic link) inside is removed itself; what it points to is left alone. Stops at the
// first entry it cannot remove and returns 0, leaving the rest. Null path or a path that is
// not a folder: 0. Non-zero when the folder is gone.
int DeleteDirectoryTree(const wchar_t* path);

// Copies a file to `destination`, making the destination's folder (with its parents) when
// needed. When `destination` is an existing folder the copy lands inside it under the
// source's name. Returns a FileTransferResult code or CopyFileW's result.
int CopyFileTo(const wchar_t* source, const wchar_t* destination, bool failIfExists);

// Moves a file like CopyFileTo copies it; an existing target file is replaced. The move stays
// on one volume. Returns a FileTransferResult code or MoveFileExW's result.
int MoveFileTo(const wchar_t* source, const wchar_t* destination);

// Appends every file below `folder`, depth first, in the order the file system lists them.
// `files` is not emptied first. Linked folders (junctions, symbolic links) are not entered.
void CollectFiles(const wchar_t* folder, std::vector<_File_PATH_INFO>& files);

// Makes `folder` with all its parents. True when it exists afterwards; an empty path is taken
// as the current folder, which exists.
bool EnsureFolder(const std::wstring& folder);

// True when `path` names an existing file (not a folder), or an existing folder.
bool FileExists(const std::wstring& path);
bool IsFolder(const std::wstring& path);

// The file's size in bytes; 0 when it cannot be read.
std::uint64_t FileSizeOf(const wchar_t* path);

// Full path of the running executable, whatever its length.
std::wstring ModulePath();

// The encoding of a text file from its first 500 bytes: a TextEncoding code.
int DetectTextEncoding(const wchar_t* path);
