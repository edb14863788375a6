/*
 * Implements the RC4 stream cipher and keys it with the MD5 digest of a password. The constructor
 * runs the key schedule over the 256-byte state, and Apply XORs keystream into the data, keeping
 * i_ and j_ so that later calls continue the stream.
 */
#include "util/rc4.h"

#include <utility>

#include "util/md5.h"

namespace brisane::util {

Rc4::Rc4(const std::uint8_t* key, std::size_t keySize) {
  for (int k = 0; k < 256; ++k) s_[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<std::uint8_t>(j + s_[k] + key[k % keySize]);
    std::swap(s_[k], s_[j]);
  }
}

void Rc4::Apply(std::uint8_t* data, std::size_t size) {
  for (std::size_t n = 0; n < size; ++n) {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    data[n] ^= s_[static_cast<std::uint8_t>(s_[i_] + s_[j_])];
  }
}

// A fresh cipher for each call starts the keystream anew, so applying PasswordRc4 twice with one
// password restores the data.
std::string PasswordRc4(std::string_view data, std::string_view password) {
  const auto key = Md5::Digest(password);
  Rc4 cipher(key.data(), key.size());
  std::string out(data);
  cipher.Apply(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  return out;
}

}  // namespace brisane::util
