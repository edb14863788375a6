/*
 * Simulates the boot-configuration command-line tool on text stores. RunBcdEdit splits the
 * argument text, takes out any /store option, then reads and parses the store through StoreFiles.
 * It hands the command to an Editor bound to that parsed store. Each Editor command resolves
 * identifiers, checks elements against the object's type, edits the store in memory and fills
 * output or error. RunBcdEdit writes the store back only when the command succeeded and set
 * changed; a refusal becomes exit code 1 with its text in result.error.
 */
#include "bcd_edit.h"

#include <algorithm>
#include <cstdio>

#include "bcd_store.h"
#include "util/ascii_case.h"

namespace bcdsim {
namespace {

// Texts of the tool's refusals.
constexpr const char* kStoreNotOpened =
    "The boot configuration data store could not be opened.\nThe system cannot find the file specified.";
constexpr const char* kBadIdentifier =
    "The specified identifier is not valid.\nRun \"bcdedit /? ID\" for command line assistance.\n"
    "The parameter is incorrect.";
constexpr const char* kNoSuchEntry =
    "An error occurred while attempting to reference the specified entry.\n"
    "The system cannot find the file specified.";
constexpr const char* kBadElement =
    "The element data type specified is not recognized, or does not apply to the specified entry.\n"
    "Run \"bcdedit /?\" for command line assistance.\nElement not found.";
constexpr const char* kBadParameter = "The parameter is incorrect.\nRun \"bcdedit /?\" for command line assistance.";
constexpr const char* kDone = "The operation completed successfully.\n";

// Switches may begin with '/' or '-', so -v and /v are the same option; an empty token is never a
// switch.
bool StartsWithSlash(const std::string& token) {
  return !token.empty() && (token[0] == '/' || token[0] == '-');
}

// "/addfirst" -> "addfirst"; other tokens give "".
std::string SwitchName(const std::string& token) {
  return StartsWithSlash(token) ? LowerAscii(token.substr(1)) : std::string();
}

// Picks the refusal for a value that CanonicalScalar rejected, by the element's value kind; kinds
// not listed share the generic setting error.
std::string BadValueText(ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer:
      return "The integer data is not valid as specified.\n"
             "Run \"bcdedit /? FORMATS\" for command line assistance.\nThe parameter is incorrect.";
    case ValueKind::Boolean:
      return "The boolean data is not valid as specified.\n"
             "Run \"bcdedit /? FORMATS\" for command line assistance.\nThe parameter is incorrect.";
    case ValueKind::Device:
      return "An error has occurred setting the element data.\nThe device specified is not valid.\n"
             "The parameter is incorrect.";
    default:
      return "An error has occurred setting the element data.\nThe parameter is incorrect.";
  }
}

// Runs one command on a store already parsed by RunBcdEdit. m_system is true only when no /store
// was given, and only then can {current} resolve and be shown.
class Editor {
 public:
  Editor(BcdStore& store, bool system) : m_store(store), m_system(system) {}

  // Each command returns true when it succeeded; m_error holds the refusal otherwise.
  bool Create(const std::vector<std::string>& args);
  bool Copy(const std::vector<std::string>& args);
  bool Delete(const std::vector<std::string>& args);
  bool Set(const std::vector<std::string>& args);
  bool DeleteValue(const std::vector<std::string>& args);
  bool ManagerList(const char* element, const std::vector<std::string>& args);
  bool Default(const std::vector<std::string>& args);
  bool Timeout(const std::vector<std::string>& args);
  bool Enum(const std::vector<std::string>& args);

  // Set by each command that edited m_store, and checked by RunBcdEdit to decide whether to write
  // the store back.
  bool changed = false;
  std::string output;
  std::string error;

 private:
  // Records the refusal and returns false, so callers can write return Fail(...).
  bool Fail(const std::string& text) {
    error = text;
    return false;
  }
  bool ResolveId(const std::string& token, std::string& id);
  BcdObject* ExistingObject(const std::string& token);
  bool SetElement(BcdObject& object, const std::string& name, const std::vector<std::string>& values);
  bool SetIdList(BcdObject& object, const ElementInfo& element, const std::vector<std::string>& values);
  std::string NewId();
  std::string DisplayId(const std::string& id, bool verbose) const;
  void Describe(const BcdObject& object, bool verbose);

