// Run-time side of the stored texts: decode once, cache by the stored form's address.
#pragma once

#include <cstddef>

// Returns the plain text of a stored form; never null. On allocation failure the
// fallback text "Not enought memory" is returned and nothing is cached.
const wchar_t* DecodeLiteralW(const char* stored);
const char* DecodeLiteralA(const char* stored);

// Releases both caches. Called once at process end; no decoded text may be used afterwards.
void FreeDecodedLiterals();

namespace brisane::text {

// Memory for cache nodes and work buffers; replaceable so tests can make it fail.
struct LiteralAllocator {
  void* (*allocate)(std::size_t bytes);
  void (*release)(void* block);
};
LiteralAllocator SetLiteralAllocator(LiteralAllocator allocator);  // returns the previous one

// Number of nodes in each cache (for tests and diagnostics).
std::size_t CachedLiteralCountW();
std::size_t CachedLiteralCountA();

// Decodes a stored form into UTF-8 bytes without touching the caches. Returns the byte
// count, or -1 when the stored form is malformed. `out` needs StoredPlainCapacity bytes.
std::size_t StoredPlainCapacity(const char* stored);
long UnscrambleStored(const char* stored, unsigned char* out);

}  // namespace brisane::text
