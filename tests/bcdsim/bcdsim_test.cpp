// The boot-store simulator: command lines against stores, the store text before and after.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bcd_edit.h"
#include "bcd_store.h"

namespace {

using bcdsim::RunBcdEdit;

// Keeps store files in memory. Read fails for an unknown path, and Write replaces the whole text
// and counts each call, so a test can assert that a refused command wrote nothing at all.
class MemoryFiles : public bcdsim::StoreFiles {
 public:
  bool Read(const std::string& path, std::string& text) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    text = it->second;
    return true;
  }
  bool Write(const std::string& path, const std::string& text) override {
    files[path] = text;
    ++writes;
    return true;
  }
  std::map<std::string, std::string> files;
  int writes = 0;
};

// kSystem is the path the tests pass as the system store; kEsp is only reached through /store.
constexpr const char* kSystem = "C:\\sim\\system.bcd";
constexpr const char* kEsp = "S:\\EFI\\Microsoft\\Boot\\BCD";

// The system store of a machine running Windows 10: boot manager and one loader.
constexpr const char* kMachine = R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}

[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
timeout = 30

[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
)";

// The same store as the simulator writes it back.
std::string Canonical(const std::string& text) {
  // Parses and then formats the text, so expectations written loosely (blank lines, upper-case
  // identifiers) compare equal to what the simulator writes. A text that fails to parse fails the
  // calling test.
  bcdsim::BcdStore store;
  std::string error;
  EXPECT_TRUE(bcdsim::ParseStore(text, store, error)) << error << "\n" << text;
  return bcdsim::FormatStore(store);
}

// One row of the command table: the command line, its expected exit code and the store text
// afterwards.
struct Case {
  const char* name;
  const char* command;
  int exitCode;
  const char* after;  // the store text expected afterwards; null: unchanged
};

// Every row starts from kMachine. New identifiers come from a counter kept in [store]: the first
// one the store needs adds "serial = 1" and ends in ...000000000001, so the expected text is
// fixed. An identifier given in upper case is stored in lower case. Deleting {default} removes the
// loader and its default and displayorder references but leaves "current" in [store]; /nocleanup
// keeps the references.
const Case kCases[] = {
    {"timeout", "/timeout 5", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
timeout = 5
[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
)"},
    {"create ramdisk options by well-known name", "/create {ramdiskoptions} /d \"Ramdisk Options\"", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
timeout = 30
[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
[{ramdiskoptions}]
type = device
description = Ramdisk Options
)"},
    {"create loader with own identifier",
     "/create {d1d1d1d1-0000-4000-8000-00000000000A} /d \"PE 系统\" /application osloader", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
timeout = 30
[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
[{d1d1d1d1-0000-4000-8000-00000000000a}]
type = osloader
description = PE 系统
)"},
    {"create without identifier makes one", "/create /d Tools /device", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
serial = 1
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
timeout = 30
[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
[{b5c1d000-0000-4000-8000-000000000001}]
type = device
description = Tools
)"},
    {"set without identifier works on current", "/set detecthal on", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
timeout = 30
[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
detecthal = Yes
)"},
    {"copy gets a new identifier and description", "/copy {current} /d \"Windows 10 (copy)\"", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
serial = 1
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
timeout = 30
[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
[{b5c1d000-0000-4000-8000-000000000001}]
type = osloader
description = Windows 10 (copy)
osdevice = partition=C:
)"},
    {"delete removes the entry and its references", "/delete {default}", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
timeout = 30
)"},
    {"delete /nocleanup keeps references", "/delete {current} /nocleanup", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
timeout = 30
)"},
    {"deletevalue", "/deletevalue {bootmgr} timeout", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
)"},
    {"displayorder remove of the last entry drops the element", "/displayorder {current} /remove", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
timeout = 30
[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
)"},
    {"bootsequence", "/bootsequence {current}", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
bootsequence = {c0000000-0000-0000-0000-000000000001}
timeout = 30
[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
)"},
    {"options are case-insensitive and values take their canonical form", "/SET {CURRENT} NX optin", 0, R"(
[store]
current = {c0000000-0000-0000-0000-000000000001}
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
timeout = 30
[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
nx = OptIn
)"},

    // Refusals: exit code 1 and the store as it was.
    {"unknown command", "/frobnicate", 1, nullptr},
    {"unknown element", "/set {current} wibble 1", 1, nullptr},
    {"element of another object type", "/set {current} timeout 5", 1, nullptr},
    {"manager element on a loader via deletevalue", "/deletevalue {current} displayorder", 1, nullptr},
    {"deletevalue of an element not set", "/deletevalue {current} winpe", 1, nullptr},
    {"bad integer", "/timeout five", 1, nullptr},
    {"bad boolean", "/set {current} winpe maybe", 1, nullptr},
    {"bad choice", "/set {current} nx Sometimes", 1, nullptr},
    {"bad device", "/set {current} osdevice partition=CC", 1, nullptr},
    {"ramdisk device without options", "/set {current} device ramdisk=[C:]\\pe.wim", 1, nullptr},
    {"unknown identifier", "/set {d1d1d1d1-0000-4000-8000-00000000000a} winpe yes", 1, nullptr},
    {"malformed identifier", "/set {not-a-guid} winpe yes", 1, nullptr},
    {"displayorder of an entry not in the store", "/displayorder {d1d1d1d1-0000-4000-8000-00000000000a} /addlast", 1,
     nullptr},
    {"default of an entry not in the store", "/default {d1d1d1d1-0000-4000-8000-00000000000a}", 1, nullptr},
    {"two identifiers with addlast", "/displayorder {current} {bootmgr} /addlast", 1, nullptr},
    {"create without description", "/create {ramdiskoptions}", 1, nullptr},
    {"create with a new identifier but no type", "/create {d1d1d1d1-0000-4000-8000-00000000000a} /d X", 1, nullptr},
    {"create well-known with a type", "/create {ramdiskoptions} /d X /device", 1, nullptr},
    {"create an existing entry", "/create {bootmgr} /d X", 1, nullptr},
    {"create with an unknown application type", "/create /d X /application kernel", 1, nullptr},
    {"delete a well-known entry without /f", "/delete {bootmgr}", 1, nullptr},
    {"copy without description", "/copy {current}", 1, nullptr},
    {"store option without path", "/store", 1, nullptr},
};

class CommandTable : public ::testing::TestWithParam<Case> {};

// Each row runs against a fresh canonical copy of kMachine. An accepted row must leave exactly the
// canonical expected text and no error. A refused row must write nothing, leave the text unchanged
// and report an error.
TEST_P(CommandTable, StoreBeforeAndAfter) {
  const Case& c = GetParam();
  MemoryFiles files;
  const std::string before = Canonical(kMachine);
  files.files[kSystem] = before;
  const bcdsim::RunResult result = RunBcdEdit(c.command, kSystem, files);
  EXPECT_EQ(result.exitCode, c.exitCode) << c.command << "\n" << result.error;
  if (c.after) {
    EXPECT_EQ(files.files[kSystem], Canonical(c.after)) << c.command;
    EXPECT_TRUE(result.error.empty());
  } else {
    // writes counts calls, so even rewriting identical text would fail this check.
    EXPECT_EQ(files.writes, 0) << "a refused command must not write the store";
    EXPECT_EQ(files.files[kSystem], before);
    EXPECT_FALSE(result.error.empty());
  }
}

// gtest parameter names allow only letters, digits and underscores, so every other character
// becomes '_'; for example "bad integer" becomes "bad_integer".
INSTANTIATE_TEST_SUITE_P(Commands, CommandTable, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// An empty system path means the machine has no system store; the second call names kSystem, but
// the file is not there yet. A /store path to a missing ESP file fails with "could not be opened".
TEST(BcdSim, MissingStoresAreRefused) {
  MemoryFiles files;
  EXPECT_EQ(RunBcdEdit("/enum", "", files).exitCode, 1) << "a machine without a system store";
  EXPECT_EQ(RunBcdEdit("/enum", kSystem, files).exitCode, 1) << "the system store's file is missing";
  const auto result = RunBcdEdit(std::string("/store ") + kEsp + " /timeout 3", kSystem, files);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.error.find("could not be opened"), std::string::npos);
  // No file was created by any of the failed commands.
  EXPECT_TRUE(files.files.empty());
}

// An unknown element and an element that comes before the entry's type line both fail the parse,
// so the command is refused before it runs.
TEST(BcdSim, CorruptStoreIsRefused) {
  MemoryFiles files;
  files.files[kSystem] = "[{bootmgr}]\ntype = bootmgr\nwibble = 1\n";
  EXPECT_EQ(RunBcdEdit("/timeout 3", kSystem, files).exitCode, 1);
  files.files[kSystem] = "[{c0000000-0000-0000-0000-000000000001}]\nosdevice = partition=C:\n";
  EXPECT_EQ(RunBcdEdit("/enum all", kSystem, files).exitCode, 1) << "elements before the type";
}

// The ESP copy holds the same "current" line, yet {current} resolves only in the system store.
// {default} resolves in either store through the boot manager's default element.
TEST(BcdSim, CurrentOnlyResolvesInTheSystemStore) {
  MemoryFiles files;
  files.files[kSystem] = Canonical(kMachine);
  files.files[kEsp] = Canonical(kMachine);
  EXPECT_EQ(RunBcdEdit("/set {current} winpe yes", kSystem, files).exitCode, 0);
  EXPECT_EQ(RunBcdEdit(std::string("/store ") + kEsp + " /set {current} winpe yes", kSystem, files).exitCode, 1);
  EXPECT_EQ(RunBcdEdit(std::string("/store ") + kEsp + " /set {default} winpe yes", kSystem, files).exitCode, 0);
}

// Builds a store from nothing through /store, with a path that contains a blank. The system path
// is empty, so every step after /createstore must name the store itself. Each step must succeed
// before the next one runs.
TEST(BcdSim, CreateStoreThenBuildARamdiskEntry) {
  MemoryFiles files;
  const std::string store = "/store \"D:\\my boot\\BCD\" ";
  const char* const kSteps[] = {
      "/createstore \"D:\\my boot\\BCD\"",
      "/create {bootmgr} /d \"Windows Boot Manager\"",
      "/create {e1e1e1e1-0000-4000-8000-000000000002} /d \"PE ramdisk\" /device",
      "/set {e1e1e1e1-0000-4000-8000-000000000002} ramdisksdidevice partition=d:",
      "/set {e1e1e1e1-0000-4000-8000-000000000002} ramdisksdipath \"\\my folder\\boot.sdi\"",
      "/create {e1e1e1e1-0000-4000-8000-000000000001} /d \"一键重装 PE\" /application osloader",
      "/set {e1e1e1e1-0000-4000-8000-000000000001} device "
      "\"ramdisk=[d:]\\my folder\\pe.wim,{E1E1E1E1-0000-4000-8000-000000000002}\"",
      "/set {e1e1e1e1-0000-4000-8000-000000000001} path \\windows\\system32\\boot\\winload.efi",
      "/set {e1e1e1e1-0000-4000-8000-000000000001} winpe yes",
      "/displayorder {e1e1e1e1-0000-4000-8000-000000000001} /addlast",
      "/bootsequence {e1e1e1e1-0000-4000-8000-000000000001}",
  };
  for (const char* step : kSteps) {
    // rfind with position 0 is a starts-with test; the /createstore step already names its path,
    // so it gets no /store prefix.
    const std::string line = std::string(step).rfind("/createstore", 0) == 0 ? step : store + step;
    const auto result = RunBcdEdit(line, "", files);
    ASSERT_EQ(result.exitCode, 0) << line << "\n" << result.error;
  }
  // A second /createstore on an existing path is refused.
  EXPECT_EQ(RunBcdEdit("/createstore \"D:\\my boot\\BCD\"", "", files).exitCode, 1) << "the store exists";

  const auto listing = RunBcdEdit(store + "/enum all", "", files);
  ASSERT_EQ(listing.exitCode, 0);
  // In the listing the ramdisk drive "[d:]" is shown upper-cased and the options identifier
  // lower-cased, while the blanks inside the paths are kept.
  EXPECT_NE(listing.output.find("device                  ramdisk=[D:]\\my folder\\pe.wim,"
                                "{e1e1e1e1-0000-4000-8000-000000000002}\n"),
            std::string::npos)
      << listing.output;
  EXPECT_NE(listing.output.find("ramdisksdipath          \\my folder\\boot.sdi\n"), std::string::npos);
  EXPECT_NE(listing.output.find("description             一键重装 PE\n"), std::string::npos);
  EXPECT_NE(listing.output.find("bootsequence            {e1e1e1e1-0000-4000-8000-000000000001}\n"), std::string::npos);

  const auto verbose = RunBcdEdit(store + "/enum {bootmgr} /v", "", files);
  // With /v, the well-known {bootmgr} is listed by its GUID instead of its name.
  EXPECT_NE(verbose.output.find("identifier              {9dea862c-5cdd-4e70-acc1-f32b344d4795}"), std::string::npos)
      << verbose.output;
}

// An empty command line lists the active entries: the boot manager first, then the entries in
// display order. The loader whose identifier equals the system store's "current" is shown as
// {current}, and so are references to it. The headings are underlined with as many dashes as they
// have characters, and each element name is padded to 24 columns. Listing writes nothing.
TEST(BcdSim, EnumActiveListsTheManagerAndTheDisplayOrder) {
  MemoryFiles files;
  files.files[kSystem] = Canonical(kMachine);
  const auto result = RunBcdEdit("", kSystem, files);
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output,
            "\nWindows Boot Manager\n--------------------\n"
            "identifier              {bootmgr}\n"
            "description             Windows Boot Manager\n"
            "default                 {current}\n"
            "displayorder            {current}\n"
            "timeout                 30\n"
            "\nWindows Boot Loader\n-------------------\n"
            "identifier              {current}\n"
            "description             Windows 10\n"
            "osdevice                partition=C:\n");
  EXPECT_EQ(files.writes, 0);
}

// Backslashes are literal unless a quote follows. Before a quote, 2n backslashes give n
// backslashes and the quote opens or closes quoting; 2n+1 give n backslashes and a literal quote.
// For example, a\\"b c" d splits into a\b c and d. Two quotes inside a quoted part give one
// literal quote, and a trailing backslash before a blank stays as it is.
TEST(BcdSim, ArgumentsSplitByTheRuntimeRules) {
  struct Split {
    const char* text;
    std::vector<std::string> args;
  };
  const Split kSplits[] = {
      {"/store C:\\b\\BCD /enum", {"/store", "C:\\b\\BCD", "/enum"}},
      {"  /d   \"a b\"  ", {"/d", "a b"}},
      {"\"ramdisk=[D:]\\x y\\pe.wim,{id}\"", {"ramdisk=[D:]\\x y\\pe.wim,{id}"}},
      {"a\\\\\"b c\" d", {"a\\b c", "d"}},
      {"a\\\"b", {"a\"b"}},
      {"\"\"", {""}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"C:\\dir\\ x", {"C:\\dir\\", "x"}},
  };
  for (const Split& s : kSplits) EXPECT_EQ(bcdsim::SplitArguments(s.text), s.args) << s.text;
}

}  // namespace