  BcdStore& m_store;
  bool m_system;
};

// Resolves in a fixed order: {current}, {default}, well-known names, then text accepted by
// IsGuidText, lowered so that any letter case yields one id. For example {DEFAULT} reads the
// default element of {bootmgr}, and fails with kNoSuchEntry when the manager or that element is
// absent.
bool Editor::ResolveId(const std::string& token, std::string& id) {
  if (EqualsNoCase(token, "{current}")) {
    // {current} exists only for the system store, and only when the parsed store names one.
    if (!m_system || m_store.current.empty()) return Fail(kNoSuchEntry);
    id = m_store.current;
    return true;
  }
  if (EqualsNoCase(token, "{default}")) {
    const BcdObject* manager = m_store.Find("{bootmgr}");
    const std::string* value = manager ? manager->Find("default") : nullptr;
    if (!value) return Fail(kNoSuchEntry);
    id = *value;
    return true;
  }
  if (const WellKnown* known = FindWellKnown(token)) {
    id = std::string(known->name);
    return true;
  }
  if (!IsGuidText(token)) return Fail(kBadIdentifier);
  id = LowerAscii(token);
  return true;
}

// Returns null in two ways: either ResolveId already set its own error, or the id resolved but no
// object has it, which sets kNoSuchEntry.
BcdObject* Editor::ExistingObject(const std::string& token) {
  std::string id;
  if (!ResolveId(token, id)) return nullptr;
  BcdObject* object = m_store.Find(id);
  if (!object) Fail(kNoSuchEntry);
  return object;
}

// Builds ids from the store's serial counter, bumping it before each try and skipping any id
// already present, so an object already using the next id is never overwritten.
std::string Editor::NewId() {
  for (;;) {
    char text[64];
    std::snprintf(text, sizeof text, "{b5c1d000-0000-4000-8000-%012x}", ++m_store.serial);
    if (!m_store.Find(text)) return text;
  }
}

// Takes an optional identifier as the first argument, then options. Every refusal happens before
// the store is touched, so a failed create leaves no partial object.
bool Editor::Create(const std::vector<std::string>& args) {
  std::string id, description, type;
  bool haveDescription = false;
  int typeOptions = 0;
  std::size_t i = 1;
  if (i < args.size() && !StartsWithSlash(args[i])) {
    // The aliases name existing entries, so they cannot be the id of a new one.
    if (EqualsNoCase(args[i], "{current}") || EqualsNoCase(args[i], "{default}")) return Fail(kBadIdentifier);
    if (!ResolveId(args[i], id)) return false;
    ++i;
  }
  for (; i < args.size(); ++i) {
    const std::string option = SwitchName(args[i]);
    const bool hasNext = i + 1 < args.size() && !StartsWithSlash(args[i + 1]);
    // Unlike the other options, /d takes the next token even when it starts with '/' or '-', so a
    // description such as -test is accepted.
    if (option == "d" && i + 1 < args.size()) {
      description = args[++i];
      haveDescription = true;
    } else if (option == "application" && hasNext) {
      const std::string app = LowerAscii(args[++i]);
      if (app != kTypeOsLoader && app != kTypeBootSector && app != kTypeResume && app != kTypeStartup) {
        return Fail(
            "The application type specified is not valid.\n"
            "Run \"bcdedit /? /create\" for command line assistance.\nThe parameter is incorrect.");
      }
      type = app;
      ++typeOptions;
    } else if (option == "inherit") {
      type = std::string(kTypeInherit);
      // The inherited kind is optional. Naming device makes the entry a device entry; any other
      // listed kind keeps the inherit type.
      if (hasNext) {
        const std::string inherited = LowerAscii(args[++i]);
        static const char* const kInheritable[] = {"bootmgr", "bootapp",  "osloader",   "resume",  "memdiag",
                                                   "ntldr",   "setupldr", "bootsector", "startup", "device"};
        if (std::find(std::begin(kInheritable), std::end(kInheritable), inherited) == std::end(kInheritable)) {
          return Fail(kBadParameter);
        }
        if (inherited == "device") type = std::string(kTypeDevice);
      }
      ++typeOptions;
    } else if (option == "device") {
      type = std::string(kTypeDevice);
      ++typeOptions;
    } else {
      return Fail(kBadParameter);
    }
  }
  if (!haveDescription) {
    return Fail(
        "A description must be specified for the new entry.\n"
        "Run \"bcdedit /? /create\" for command line assistance.\nThe parameter is incorrect.");
  }
  // A well-known id brings its own type, so type options are refused with it. Any other id needs
  // exactly one type option; for example /application osloader plus /device counts 2 and is
  // refused.
  if (const WellKnown* known = FindWellKnown(id)) {
    if (typeOptions != 0) {
      return Fail(
          "The /application, /inherit and /device options cannot be used with a well-known identifier.\n"
          "The parameter is incorrect.");
    }
    type = std::string(known->type);
  } else if (typeOptions != 1) {
    return Fail(
        "One of /application, /inherit or /device must be specified for this entry.\n"
        "Run \"bcdedit /? /create\" for command line assistance.\nThe parameter is incorrect.");
  }
  // The duplicate check covers a typed id; a freshly made id can never match, since NewId skips
  // ids in use.
  if (id.empty()) id = NewId();
  if (m_store.Find(id)) {
    return Fail("An error occurred while attempting to create the specified entry.\nThe object already exists.");
  }
  BcdObject object{id, type, {}};
  object.Set("description", description);
  m_store.objects.push_back(std::move(object));
  changed = true;
  output = "The entry " + id + " was successfully created.\n";
  return true;
}

// Accepts only the form /copy id /d description. The copy keeps every element of the source and
// gets a new id and description.
bool Editor::Copy(const std::vector<std::string>& args) {
  if (args.size() != 4 || SwitchName(args[2]) != "d") return Fail(kBadParameter);
  BcdObject* source = ExistingObject(args[1]);
  if (!source) return false;
  // Copied before push_back, which may reallocate objects and leave source dangling.
  BcdObject copy = *source;
  copy.id = NewId();
  copy.Set("description", args[3]);
  m_store.objects.push_back(std::move(copy));
  changed = true;
  // The copy was moved away, so the new id is read from the last object.
  output = "The entry was successfully copied to " + m_store.objects.back().id + ".\n";
  return true;
}

bool Editor::Delete(const std::vector<std::string>& args) {
  // The entry must be the first argument; /cleanup is the default, and /nocleanup turns it off.
  if (args.size() < 2 || StartsWithSlash(args[1])) return Fail(kBadParameter);
  bool force = false, cleanup = true;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string option = SwitchName(args[i]);
    if (option == "f") {
      force = true;
    } else if (option == "cleanup") {
      cleanup = true;
    } else if (option == "nocleanup") {
      cleanup = false;
    } else {
      return Fail(kBadParameter);
    }
  }
  BcdObject* object = ExistingObject(args[1]);
  if (!object) return false;
  // The id is copied out because erasing the object invalidates the pointer.
  const std::string id = object->id;
  if (FindWellKnown(id) && !force) {
    return Fail(
        "An error occurred while attempting to delete the specified entry.\n"
        "The specified entry is a well-known entry; use /f to delete it.");
  }
  m_store.objects.erase(m_store.objects.begin() + (object - m_store.objects.data()));
  // Cleanup removes each reference to the deleted id from the remaining objects. A single-id
  // element naming it is dropped; an id-list element has it filtered out, and is dropped too if
  // nothing remains. Names are collected first and erased after the loop, so the element map is
  // not changed while it is iterated.
  if (cleanup) {
    for (BcdObject& other : m_store.objects) {
      std::vector<std::string> emptied;
      for (auto& [name, value] : other.elements) {
        const ElementInfo* element = FindElement(name);
        if (element->kind == ValueKind::Id && value == id) emptied.push_back(name);
        if (element->kind != ValueKind::IdList) continue;
        std::string kept;
        std::size_t pos = 0;
        // Splits on single spaces and skips the empty pieces left by doubled spaces. With b
        // deleted, a  b becomes a.
        while (pos <= value.size()) {
          std::size_t end = value.find(' ', pos);
          if (end == std::string::npos) end = value.size();
          const std::string item = value.substr(pos, end - pos);
          if (!item.empty() && item != id) kept += (kept.empty() ? "" : " ") + item;
          pos = end + 1;
        }
        value = kept;
        if (kept.empty()) emptied.push_back(name);
      }
      for (const std::string& name : emptied) other.Erase(name);
    }
  }
  changed = true;
  output = kDone;
  return true;
}

