// The embedded payloads: resource ids, the type they are stored under, and loading.
#pragma once

#include <cstdint>
#include <string_view>

#include "resources/resource_file.h"

inline constexpr std::uintptr_t kToolPackageResource = 145;     // 7z archive of the companion tools
inline constexpr std::uintptr_t kImageArchiveResource = 147;    // ZIP archive of the interface pictures
inline constexpr std::uintptr_t kArchiveLibraryResource = 155;  // the 7z extraction library

namespace brisane::resources {

// Reads resource `id` into `target`: with a key, from `encipheredType` deciphered under
// the MD5-derived key of `keyBytes`; with an empty key, plain from `plainType`.
// Nonzero on success; `target` then owns the plain bytes.
int LoadEncryptedResourceFrom(CResourceFile& target, void* module, std::uintptr_t id, std::string_view keyBytes,
                              const wchar_t* encipheredType, const wchar_t* plainType);

}  // namespace brisane::resources

#ifdef _WIN32
#include <windows.h>

// The program's entry to the payloads: `keyText` is converted to the thread's ANSI code
// page; `module` null means the executable. Nonzero on success.
int LoadEncryptedResource(CResourceFile& target, std::uintptr_t id, const wchar_t* keyText, HMODULE module = nullptr);

// The default key texts (settings start from these).
const wchar_t* DefaultPackPassword();
const wchar_t* DefaultZipPassword();
#endif
