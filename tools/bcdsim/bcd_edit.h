// The command grammar of the boot-configuration tool, run against text stores.
//
//   [/store PATH] /create [{id}] /d DESCRIPTION [/application TYPE | /inherit [TYPE] | /device]
//   [/store PATH] /copy {id} /d DESCRIPTION
//   [/store PATH] /delete {id} [/f] [/cleanup | /nocleanup]
//   [/store PATH] /set [{id}] ELEMENT VALUE...   and   /deletevalue [{id}] ELEMENT
//   [/store PATH] /displayorder {id}... [/addfirst | /addlast | /remove]
//   [/store PATH] /bootsequence {id}... [/addfirst | /addlast | /remove]
//   [/store PATH] /default {id}      /timeout SECONDS
//   [/store PATH] /enum [ACTIVE|ALL|BOOTMGR|OSLOADER|BOOTAPP|RESUME|INHERIT|FIRMWARE|{id}] [/v]
//   /createstore PATH
//
// Without /store the command works on the system store. A refused command leaves the store
// file as it was and ends with exit code 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bcdsim {

// Where the stores live: the Windows program reads and writes files, tests keep texts.
class StoreFiles {
 public:
  virtual ~StoreFiles() = default;
  virtual bool Read(const std::string& path, std::string& text) = 0;  // false: no such file
  virtual bool Write(const std::string& path, const std::string& text) = 0;
};

struct RunResult {
  int exitCode = 0;
  std::string output;  // what the tool prints on success
  std::string error;   // what it prints when it refuses
};

// Splits a command-line text into arguments by the C runtime's rules (blanks separate;
// double quotes group; 2n backslashes before a quote give n and the quote toggles; 2n+1
// give n and a literal quote; "" inside quotes gives a quote).
std::vector<std::string> SplitArguments(std::string_view text);

// Runs one command. `argumentText` is what follows the program name on the command line;
// `systemStore` names the system store's file (empty: the machine has none).
RunResult RunBcdEdit(std::string_view argumentText, const std::string& systemStore, StoreFiles& files);

}  // namespace bcdsim
