// The description of a simulated machine: firmware, hardware facts, disks and partitions.
// Read from an INI text (UTF-8) with a [Machine] section, one [Disk N] section per disk and
// one [Partition N.M] section per partition (disk N, partition number M); see
// docs/simulated-machine.md for every key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisane::sim {

struct SimPartition {
  std::uint32_t number = 0;   // 1-based, as the layout numbers them
  std::wstring type;          // GPT: EFI, MSR, Basic, Recovery or a type GUID; MBR: a byte such as 0x07
  bool active = false;        // MBR boot flag
  std::uint64_t startMB = 0;  // where it starts; by default right after the one before (1 MB for the first)
  std::uint64_t sizeMB = 0;
  std::uint64_t freeMB = 0;  // what the volume reports as free
  std::wstring letter;       // "D:" or empty
  std::wstring fileSystem;   // NTFS, FAT32 ...
  std::wstring label;
  std::wstring installedOs;  // Win7, Win10 ... or empty: which Windows the volume holds
  std::wstring folder;       // its root inside the run folder (the harness links the letter there)
  std::wstring encryption;   // BitLocker: On (protection on), Suspended, or empty (not encrypted)
};

struct SimDisk {
  std::uint32_t number = 0;
  std::int32_t busType = 11;  // STORAGE_BUS_TYPE
  std::wstring style;         // GPT, MBR or RAW
  std::wstring vendor;
  std::wstring model;
  std::uint64_t sizeMB = 0;
  bool removable = false;
  std::wstring image;  // raw disk image file (relative to the description); its table is the layout
  std::vector<SimPartition> partitions;
};

struct MachineDescription {
  std::wstring name;
  std::wstring firmware;  // UEFI or BIOS
  std::optional<std::wstring> osCaption;
  std::optional<std::wstring> osVersion;
  std::optional<std::wstring> board;
  std::optional<std::wstring> processor;
  std::optional<std::wstring> graphics;
  std::optional<std::uint64_t> memoryMB;
  std::vector<SimDisk> disks;

  bool IsUefi() const;
  // The partition whose letter is `letter` ("C:", any case), or null.
  const SimPartition* PartitionOfLetter(std::wstring_view letter, const SimDisk** disk = nullptr) const;
  const SimDisk* DiskOfNumber(std::uint32_t number) const;
};

// Nothing, with `error` saying what is wrong, when the text does not describe a machine.
std::optional<MachineDescription> ParseMachineDescription(std::wstring_view text, std::wstring& error);

// STORAGE_BUS_TYPE of a bus name (SATA, NVMe, USB, SAS, SCSI, ATA, RAID, SD, Virtual) or a number; -1 when unknown.
std::int32_t BusTypeOfName(std::wstring_view name);

// Product version of the kernel file of a Windows release name (Win7 -> 6.1.7601.17514); empty when unknown.
std::wstring KernelVersionOfRelease(std::wstring_view release);

}  // namespace brisane::sim