// Parses the values of a list command: either ids, or one id followed by /addfirst, /addlast or
// /remove. Each id must resolve and exist. Without a mode the given ids replace the list, with
// duplicates dropped; with a mode the old list is edited.
bool Editor::SetIdList(BcdObject& object, const ElementInfo& element, const std::vector<std::string>& values) {
  std::vector<std::string> ids;
  std::string mode;
  for (const std::string& value : values) {
    const std::string option = SwitchName(value);
    if (!option.empty()) {
      if ((option != "addfirst" && option != "addlast" && option != "remove") || !mode.empty()) {
        return Fail(kBadParameter);
      }
      mode = option;
      continue;
    }
    // A mode ends the arguments, so an id after it is refused; the mode therefore follows its id,
    // as in {x} /addlast.
    if (!mode.empty()) return Fail(kBadParameter);
    std::string id;
    if (!ResolveId(value, id)) return false;
    if (!m_store.Find(id)) return Fail(kNoSuchEntry);
    ids.push_back(id);
  }
  // A mode edits exactly one id.
  if (ids.empty() || (!mode.empty() && ids.size() != 1)) return Fail(kBadParameter);
  std::vector<std::string> list;
  if (!mode.empty()) {
    if (const std::string* old = object.Find(element.name)) {
      std::size_t pos = 0;
      while (pos < old->size()) {
        std::size_t end = old->find(' ', pos);
        if (end == std::string::npos) end = old->size();
        list.push_back(old->substr(pos, end - pos));
        pos = end + 1;
      }
    }
    // The id is removed first, so addfirst and addlast move an existing entry instead of repeating
    // it, and /remove stops here. For example, old a b c with b /addfirst gives b a c.
    list.erase(std::remove(list.begin(), list.end(), ids[0]), list.end());
    if (mode == "addfirst") list.insert(list.begin(), ids[0]);
    if (mode == "addlast") list.push_back(ids[0]);
  } else {
    for (const std::string& id : ids) {
      if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    }
  }
  // A list left empty, for example by removing its last id, drops the element.
  if (list.empty()) {
    object.Erase(element.name);
  } else {
    std::string text;
    for (const std::string& id : list) text += (text.empty() ? "" : " ") + id;
    object.Set(std::string(element.name), text);
  }
  changed = true;
  return true;
}

