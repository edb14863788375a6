#include "bcd_store.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "util/ascii_case.h"

namespace bcdsim {
namespace {

constexpr WellKnown kWellKnown[] = {
    {"{bootmgr}", "{9dea862c-5cdd-4e70-acc1-f32b344d4795}", kTypeBootMgr, "Windows Boot Manager"},
    {"{fwbootmgr}", "{a5a30fa2-3d06-4e9f-b5f4-a01df9d1fcba}", kTypeFwBootMgr, "Firmware Boot Manager"},
    {"{memdiag}", "{b2721d73-1db4-4c62-bf78-c548a880142d}", kTypeMemDiag, "Windows Memory Tester"},
    {"{ntldr}", "{466f5a88-0af2-4f76-9038-095b170dc21c}", kTypeNtldr, "Windows Legacy OS Loader"},
    {"{ramdiskoptions}", "{ae5534e0-a924-466c-b836-758539a3ee3a}", kTypeDevice, "Device options"},
    {"{dbgsettings}", "{4636856e-540f-4170-a130-a84776f4c654}", kTypeInherit, "Debugger Settings"},
    {"{emssettings}", "{0ce4991b-e6b3-4b16-b23c-5e0d9250e5d9}", kTypeInherit, "EMS Settings"},
    {"{badmemory}", "{5189b25c-5558-4bf2-bca4-289b11bd29e2}", kTypeInherit, "RAM Defects"},
    {"{bootloadersettings}", "{6efb52bf-1766-41db-a6b3-0ee5eff72bd7}", kTypeInherit, "Boot Loader Settings"},
    {"{globalsettings}", "{7ea2e1ac-2e61-4728-aaa3-896d9d0a9f0e}", kTypeInherit, "Global Settings"},
    {"{hypervisorsettings}", "{7ff607e0-4395-11db-b0de-0800200c9a66}", kTypeInherit, "Hypervisor Settings"},
    {"{resumeloadersettings}", "{1afa9c49-16ab-4a5c-901b-212802da9460}", kTypeInherit, "Resume Loader Settings"},
};

constexpr unsigned kApp = kScopeApplications;
constexpr unsigned kMgr = kScopeManagers;
constexpr unsigned kLdr = kScopeLoaders;
constexpr unsigned kRes = kScopeResume;
constexpr unsigned kDev = kScopeDevices;

// In the order the tool lists them.
constexpr ElementInfo kElements[] = {
    {"device", ValueKind::Device, kApp},
    {"path", ValueKind::String, kApp},
    {"description", ValueKind::String, kApp | kDev},
    {"locale", ValueKind::String, kApp},
    {"inherit", ValueKind::IdList, kApp | kDev},
    {"recoveryenabled", ValueKind::Boolean, kApp},
    {"recoverysequence", ValueKind::IdList, kApp},
    {"bootdebug", ValueKind::Boolean, kApp},
    {"bootems", ValueKind::Boolean, kApp},
    {"nointegritychecks", ValueKind::Boolean, kApp},
    {"testsigning", ValueKind::Boolean, kApp},
    {"isolatedcontext", ValueKind::Boolean, kApp},
    {"debugtype", ValueKind::Choice, kApp, "Serial|1394|USB|NET|Local"},
    {"debugport", ValueKind::Integer, kApp},
    {"baudrate", ValueKind::Integer, kApp},
    {"default", ValueKind::Id, kMgr},
    {"resumeobject", ValueKind::Id, kMgr | kLdr},
    {"displayorder", ValueKind::IdList, kMgr},
    {"bootsequence", ValueKind::IdList, kMgr},
    {"toolsdisplayorder", ValueKind::IdList, kMgr},
    {"timeout", ValueKind::Integer, kMgr},
    {"displaybootmenu", ValueKind::Boolean, kMgr},
    {"noerrordisplay", ValueKind::Boolean, kMgr},
    {"resume", ValueKind::Boolean, kMgr},
    {"osdevice", ValueKind::Device, kLdr},
    {"systemroot", ValueKind::String, kLdr},
    {"kernel", ValueKind::String, kLdr},
    {"hal", ValueKind::String, kLdr},
    {"detecthal", ValueKind::Boolean, kLdr},
    {"winpe", ValueKind::Boolean, kLdr},
    {"nx", ValueKind::Choice, kLdr, "OptIn|OptOut|AlwaysOn|AlwaysOff"},
    {"pae", ValueKind::Choice, kLdr, "Default|ForceEnable|ForceDisable"},
    {"bootmenupolicy", ValueKind::Choice, kLdr, "Legacy|Standard"},
    {"bootstatuspolicy", ValueKind::Choice, kLdr,
     "DisplayAllFailures|IgnoreAllFailures|IgnoreShutdownFailures|IgnoreBootFailures|IgnoreCheckpointFailures|"
     "DisplayShutdownFailures|DisplayBootFailures|DisplayCheckpointFailures"},
    {"safeboot", ValueKind::Choice, kLdr, "Minimal|Network|DsRepair"},
    {"hypervisorlaunchtype", ValueKind::Choice, kLdr, "Off|Auto"},
    {"quietboot", ValueKind::Boolean, kLdr},
    {"sos", ValueKind::Boolean, kLdr},
    {"bootlog", ValueKind::Boolean, kLdr},
    {"vga", ValueKind::Boolean, kLdr},
    {"debug", ValueKind::Boolean, kLdr},
    {"ems", ValueKind::Boolean, kLdr},
    {"numproc", ValueKind::Integer, kLdr},
    {"truncatememory", ValueKind::Integer, kLdr},
    {"removememory", ValueKind::Integer, kLdr},
    {"filedevice", ValueKind::Device, kRes},
    {"filepath", ValueKind::String, kRes},
    {"ramdisksdidevice", ValueKind::Device, kDev},
    {"ramdisksdipath", ValueKind::String, kDev},
    {"ramdiskimageoffset", ValueKind::Integer, kDev},
    {"ramdiskimagelength", ValueKind::Integer, kDev},
    {"ramdisktftpblocksize", ValueKind::Integer, kDev},
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

unsigned ScopeOf(std::string_view type) {
  if (type == kTypeBootMgr || type == kTypeFwBootMgr) return kApp | kMgr;
  if (type == kTypeOsLoader) return kApp | kLdr;
  if (type == kTypeResume) return kApp | kRes;
  if (type == kTypeDevice) return kDev;
  return kApp;  // memdiag, ntldr, bootsector, startup, inherit
}

bool IsDriveLetter(std::string_view text) {
  return text.size() == 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

std::string UpperDrive(std::string_view drive) {
  std::string out(drive);
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// "[X:]\path", "[boot]\path" or "[locate]\path" of file, vhd and ramdisk devices.
bool CanonicalParentPath(std::string_view text, std::string& canonical) {
  if (text.size() < 3 || text.front() != '[') return false;
  const std::size_t close = text.find(']');
  if (close == std::string_view::npos) return false;
  const std::string_view parent = text.substr(1, close - 1);
  const std::string_view path = text.substr(close + 1);
  if (path.size() < 2 || (path.front() != '\\' && path.front() != '/')) return false;
  std::string parentText;
  if (IsDriveLetter(parent)) {
    parentText = UpperDrive(parent);
  } else if (EqualsNoCase(parent, "boot") || EqualsNoCase(parent, "locate")) {
    parentText = LowerAscii(parent);
  } else {
    return false;
  }
  canonical = "[" + parentText + "]" + std::string(path);
  return true;
}

bool ParseInteger(std::string_view text, std::string& canonical) {
  text = Trim(text);
  if (text.empty()) return false;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  unsigned long long value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
      digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    } else {
      return false;
    }
    if (value > (~0ULL - static_cast<unsigned>(digit)) / static_cast<unsigned>(base)) return false;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  canonical = std::to_string(value);
  return true;
}

}  // namespace

bool IsKnownType(std::string_view type) {
  for (std::string_view known : {kTypeBootMgr, kTypeFwBootMgr, kTypeOsLoader, kTypeResume, kTypeMemDiag, kTypeNtldr,
                                 kTypeBootSector, kTypeStartup, kTypeDevice, kTypeInherit}) {
    if (type == known) return true;
  }
  return false;
}

const WellKnown* FindWellKnown(std::string_view nameOrGuid) {
  if (EqualsNoCase(nameOrGuid, "{legacy}")) nameOrGuid = "{ntldr}";
  for (const WellKnown& known : kWellKnown) {
    if (EqualsNoCase(nameOrGuid, known.name) || EqualsNoCase(nameOrGuid, known.guid)) return &known;
  }
  return nullptr;
}

bool IsGuidText(std::string_view text) {
  static constexpr std::string_view kShape = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] == 'x') {
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    } else if (text[i] != kShape[i]) {
      return false;
    }
  }
  return true;
}

