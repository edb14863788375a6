// Rewriting a file so that a crash or a power cut leaves the old file or the new one, never
// half of one: the new content is written to `<path>.new` beside it, which then takes the old
// file's place in one step. Every file the program rewrites goes through here.
#pragma once

#include <functional>
#include <string>

// Fills the temporary file (its path is given); false when writing failed.
using FileFiller = std::function<bool(const std::wstring& temporary)>;

// Writes `path` anew: `fill` writes `<path>.new` (which starts empty, or as a copy of `path`
// when `fromCurrent` and `path` exists, for edits of a few entries), then the temporary file
// replaces `path` (MoveFileExW, REPLACE_EXISTING | WRITE_THROUGH) and gets the attributes the
// old file had. False when filling or the replacement failed; `path` is then as it was and
// the temporary file is gone. `error` (optional) receives the Windows error of the failure.
bool ReplaceFileWhole(const std::wstring& path, const FileFiller& fill, bool fromCurrent = false,
                      unsigned long* error = nullptr);

// Test seam: called after the temporary file is written, before it replaces `path`. A seam
// that returns false stops there as a crash would: the temporary file stays, `path` is left
// alone and ReplaceFileWhole returns false. Returns the previous seam.
using ReplaceFileSeam = bool (*)(const std::wstring& temporary, const std::wstring& path);
ReplaceFileSeam SetReplaceFileSeam(ReplaceFileSeam seam);
