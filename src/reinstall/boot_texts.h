// Fixed texts of the boot redirection: the tool, store paths, our entry identifiers, the
// pieces of the tool's command lines, support and loader file names. One stored text each.
#pragma once

#include <string>

namespace brisane::reinstall {

// The system's own boot-configuration tool, in the folder of the system's programs.
const wchar_t* BootToolName();
// The boot store on a boot partition, after the drive letter.
const wchar_t* StorePath(int style);

// Our entries: a loader and its ramdisk options, one pair per use.
enum class EntrySet { Reinstall, SystemDisk, LocalBoot };
const wchar_t* LoaderId(EntrySet set);
const wchar_t* RamdiskOptionsId(EntrySet set);

// The ramdisk support file and where the system keeps it below the Windows folder, by style.
const wchar_t* SupportFileName();
const wchar_t* SupportFileSource(int style);          // "\Boot\DVD\EFI\boot.sdi" or "...\PCAT\..."
const wchar_t* SupportFileFallbackSource(int style);  // the other firmware's copy
// The folder on the system drive that holds the support file of the system-disk entries.
const wchar_t* SystemDiskSupportFolder();

// The environment's loader below its image root, by style (winload.efi / winload.exe).
const wchar_t* LoaderPath(int style);

}  // namespace brisane::reinstall
