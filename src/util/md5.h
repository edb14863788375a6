// MD5 in portable code: for the build-time tools, native code and key derivation.
// The program's file digests use the platform's hashing (CryptoAPI) instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brisane::util {

class Md5 {
 public:
  Md5();
  void Update(const void* data, std::size_t size);
  std::array<std::uint8_t, 16> Finish();  // the object must not be updated afterwards

  static std::array<std::uint8_t, 16> Digest(const void* data, std::size_t size);
  static std::array<std::uint8_t, 16> Digest(std::string_view bytes) { return Digest(bytes.data(), bytes.size()); }
  // Lower-case hex of the digest, 32 characters.
  static std::string HexDigest(std::string_view bytes);

 private:
  void Block(const std::uint8_t* block);
  std::uint32_t state_[4];
  std::uint64_t length_ = 0;
  std::uint8_t buffer_[64];
  std::size_t buffered_ = 0;
};

}  // namespace brisane::util
