// Fixed texts of the disk inventory that other parts of the program compare with.
// Each is one stored text: compare with these functions, never with a copy of the value.
#pragma once

#include <cstdint>
#include <string>

namespace brisane::inventory {

const wchar_t* NoLetterText();      // drive letter of a partition that has none
const wchar_t* NoTempLetterText();  // temporary letter of a partition that was given none
const wchar_t* DefaultFileSystemText();
const wchar_t* DefaultVolumeLabelText();
const wchar_t* DefaultInstalledOsText();

const wchar_t* MbrStyleLabel();
const wchar_t* GptStyleLabel();
const wchar_t* RawStyleLabel();
const wchar_t* ActiveLabel();     // boot text of an MBR partition with the boot indicator set
const wchar_t* NotActiveLabel();  // boot text of any other MBR partition

// GPT type labels the boot redirection looks for.
const wchar_t* EfiSystemPartitionLabel();  // the EFI system partition (the boot partition of a GPT disk)
const wchar_t* MicrosoftReservedLabel();   // never given a drive letter

// Labels of DetectInstalledOs.
const wchar_t* NoSystemLabel();        // the volume holds no Windows system file
const wchar_t* UnknownVersionLabel();  // the system file carries no version
// True for the short names DetectInstalledOs gives the releases older than Windows 7
// (XP, Server 2003, Vista).
bool IsOlderSystemLabel(const std::wstring& label);

// The partition path: the NT device name of partition `partition` on disk `disk`,
// "\Device\Harddisk<disk>\Partition<partition>". Both inventories make it the same way,
// so equal texts mean the same partition; it is also the raw target for DefineDosDeviceW.
std::wstring PartitionPath(std::uint32_t disk, std::uint32_t partition);

}  // namespace brisane::inventory