const ElementInfo* FindElement(std::string_view name) {
  for (const ElementInfo& element : kElements) {
    if (EqualsNoCase(name, element.name)) return &element;
  }
  return nullptr;
}

bool ElementAppliesTo(const ElementInfo& element, std::string_view type) {
  return (element.appliesTo & ScopeOf(type)) != 0;
}

std::size_t ElementOrder(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kElements); ++i) {
    if (kElements[i].name == name) return i;
  }
  return std::size(kElements);
}

bool CanonicalDevice(std::string_view value, std::string& canonical) {
  value = Trim(value);
  if (EqualsNoCase(value, "boot")) {
    canonical = "boot";
    return true;
  }
  if (EqualsNoCase(value, "locate") || (value.size() > 7 && EqualsNoCase(value.substr(0, 7), "locate="))) {
    canonical = "locate" + std::string(value.substr(6));
    return true;
  }
  const std::size_t equals = value.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string kind = LowerAscii(value.substr(0, equals));
  const std::string_view rest = value.substr(equals + 1);
  if (kind == "partition") {
    if (IsDriveLetter(rest)) {
      canonical = "partition=" + UpperDrive(rest);
      return true;
    }
    if (rest.size() > 8 && EqualsNoCase(rest.substr(0, 8), "\\device\\")) {
      canonical = "partition=" + std::string(rest);
      return true;
    }
    return false;
  }
  if (kind == "file" || kind == "vhd") {
    std::string path;
    if (!CanonicalParentPath(rest, path)) return false;
    canonical = kind + "=" + path;
    return true;
  }
  if (kind == "ramdisk") {
    const std::size_t comma = rest.rfind(',');
    if (comma == std::string_view::npos) return false;
    const std::string_view options = Trim(rest.substr(comma + 1));
    std::string path;
    if (!CanonicalParentPath(rest.substr(0, comma), path)) return false;
    std::string optionsId;
    if (const WellKnown* known = FindWellKnown(options)) {
      if (known->type != kTypeDevice) return false;
      optionsId = std::string(known->name);
    } else if (IsGuidText(options)) {
      optionsId = LowerAscii(options);
    } else {
      return false;
    }
    canonical = "ramdisk=" + path + "," + optionsId;
    return true;
  }
  return false;
}

