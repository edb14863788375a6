/*
 * Returns the fixed texts that the boot redirection builds its paths and tool command lines from,
 * choosing by firmware style where the GPT and MBR layouts differ.
 */
#include "reinstall/boot_texts.h"

#include "inventory/disk_records.h"
#include "text/stored_text.h"

namespace brisane::reinstall {

using inventory::kStyleGpt;

const wchar_t* BootToolName() {
  return LW("bcdedit.exe");
}

// Any style that is not kStyleGpt, an unknown value included, gets the store below \Boot.
const wchar_t* StorePath(int style) {
  return style == kStyleGpt ? LW("\\EFI\\Microsoft\\Boot\\BCD") : LW("\\Boot\\BCD");
}

// Each entry set has its own loader identifier. LocalBoot breaks out of the switch and takes the
// final return, which also covers a value outside the three enumerators.
const wchar_t* LoaderId(EntrySet set) {
  switch (set) {
    case EntrySet::Reinstall:
      return LW("{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a61}");
    case EntrySet::SystemDisk:
      return LW("{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a63}");
    case EntrySet::LocalBoot:
      break;
  }
  return LW("{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a65}");
}

// Keyed like LoaderId, so a set's loader and its ramdisk options identifier always come as a pair.
const wchar_t* RamdiskOptionsId(EntrySet set) {
  switch (set) {
    case EntrySet::Reinstall:
      return LW("{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a62}");
    case EntrySet::SystemDisk:
      return LW("{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a64}");
    case EntrySet::LocalBoot:
      break;
  }
  return LW("{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a66}");
}

const wchar_t* SupportFileName() {
  return LW("boot.sdi");
}

const wchar_t* SupportFileSource(int style) {
  return style == kStyleGpt ? LW("\\Boot\\DVD\\EFI\\boot.sdi") : LW("\\Boot\\DVD\\PCAT\\boot.sdi");
}

// Swaps the style and reuses SupportFileSource: GPT yields the PCAT copy, while MBR or any other
// style yields the EFI copy.
const wchar_t* SupportFileFallbackSource(int style) {
  return SupportFileSource(style == kStyleGpt ? inventory::kStyleMbr : kStyleGpt);
}

const wchar_t* SystemDiskSupportFolder() {
  return LW("\\BrisaneBoot");
}

const wchar_t* LoaderPath(int style) {
  return style == kStyleGpt ? LW("\\Windows\\System32\\Boot\\winload.efi")
                            : LW("\\Windows\\System32\\Boot\\winload.exe");
}

}  // namespace brisane::reinstall
