/*
 * Finds a module resource by numeric id or by name pointer, loads and locks it, and reports the
 * locked bytes and their size.
 */
#include <windows.h>

#include "resources/resource_locator.h"

namespace brisane::resources {

bool LocateModuleResource(void* module, std::uintptr_t id, const wchar_t* type, const void** data,
                          std::uint32_t* size) {
  // A null handle makes FindResourceW search the executable.
  HMODULE hModule = static_cast<HMODULE>(module);
  // Ids up to 0xFFFF go through MAKEINTRESOURCEW as integer resources; larger values are used as
  // name pointers.
  const wchar_t* name = id <= 0xFFFF ? MAKEINTRESOURCEW(id) : reinterpret_cast<const wchar_t*>(id);
  HRSRC found = ::FindResourceW(hModule, name, type);
  if (!found) return false;
  const DWORD bytes = ::SizeofResource(hModule, found);
  HGLOBAL loaded = ::LoadResource(hModule, found);
  const void* locked = loaded ? ::LockResource(loaded) : nullptr;
  // A resource of size zero is reported as not found.
  if (!locked || bytes == 0) return false;
  *data = locked;
  *size = bytes;
  return true;
}

}  // namespace brisane::resources
