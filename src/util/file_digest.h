// MD5 digests of files, through the platform's hashing (CryptoAPI), read in large chunks.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

// Counters of a running digest that another thread may read to show progress.
struct DigestProgress {
  std::atomic<std::uint64_t> total{0};  // the file's size; 0 while unknown
  std::atomic<std::uint64_t> done{0};   // bytes hashed so far
  std::atomic<bool> running{false};     // set while a digest is being taken
  std::atomic<bool> cancel{false};      // set by the watcher to stop early (the result is then a failure)
};

enum class DigestStatus {
  kOk,
  kMissing,     // no such file
  kOpenFailed,  // the file exists but cannot be opened for reading
  kReadFailed,  // a read failed part-way
  kHashFailed,  // the platform's hashing is not available
  kCancelled,
};

struct FileDigest {
  DigestStatus status = DigestStatus::kMissing;
  std::array<std::uint8_t, 16> md5{};
  std::uint64_t bytes = 0;  // bytes hashed
};

// MD5 of the file's bytes up to the size it had when opened. `progress` may be null.
FileDigest ComputeFileMd5(const wchar_t* path, DigestProgress* progress = nullptr);

// The digest as 32 upper-case hexadecimal digits (an empty file has one too), or an empty
// text when no digest could be taken (missing file, open or read failure).
std::wstring FileMd5Hex(const wchar_t* path, DigestProgress* progress = nullptr);

// 32 upper-case hexadecimal digits of a digest.
std::wstring Md5HexUpper(const std::array<std::uint8_t, 16>& md5);
