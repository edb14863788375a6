// XTEA (32 cycles) over little-endian 64-bit blocks in electronic code book mode, and the
// key derivation of the embedded payloads: the MD5 digest of the key text read as four
// little-endian 32-bit words. Portable, shared by the program and the build-time sealer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brisane::resources {

using XteaKey = std::array<std::uint32_t, 4>;

inline constexpr std::uint32_t kXteaDelta = 0x9E3779B9u;
inline constexpr unsigned kXteaCycles = 32;

// Key text in the bytes the program sees (the thread's ANSI code page, no terminator).
XteaKey XteaKeyFromText(std::string_view keyText);

void XteaEncipher(std::uint32_t v[2], const XteaKey& key);
void XteaDecipher(std::uint32_t v[2], const XteaKey& key);

// Length rounded up to whole 8-byte blocks.
constexpr std::size_t XteaPaddedLength(std::size_t length) {
  return (length + 7) / 8 * 8;
}

// Deciphers `padded` bytes of `in` (a multiple of 8) into `out`, block by block.
void XteaDecipherBuffer(const std::uint8_t* in, std::uint8_t* out, std::size_t padded, const XteaKey& key);

// Enciphers a payload as the program's reader expects: zero-padded to whole blocks.
std::vector<std::uint8_t> SealPayload(const std::uint8_t* data, std::size_t length, const XteaKey& key);

}  // namespace brisane::resources
