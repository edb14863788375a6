// Pictures and other members of the embedded image archive.
//
// The archive itself is reached through a replaceable reader, so this layer does not depend
// on the archive code: the application installs a reader once the archive is open, tests
// install one that serves bytes from memory.
#pragma once

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <cstdint>
#include <memory>

// Returns a block to free with std::free holding the member's bytes and stores their count
// in *size; null when there is no such member. Called by one thread at a time.
using PackageReader = std::uint8_t* (*)(const wchar_t* name, std::uint32_t* size);

// Installs the reader (null: no archive); returns the previous one.
PackageReader SetPackageReader(PackageReader reader);

// The bytes of an archive member (free with std::free) and their count; null with a count of
// 0 when the member is missing or no archive is installed. Backslashes in `name` are read as
// the archive's forward slashes.
std::uint8_t* ReadPackageFile(const wchar_t* name, std::uint32_t* size);

// A GDI+ image made from a copy of the bytes; takes ownership of `buffer` (allocated with
// std::malloc) and frees it. Null when the bytes are not a picture GDI+ can read.
std::unique_ptr<Gdiplus::Image> ImageFromBytes(std::uint8_t* buffer, std::uint32_t size);

// ReadPackageFile, then ImageFromBytes.
std::unique_ptr<Gdiplus::Image> LoadPackageImage(const wchar_t* name);
