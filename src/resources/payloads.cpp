/*
 * Loads one embedded payload into a caller's CResourceFile, either straight from the plain type or
 * through a temporary CResourceDecrypt whose deciphered buffer is then moved into the target.
 */
#include "resources/payloads.h"

#include "resources/xtea.h"

namespace brisane::resources {

int LoadEncryptedResourceFrom(CResourceFile& target, void* module, std::uintptr_t id, std::string_view keyBytes,
                              const wchar_t* encipheredType, const wchar_t* plainType) {
  if (keyBytes.empty()) return target.OpenResource(module, id, plainType);
  const XteaKey key = XteaKeyFromText(keyBytes);
  CResourceDecrypt plain;
  plain.Close();
  if (!plain.OpenResource(module, id, encipheredType)) return 0;
  // Decrypt copies its input before it frees the old buffer, so the reader can pass its own buffer
  // here.
  if (!plain.Decrypt(plain.Data(), plain.Length(), key.data())) return 0;
  const std::uint32_t length = plain.Length();
  std::uint8_t* bytes = plain.Detach();
  target.Attach(bytes, length, false);
  // Success needs the target to hold exactly the moved buffer. Attach ignores a zero length, and
  // CResourceZip's Attach closes the file when no archive opens over the bytes.
  return target.IsOpen() && target.Data() == bytes ? 1 : 0;
}

}  // namespace brisane::resources
