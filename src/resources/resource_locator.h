// Access to the resources of a module. On Windows this is FindResourceW and friends; the
// native build has an in-process table that tests fill, so the readers are testable there.
#pragma once

#include <cstdint>
#include <vector>

namespace brisane::resources {

// Finds resource `id` of `type` in `module` (null: the executable). An id above 0xFFFF is a
// pointer to a wide resource name. On success `data`/`size` describe the resource's bytes,
// which stay valid as long as the module is loaded.
bool LocateModuleResource(void* module, std::uintptr_t id, const wchar_t* type, const void** data, std::uint32_t* size);

#ifndef _WIN32
// Native builds only: adds a resource to the table (any module matches).
void AddTestResource(std::uintptr_t id, const wchar_t* type, std::vector<std::uint8_t> bytes);
void ClearTestResources();
#endif

}  // namespace brisane::resources