// Each write goes through the element table, and the element must apply to the object's type. Id
// lists go to SetIdList; other kinds take exactly one value. An Id value must name an existing
// object, and anything else is stored in the form CanonicalScalar produces.
bool Editor::SetElement(BcdObject& object, const std::string& name, const std::vector<std::string>& values) {
  const ElementInfo* element = FindElement(name);
  if (!element || !ElementAppliesTo(*element, object.type)) return Fail(kBadElement);
  if (element->kind == ValueKind::IdList) return SetIdList(object, *element, values);
  if (values.size() != 1) return Fail(kBadParameter);
  std::string canonical;
  if (element->kind == ValueKind::Id) {
    if (!ResolveId(values[0], canonical)) return false;
    if (!m_store.Find(canonical)) return Fail(kNoSuchEntry);
  } else if (!CanonicalScalar(*element, values[0], canonical)) {
    return Fail(BadValueText(element->kind));
  }
  object.Set(std::string(element->name), canonical);
  changed = true;
  return true;
}

// The target is optional and recognised by a leading '{'; otherwise it is {current}. At least a
// name and one value must follow, and all remaining arguments are the values.
bool Editor::Set(const std::vector<std::string>& args) {
  std::size_t i = 1;
  std::string target = "{current}";
  if (i < args.size() && !args[i].empty() && args[i][0] == '{') target = args[i++];
  if (i + 1 >= args.size()) return Fail(kBadParameter);
  BcdObject* object = ExistingObject(target);
  if (!object) return false;
  const std::string name = args[i];
  if (!SetElement(*object, name, std::vector<std::string>(args.begin() + static_cast<long>(i) + 1, args.end()))) {
    return false;
  }
  output = kDone;
  return true;
}

