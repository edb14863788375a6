// RC4 as the Windows CryptoAPI applies it to protected values: the key is derived with
// CryptDeriveKey(CALG_RC4) from an MD5 hash of the password in the default provider of
// type PROV_RSA_FULL, which gives a 128-bit key without salt, i.e. the 16 bytes of
// MD5(password). Portable, so native code and our own tools produce the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brisane::util {

class Rc4 {
 public:
  Rc4(const std::uint8_t* key, std::size_t keySize);  // keySize 1..256
  void Apply(std::uint8_t* data, std::size_t size);   // encrypts and decrypts alike

 private:
  std::array<std::uint8_t, 256> s_;
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

// RC4 keyed with MD5(password): the same bytes as CryptEncrypt/CryptDecrypt with the key
// that CryptDeriveKey(CALG_RC4, MD5 hash of the password) gives.
std::string PasswordRc4(std::string_view data, std::string_view password);

}  // namespace brisane::util
