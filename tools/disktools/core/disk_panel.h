// The disk panel's portable part: its arguments, the boot-sector tool's command lines it
// runs, and the texts it shows (the partition table and the boot report, in the user's words).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mbr.h"

namespace brisane::disktools {

enum class PanelMode { kPartitions, kBootTest };

struct PanelRequest {
  PanelMode mode = PanelMode::kPartitions;
  std::string tool;        // the boot-sector tool (bootice) that does the work
  std::uint32_t disk = 0;  // Windows disk number, from 0
  std::string iconSource;  // a program whose icon the window takes; may be empty
  bool force = false;      // the user allowed a non-removable disk
};

// "/tool=PATH /disk=N [/icon=PATH] (/partitions | /boottest) [/force]". False with `error`.
bool ParsePanelArgs(const std::vector<std::string>& args, PanelRequest& request, std::string& error);

// The boot-sector tool's arguments for the panel's actions.
std::string CheckArguments(const PanelRequest& request);
std::string ActivateArguments(const PanelRequest& request, int partition);  // partition from 1
std::string BootCodeArguments(const PanelRequest& request);

// The tool's English report lines in the user's words; lines it does not know stay as they are.
std::string TranslateToolReport(const std::string& report);

// What the boot test shows: a verdict first, then the tool's report.
struct BootReport {
  bool canStart = false;
  std::string text;
};
BootReport FormatBootReport(int exitCode, const std::string& toolOutput);

// The partition table as the panel lists it, with the disk's size.
std::string FormatPartitionTable(std::uint32_t disk, std::uint64_t diskSectors, const Mbr& mbr);

}  // namespace brisane::disktools