bool CanonicalScalar(const ElementInfo& element, std::string_view value, std::string& canonical) {
  switch (element.kind) {
    case ValueKind::String:
      canonical = std::string(value);
      return true;
    case ValueKind::Boolean: {
      const std::string v = LowerAscii(Trim(value));
      if (v == "yes" || v == "on" || v == "true" || v == "1") {
        canonical = "Yes";
      } else if (v == "no" || v == "off" || v == "false" || v == "0") {
        canonical = "No";
      } else {
        return false;
      }
      return true;
    }
    case ValueKind::Integer:
      return ParseInteger(value, canonical);
    case ValueKind::Device:
      return CanonicalDevice(value, canonical);
    case ValueKind::Choice: {
      std::string_view choices = element.choices;
      const std::string_view wanted = Trim(value);
      while (!choices.empty()) {
        const std::size_t bar = choices.find('|');
        const std::string_view choice = choices.substr(0, bar);
        if (EqualsNoCase(choice, wanted)) {
          canonical = std::string(choice);
          return true;
        }
        if (bar == std::string_view::npos) break;
        choices.remove_prefix(bar + 1);
      }
      return false;
    }
    case ValueKind::Id:
    case ValueKind::IdList:
      return false;
  }
  return false;
}

const std::string* BcdObject::Find(std::string_view element) const {
  for (const auto& [name, value] : elements) {
    if (name == element) return &value;
  }
  return nullptr;
}

void BcdObject::Set(const std::string& element, const std::string& value) {
  for (auto& [name, old] : elements) {
    if (name == element) {
      old = value;
      return;
    }
  }
  const std::size_t order = ElementOrder(element);
  auto at = std::find_if(elements.begin(), elements.end(),
                         [&](const auto& existing) { return ElementOrder(existing.first) > order; });
  elements.emplace(at, element, value);
}

