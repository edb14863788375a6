/*
 * Windows entry to the payloads. It turns the wide key text into narrow bytes in the thread's ANSI
 * code page and resolves a null module to the executable. Both go to LoadEncryptedResourceFrom,
 * with BINARY as the enciphered type.
 */
#include <windows.h>

#include <string>

#include "resources/payload_keys.h"
#include "resources/payloads.h"
#include "text/stored_text.h"

int LoadEncryptedResource(CResourceFile& target, std::uintptr_t id, const wchar_t* keyText, HMODULE module) {
  std::string key;
  if (keyText && *keyText) {
    const int n = ::WideCharToMultiByte(CP_THREAD_ACP, 0, keyText, -1, nullptr, 0, nullptr, nullptr);
    // 0 means the conversion failed and 1 means it produced only the terminator. Either way the
    // load fails instead of falling back to the plain payload.
    if (n <= 1) return 0;
    key.resize(static_cast<std::size_t>(n));
    ::WideCharToMultiByte(CP_THREAD_ACP, 0, keyText, -1, key.data(), n, nullptr, nullptr);
    // n counted the terminating null, so dropping one byte leaves only the key bytes: n = 6 gives
    // a 5-byte key.
    key.resize(static_cast<std::size_t>(n - 1));
  }
  // A null module becomes the executable's own handle.
  if (!module) module = ::GetModuleHandleW(nullptr);
  // The type name also stands plainly in the resource directory; no use hiding it here.
  return brisane::resources::LoadEncryptedResourceFrom(target, module, id, key, L"BINARY", LW("PLAINDATA"));
}

const wchar_t* DefaultPackPassword() {
  return LW(BRISANE_PACK_KEY_TEXT);
}
const wchar_t* DefaultZipPassword() {
  return LW(BRISANE_ZIP_KEY_TEXT);
}
