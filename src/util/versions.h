// Dotted version numbers ("2.1.0.15") as the catalogue and file resources give them.
#pragma once

// Compares two versions of up to four dotted integer fields; fields a text does not
// reach read as 0. Returns 1 when `first` is newer, -1 when older, 0 when equal and
// -2 when either text is missing (null).
int CompareVersions(const wchar_t* first, const wchar_t* second);
