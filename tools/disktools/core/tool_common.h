// What every disk tool shares: argument parsing ("/name", "/name:value", "/name=value"),
// output, dots as progress and the exit codes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "block_device.h"

namespace brisane::disktools {

enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,    // the arguments make no sense
  kExitRefused = 2,  // the disk may not be written to (system disk, non-removable disk)
  kExitFailed = 3,   // the work failed; the message says why
};

struct ToolArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // lower-case names
  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::string Value(const std::string& name) const {
    const auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
  }
};
ToolArgs ParseToolArgs(const std::vector<std::string>& args);
bool ParseNumber(const std::string& text, std::uint32_t& value);

// Implemented per platform: UTF-8 text to the console (wide on a Windows console).
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);

// Twenty dots on the first line of the console for 0-100 percent: the reader of the tool's
// console counts them.
class DotProgress {
 public:
  void Update(std::uint64_t done, std::uint64_t total);
  void Finish();  // the remaining dots and a line end

 private:
  int shown_ = 0;
};

// Partition `number` (from 1) of a disk's MBR, as a device of its own.
std::unique_ptr<BlockDevice> OpenPartition(BlockDevice& disk, std::uint32_t number, std::string& error);

// Every tool's main; the platform's entry point converts the arguments to UTF-8.
int ToolMain(const std::vector<std::string>& args);

}  // namespace brisane::disktools