// Same target rule as Set, but exactly one element name must follow.
bool Editor::DeleteValue(const std::vector<std::string>& args) {
  std::size_t i = 1;
  std::string target = "{current}";
  if (i < args.size() && !args[i].empty() && args[i][0] == '{') target = args[i++];
  if (i + 1 != args.size()) return Fail(kBadParameter);
  BcdObject* object = ExistingObject(target);
  if (!object) return false;
  const ElementInfo* element = FindElement(args[i]);
  if (!element || !ElementAppliesTo(*element, object->type)) return Fail(kBadElement);
  // Erase reports whether the element was present; an absent element is a refusal, not a silent
  // success.
  if (!object->Erase(element->name)) {
    return Fail("An error occurred while attempting to delete the specified data element.\nElement not found.");
  }
  changed = true;
  output = kDone;
  return true;
}

// Edits one list element of {bootmgr} with the arguments after the command, so /displayorder,
// /bootsequence and /toolsdisplayorder share SetIdList's rules.
bool Editor::ManagerList(const char* element, const std::vector<std::string>& args) {
  BcdObject* manager = m_store.Find("{bootmgr}");
  if (!manager) return Fail(kNoSuchEntry);
  if (!SetIdList(*manager, *FindElement(element), std::vector<std::string>(args.begin() + 1, args.end()))) {
    return false;
  }
  output = kDone;
  return true;
}

// Default and Timeout go through SetElement, so the value is checked just as a /set on {bootmgr}
// would check it.
bool Editor::Default(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail(kBadParameter);
  BcdObject* manager = m_store.Find("{bootmgr}");
  if (!manager) return Fail(kNoSuchEntry);
  if (!SetElement(*manager, "default", {args[1]})) return false;
  output = kDone;
  return true;
}

bool Editor::Timeout(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail(kBadParameter);
  BcdObject* manager = m_store.Find("{bootmgr}");
  if (!manager) return Fail(kNoSuchEntry);
  if (!SetElement(*manager, "timeout", {args[1]})) return false;
  output = kDone;
  return true;
}

// Verbose listings show well-known entries by their guid field instead of their name. Otherwise
// the ids of the current and default entries are replaced by the aliases; {current} wins, and only
// for the system store.
std::string Editor::DisplayId(const std::string& id, bool verbose) const {
  if (verbose) {
    const WellKnown* known = FindWellKnown(id);
    return known ? std::string(known->guid) : id;
  }
  if (m_system && id == m_store.current) return "{current}";
  const BcdObject* manager = m_store.Find("{bootmgr}");
  const std::string* def = manager ? manager->Find("default") : nullptr;
  if (def && *def == id) return "{default}";
  return id;
}

// Appends one block to output: a heading taken from the well-known table or from the object's
// type, underlined to its length, then the identifier and each element.
void Editor::Describe(const BcdObject& object, bool verbose) {
  std::string heading;
  if (const WellKnown* known = FindWellKnown(object.id)) {
    heading = std::string(known->heading);
  } else if (object.type == kTypeOsLoader) {
    heading = "Windows Boot Loader";
  } else if (object.type == kTypeResume) {
    heading = "Resume from Hibernate";
  } else if (object.type == kTypeBootSector) {
    heading = "Real-mode Boot Sector";
  } else if (object.type == kTypeDevice) {
    heading = "Device options";
  } else if (object.type == kTypeStartup) {
    heading = "Startup Module";
  } else {
    heading = "Inherited settings";
  }
  // Pads names to 24 columns and keeps at least one space after a longer name, so identifier (10
  // characters) gets 14 spaces.
  auto line = [this](const std::string& name, const std::string& value) {
    std::string padded = name;
    padded.resize(std::max<std::size_t>(name.size() + 1, 24), ' ');
    output += padded + value + "\n";
  };
  output += "\n" + heading + "\n" + std::string(heading.size(), '-') + "\n";
  line("identifier", DisplayId(object.id, verbose));
  for (const auto& [name, value] : object.elements) {
    const ValueKind kind = FindElement(name)->kind;
    if (kind == ValueKind::Id) {
      line(name, DisplayId(value, verbose));
    } else if (kind == ValueKind::IdList) {
      std::size_t pos = 0;
      bool first = true;
      while (pos < value.size()) {
        std::size_t end = value.find(' ', pos);
        if (end == std::string::npos) end = value.size();
        line(first ? name : std::string(), DisplayId(value.substr(pos, end - pos), verbose));
        first = false;
        pos = end + 1;
      }
    } else {
      line(name, value);
    }
  }
}

