// The boot store of the simulator: objects (entries) with their elements, kept as a readable
// text file. Identifiers, element names and value forms are those of the system's
// boot-configuration tool; everything here is portable and works on UTF-8 texts.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bcdsim {

// Object types, as the store text names them.
inline constexpr std::string_view kTypeBootMgr = "bootmgr";
inline constexpr std::string_view kTypeFwBootMgr = "fwbootmgr";
inline constexpr std::string_view kTypeOsLoader = "osloader";
inline constexpr std::string_view kTypeResume = "resume";
inline constexpr std::string_view kTypeMemDiag = "memdiag";
inline constexpr std::string_view kTypeNtldr = "ntldr";
inline constexpr std::string_view kTypeBootSector = "bootsector";
inline constexpr std::string_view kTypeStartup = "startup";
inline constexpr std::string_view kTypeDevice = "device";    // device options (ramdisk options)
inline constexpr std::string_view kTypeInherit = "inherit";  // settings inherited by applications

bool IsKnownType(std::string_view type);

struct BcdObject {
  std::string id;    // "{bootmgr}" for well-known objects, else "{guid}" in lower case
  std::string type;  // one of the kType values
  std::vector<std::pair<std::string, std::string>> elements;  // canonical name, canonical value

  const std::string* Find(std::string_view element) const;
  void Set(const std::string& element, const std::string& value);  // keeps element-table order
  bool Erase(std::string_view element);
};

struct BcdStore {
  std::string current;  // system store only: the loader entry of the running system
  unsigned serial = 0;  // identifiers made by /create and /copy without one
  std::vector<BcdObject> objects;

  BcdObject* Find(std::string_view id);
  const BcdObject* Find(std::string_view id) const;
};

// The store text: a [store] section (current, serial) and one [identifier] section per
// object with "type" first and then its elements, "name = value" one a line. ';' starts a
// comment line. ParseStore checks names, types and values as the tool would; false with a
// message for a text the tool would call corrupt.
bool ParseStore(std::string_view text, BcdStore& store, std::string& error);
std::string FormatStore(const BcdStore& store);

// ---- identifiers ----

// The well-known objects: name ("{bootmgr}"), fixed GUID text and type.
struct WellKnown {
  std::string_view name;
  std::string_view guid;
  std::string_view type;
  std::string_view heading;  // the /enum heading of such an object
};
const WellKnown* FindWellKnown(std::string_view nameOrGuid);  // case-insensitive
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in either case.
bool IsGuidText(std::string_view text);

// ---- elements ----

enum class ValueKind { String, Boolean, Integer, Device, Id, IdList, Choice };

struct ElementInfo {
  std::string_view name;
  ValueKind kind;
  unsigned appliesTo;             // ElementScope bits
  std::string_view choices = {};  // Choice: values separated by '|', in their display case
};
enum ElementScope : unsigned {
  kScopeApplications = 1,  // every boot application and inherited-settings object
  kScopeManagers = 2,      // boot managers
  kScopeLoaders = 4,       // OS loaders
  kScopeResume = 8,        // resume applications
  kScopeDevices = 16,      // device options
};
const ElementInfo* FindElement(std::string_view name);  // case-insensitive
bool ElementAppliesTo(const ElementInfo& element, std::string_view type);
// Position of the element in the table: the order /enum and the store text list elements in.
std::size_t ElementOrder(std::string_view name);

// Canonical form of a value for the element, or false when the tool refuses it. Identifier
// values are not checked here (they need the store).
bool CanonicalScalar(const ElementInfo& element, std::string_view value, std::string& canonical);
// A device value: boot, partition=X:, ramdisk=[X:]\path,{options}, file=[X:]\path,
// vhd=[X:]\path, locate. Drive letters become upper case.
bool CanonicalDevice(std::string_view value, std::string& canonical);

}  // namespace bcdsim
