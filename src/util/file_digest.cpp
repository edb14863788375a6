#include "util/file_digest.h"

#include <windows.h>

#include <wincrypt.h>

#include <memory>

#include "framework/handles.h"

namespace {

// Reads this large keep the per-call overhead small; the digest does not depend on them.
constexpr DWORD kChunk = 1 << 20;

class Md5Hash {
 public:
  Md5Hash() {
    if (::CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
      if (!::CryptCreateHash(provider_, CALG_MD5, 0, 0, &hash_)) hash_ = 0;
  }
  ~Md5Hash() {
    if (hash_) ::CryptDestroyHash(hash_);
    if (provider_) ::CryptReleaseContext(provider_, 0);
  }
  Md5Hash(const Md5Hash&) = delete;
  Md5Hash& operator=(const Md5Hash&) = delete;

  bool Ready() const { return hash_ != 0; }
  bool Update(const BYTE* data, DWORD size) { return size == 0 || ::CryptHashData(hash_, data, size, 0); }
  bool Finish(std::array<std::uint8_t, 16>& out) {
    DWORD length = static_cast<DWORD>(out.size());
    return ::CryptGetHashParam(hash_, HP_HASHVAL, out.data(), &length, 0) && length == out.size();
  }

 private:
  HCRYPTPROV provider_ = 0;
  HCRYPTHASH hash_ = 0;
};

// Keeps the watcher's running flag set for the scope.
class RunningFlag {
 public:
  explicit RunningFlag(DigestProgress* progress) : progress_(progress) {
    if (progress_) {
      progress_->done = 0;
      progress_->total = 0;
      progress_->running = true;
    }
  }
  ~RunningFlag() {
    if (progress_) progress_->running = false;
  }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  DigestProgress* progress_;
};

}  // namespace

FileDigest ComputeFileMd5(const wchar_t* path, DigestProgress* progress) {
  FileDigest result;
  RunningFlag running(progress);
  if (path == nullptr || ::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return result;
  brisane::fw::UniqueFile file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    result.status = DigestStatus::kOpenFailed;
    return result;
  }
  // Only the bytes the file held when opened count; a size that cannot be read means
  // reading to the end.
  LARGE_INTEGER size;
  const bool sizeKnown = ::GetFileSizeEx(file.Get(), &size) != FALSE;
  const std::uint64_t limit = sizeKnown ? static_cast<std::uint64_t>(size.QuadPart) : ~0ull;
  if (progress && sizeKnown) progress->total = limit;

  Md5Hash hash;
  if (!hash.Ready()) {
    result.status = DigestStatus::kHashFailed;
    return result;
  }
  const std::unique_ptr<BYTE[]> buffer(new BYTE[kChunk]);
  while (result.bytes < limit) {
    if (progress && progress->cancel) {
      result.status = DigestStatus::kCancelled;
      return result;
    }
    const DWORD want = static_cast<DWORD>(limit - result.bytes < kChunk ? limit - result.bytes : kChunk);
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buffer.get(), want, &got, nullptr)) {
      result.status = DigestStatus::kReadFailed;
      return result;
    }
    if (got == 0) break;  // the file shrank, or its size was unknown: the end
    if (!hash.Update(buffer.get(), got)) {
      result.status = DigestStatus::kHashFailed;
      return result;
    }
    result.bytes += got;
    if (progress) progress->done = result.bytes;
  }
  result.status = hash.Finish(result.md5) ? DigestStatus::kOk : DigestStatus::kHashFailed;
  return result;
}

std::wstring Md5HexUpper(const std::array<std::uint8_t, 16>& md5) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring hex(32, L'0');
  for (std::size_t i = 0; i < md5.size(); ++i) {
    hex[2 * i] = kDigits[md5[i] >> 4];
    hex[2 * i + 1] = kDigits[md5[i] & 15];
  }
  return hex;
}

std::wstring FileMd5Hex(const wchar_t* path, DigestProgress* progress) {
  const FileDigest digest = ComputeFileMd5(path, progress);
  return digest.status == DigestStatus::kOk ? Md5HexUpper(digest.md5) : std::wstring();
}