// Takes /v and at most one kind, which defaults to active; a kind starting with '{' lists just
// that entry.
bool Editor::Enum(const std::vector<std::string>& args) {
  bool verbose = false;
  std::string kind = "active";
  bool kindGiven = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (SwitchName(args[i]) == "v") {
      verbose = true;
    } else if (!StartsWithSlash(args[i]) && !kindGiven) {
      kind = args[i];
      kindGiven = true;
    } else {
      return Fail(kBadParameter);
    }
  }
  std::vector<const BcdObject*> listed;
  const std::string lower = LowerAscii(kind);
  if (!kind.empty() && kind[0] == '{') {
    const BcdObject* object = ExistingObject(kind);
    if (!object) return false;
    listed.push_back(object);
  } else if (lower == "active") {
    if (const BcdObject* manager = m_store.Find("{bootmgr}")) {
      listed.push_back(manager);
      if (const std::string* order = manager->Find("displayorder")) {
        std::size_t pos = 0;
        while (pos < order->size()) {
          std::size_t end = order->find(' ', pos);
          if (end == std::string::npos) end = order->size();
          if (const BcdObject* entry = m_store.Find(order->substr(pos, end - pos))) listed.push_back(entry);
          pos = end + 1;
        }
      }
    }
  } else {
    auto wanted = [&lower](const BcdObject& o) {
      if (lower == "all") return true;
      if (lower == "bootmgr") return o.type == kTypeBootMgr;
      if (lower == "firmware") return o.type == kTypeFwBootMgr;
      if (lower == "osloader") return o.type == kTypeOsLoader;
      if (lower == "resume") return o.type == kTypeResume;
      if (lower == "inherit") return o.type == kTypeInherit;
      // Reached only for bootapp, since kinds outside kKinds are refused before the filter runs.
      return o.type != kTypeDevice && o.type != kTypeInherit;  // bootapp
    };
    static const char* const kKinds[] = {"all", "bootmgr", "firmware", "osloader", "resume", "inherit", "bootapp"};
    if (std::find(std::begin(kKinds), std::end(kKinds), lower) == std::end(kKinds)) {
      return Fail(
          "The enumeration type specified is not valid.\n"
          "Run \"bcdedit /? /enum\" for command line assistance.\nThe parameter is incorrect.");
    }
    for (const BcdObject& o : m_store.objects) {
      if (wanted(o)) listed.push_back(&o);
    }
  }
  for (const BcdObject* object : listed) Describe(*object, verbose);
  return true;
}

constexpr const char* kHelp =
    "bcdsim - stand-in for the boot-configuration tool, working on text stores.\n"
    "Commands: /createstore /create /copy /delete /set /deletevalue /displayorder /bootsequence\n"
    "          /default /timeout /enum; option /store PATH.\n";

}  // namespace