bool BcdObject::Erase(std::string_view element) {
  auto at = std::find_if(elements.begin(), elements.end(), [&](const auto& e) { return e.first == element; });
  if (at == elements.end()) return false;
  elements.erase(at);
  return true;
}

BcdObject* BcdStore::Find(std::string_view id) {
  for (BcdObject& object : objects) {
    if (object.id == id) return &object;
  }
  return nullptr;
}

const BcdObject* BcdStore::Find(std::string_view id) const {
  return const_cast<BcdStore*>(this)->Find(id);
}

namespace {

// The stored form of an identifier read from the store text: well-known name or lower-case GUID.
bool StoredId(std::string_view text, std::string& id) {
  if (const WellKnown* known = FindWellKnown(text)) {
    id = std::string(known->name);
    return true;
  }
  if (!IsGuidText(text)) return false;
  id = LowerAscii(text);
  return true;
}

bool StoredIdList(std::string_view text, std::string& list) {
  list.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) break;
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string id;
    if (!StoredId(text.substr(pos, end - pos), id)) return false;
    if (!list.empty()) list += ' ';
    list += id;
    pos = end;
  }
  return true;
}

}  // namespace

bool ParseStore(std::string_view text, BcdStore& store, std::string& error) {
  store = BcdStore();
  BcdObject* object = nullptr;
  bool inStoreSection = false;
  int lineNumber = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return fail("a section line must end with ]");
      const std::string_view name = line.substr(1, line.size() - 2);
      if (name == "store") {
        inStoreSection = true;
        object = nullptr;
        continue;
      }
      inStoreSection = false;
      std::string id;
      if (!StoredId(name, id)) return fail("not an identifier: " + std::string(name));
      if (store.Find(id)) return fail("object listed twice: " + id);
      store.objects.push_back(BcdObject{id, "", {}});
      object = &store.objects.back();
      if (const WellKnown* known = FindWellKnown(id)) object->type = std::string(known->type);
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail("expected name = value");
    const std::string name = LowerAscii(Trim(line.substr(0, equals)));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (inStoreSection) {
      if (name == "current") {
        if (!StoredId(value, store.current)) return fail("current is not an identifier");
      } else if (name == "serial") {
        store.serial = static_cast<unsigned>(std::strtoul(std::string(value).c_str(), nullptr, 10));
      } else {
        return fail("unknown store setting: " + name);
      }
      continue;
    }
    if (!object) return fail("a value outside any section");
    if (name == "type") {
      const std::string type = LowerAscii(value);
      if (!IsKnownType(type)) return fail("unknown object type: " + type);
      if (!object->type.empty() && object->type != type) return fail("a well-known object of another type");
      if (!object->elements.empty()) return fail("type must come before the elements");
      object->type = type;
      continue;
    }
    if (object->type.empty()) return fail("the object's type must come first");
    const ElementInfo* element = FindElement(name);
    if (!element || !ElementAppliesTo(*element, object->type)) {
      return fail("element " + name + " does not apply to a " + object->type + " object");
    }
    std::string canonical;
    const bool ok = element->kind == ValueKind::Id       ? StoredId(value, canonical)
                    : element->kind == ValueKind::IdList ? StoredIdList(value, canonical)
                                                         : CanonicalScalar(*element, value, canonical);
    if (!ok) return fail("bad value for " + name + ": " + std::string(value));
    object->Set(std::string(element->name), canonical);
  }
  for (const BcdObject& o : store.objects) {
    if (o.type.empty()) {
      error = "object " + o.id + " has no type";
      return false;
    }
  }
  return true;
}

std::string FormatStore(const BcdStore& store) {
  std::string text = "; Boot store of the boot-configuration simulator (bcdsim).\n";
  text += "[store]\n";
  if (!store.current.empty()) text += "current = " + store.current + "\n";
  text += "serial = " + std::to_string(store.serial) + "\n";
  for (const BcdObject& object : store.objects) {
    text += "\n[" + object.id + "]\n";
    text += "type = " + object.type + "\n";
    for (const auto& [name, value] : object.elements) text += name + " = " + value + "\n";
  }
  return text;
}

}  // namespace bcdsim
