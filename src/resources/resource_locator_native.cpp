// The native stand-in for the module resources: a table filled by tests.
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "resources/resource_locator.h"

namespace brisane::resources {
namespace {

// One map from an (id, type) pair to the resource bytes, guarded by one mutex.
struct Table {
  std::mutex lock;
  std::map<std::pair<std::uintptr_t, std::wstring>, std::vector<std::uint8_t>> items;
};
// The function-local static is built on first use, and C++ makes that first construction
// thread-safe.
Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

// The module is ignored. A found entry yields a pointer into its vector, valid until the entry is
// replaced or the table cleared.
bool LocateModuleResource(void*, std::uintptr_t id, const wchar_t* type, const void** data, std::uint32_t* size) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  // A null type is looked up as the empty string.
  auto it = t.items.find({id, type ? type : L""});
  if (it == t.items.end()) return false;
  *data = it->second.data();
  *size = static_cast<std::uint32_t>(it->second.size());
  return true;
}

void AddTestResource(std::uintptr_t id, const wchar_t* type, std::vector<std::uint8_t> bytes) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  // Adding the same id and type again replaces the bytes and invalidates pointers handed out for
  // them.
  t.items[{id, type}] = std::move(bytes);
}

void ClearTestResources() {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  t.items.clear();
}

}  // namespace brisane::resources