// Outside quotes, whitespace separates arguments. 2n backslashes before a quote give n
// backslashes, and the quote toggles quoting; 2n+1 give n backslashes and a literal quote. Inside
// quotes, a doubled quote is one literal quote. For example a\\\"b becomes a\"b, and "" alone
// gives an empty argument.
std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> args;
  std::size_t pos = 0;
  const std::size_t n = text.size();
  for (;;) {
    while (pos < n && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n')) ++pos;
    if (pos >= n) break;
    std::string arg;
    bool quoted = false;
    while (pos < n) {
      const char c = text[pos];
      if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) break;
      if (c == '\\') {
        std::size_t count = 0;
        while (pos < n && text[pos] == '\\') {
          ++count;
          ++pos;
        }
        // Backslashes are literal unless a quote follows them.
        if (pos < n && text[pos] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2 == 1) {
            arg += '"';
            ++pos;
          }
        } else {
          arg.append(count, '\\');
        }
      } else if (c == '"') {
        // Quoting stays on after the doubled quote.
        if (quoted && pos + 1 < n && text[pos + 1] == '"') {
          arg += '"';
          pos += 2;
        } else {
          quoted = !quoted;
          ++pos;
        }
      } else {
        arg += c;
        ++pos;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// Order matters here. /store is taken out first, then help and /createstore are handled before any
// store is read: help must work without a store, and /createstore must not overwrite an existing
// file.
RunResult RunBcdEdit(std::string_view argumentText, const std::string& systemStore, StoreFiles& files) {
  RunResult result;
  auto refuse = [&result](const std::string& text) {
    result.exitCode = 1;
    result.error = text + "\n";
    return result;
  };
  std::vector<std::string> args = SplitArguments(argumentText);
  std::string storePath;
  bool explicitStore = false;
  // /store may appear anywhere, but only once. The pair is erased and i is stepped back, so the
  // token that moved into place is checked too; at i = 0 the unsigned wrap is undone by the loop's
  // ++i.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (SwitchName(args[i]) != "store") continue;
    if (explicitStore || i + 1 >= args.size()) return refuse(kBadParameter);
    storePath = args[i + 1];
    explicitStore = true;
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    --i;
  }
  // No command means /enum, which lists the active entries.
  if (args.empty()) args.push_back("/enum");
  const std::string command = SwitchName(args[0]);
  if (command == "?" || command == "help") {
    result.output = kHelp;
    return result;
  }
  if (command == "createstore") {
    std::string existing;
    if (explicitStore || args.size() != 2) return refuse(kBadParameter);
    if (files.Read(args[1], existing)) {
      return refuse("The boot configuration data store could not be created.\nThe file exists.");
    }
    if (!files.Write(args[1], FormatStore(BcdStore()))) {
      return refuse("The boot configuration data store could not be created.\nAccess is denied.");
    }
    result.output = kDone;
    return result;
  }
  // Without /store the system store is used, and the Editor is told so, which enables {current}.
  if (!explicitStore) storePath = systemStore;
  std::string text;
  if (storePath.empty() || !files.Read(storePath, text)) return refuse(kStoreNotOpened);
  BcdStore store;
  std::string why;
  if (!ParseStore(text, store, why)) {
    return refuse("The boot configuration data store could not be opened.\nThe store is corrupt (" + why + ").");
  }

  Editor editor(store, !explicitStore);
  bool ok;
  if (command == "create") {
    ok = editor.Create(args);
  } else if (command == "copy") {
    ok = editor.Copy(args);
  } else if (command == "delete") {
    ok = editor.Delete(args);
  } else if (command == "set") {
    ok = editor.Set(args);
  } else if (command == "deletevalue") {
    ok = editor.DeleteValue(args);
  } else if (command == "displayorder") {
    ok = editor.ManagerList("displayorder", args);
  } else if (command == "bootsequence") {
    ok = editor.ManagerList("bootsequence", args);
  } else if (command == "toolsdisplayorder") {
    ok = editor.ManagerList("toolsdisplayorder", args);
  } else if (command == "default") {
    ok = editor.Default(args);
  } else if (command == "timeout") {
    ok = editor.Timeout(args);
  } else if (command == "enum") {
    ok = editor.Enum(args);
  } else {
    return refuse(
        "The command specified is not valid.\nRun \"bcdedit /?\" for command line assistance.\n"
        "The parameter is incorrect.");
  }
  if (!ok) return refuse(editor.error);
  // The store is written only after success and only if the command changed it, so listings and
  // refusals never rewrite the file.
  if (editor.changed && !files.Write(storePath, FormatStore(store))) {
    return refuse("The boot configuration data store could not be written.\nAccess is denied.");
  }
  result.output = editor.output;
  return result;
}

}  // namespace bcdsim
