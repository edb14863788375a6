// The command lines of the boot-configuration tool that give a boot store our entry: a
// ramdisk options object pointing at the support file and an OS loader that starts the
// installer-environment image from a ramdisk. Portable: tests check the runs, the
// redirection (boot_redirection.h) runs them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brisane::reinstall {

struct BootEntryPieces {
  int style = 0;           // kStyleMbr or kStyleGpt: loader path and run pattern
  std::wstring store;      // the store file on the boot partition ("S:\EFI\Microsoft\Boot\BCD")
  std::wstring loaderId;   // our loader entry
  std::wstring optionsId;  // its ramdisk options
  std::wstring title;      // the loader's description (the boot-menu title)
  std::wstring optionsTitle;
  std::wstring imageDrive;  // the environment image: "D:", folder without outer slashes, name
  std::wstring imageFolder;
  std::wstring imageName;
  std::wstring supportDrive;  // where the support file lies: drive and folder without outer slashes
  std::wstring supportFolder;
  std::wstring timeout;         // empty: no time-out run
  bool secondCopy = false;      // copy the finished store before the last run
  std::wstring closingCommand;  // last run: "/bootsequence" or "/default"; empty: no last run
  std::wstring closingId;
};

struct ToolRun {
  std::wstring arguments;
  bool stopOnFailure = false;     // the loader's creation: nothing after it when it fails
  bool required = true;           // must succeed for a complete entry (leftover removal need not)
  bool onlyWhenComplete = false;  // pointing the next boot at the entry: only at a complete one
};

struct BootEntryPlan {
  std::vector<ToolRun> runs;
  std::size_t secondCopyBefore = static_cast<std::size_t>(-1);  // index of the run it precedes
};

// GPT: leftover removal (2), options object (3), loader creation (1), its device, path,
// osdevice, systemroot, detecthal, winpe, locale, display order (8): 14 runs, then the
// time-out run, the second copy, and the last run. MBR: the same without the locale run.
BootEntryPlan PlanBootEntryRuns(const BootEntryPieces& pieces);

// Removal of one loader and its options object from a store (two runs).
std::vector<ToolRun> PlanEntryRemoval(const std::wstring& store, const std::wstring& loaderId,
                                      const std::wstring& optionsId);

// The boot manager's menu time-out, read before the entry changes it and put back when the
// redirection is taken back: the run that prints the boot manager's entry of a store, the
// time-out in that print ("30"; `known` false when the print shows none), and the run that
// sets it back.
std::wstring ManagerEnumArguments(const std::wstring& store);
std::wstring ManagerTimeoutFrom(const std::wstring& enumOutput, bool& known);
ToolRun PlanTimeoutRestore(const std::wstring& store, const std::wstring& previous);

// "\folder\name" (or "\name" when the folder is empty).
std::wstring RootedPath(const std::wstring& folder, const std::wstring& name);

}  // namespace brisane::reinstall
