/*
 * Turns bytes into upper-case hex of password-keyed RC4 output and back; hex that cannot be read
 * gives an empty string, and the recovered text ends at its first NUL.
 */
#include "util/protected_text.h"

#include "util/hex_text.h"
#include "util/rc4.h"

namespace brisane::util {

std::string ProtectBytes(std::string_view plain, std::string_view password) {
  return ToUpperHex(PasswordRc4(plain, password));
}

std::string UnprotectBytes(std::string_view stored, std::string_view password) {
  const auto bytes = DecodeHexLenient(stored);
  if (!bytes) return std::string();
  std::string plain = PasswordRc4(*bytes, password);
  if (const auto nul = plain.find('\0'); nul != std::string::npos) plain.erase(nul);
  return plain;
}

}  // namespace brisane::util
