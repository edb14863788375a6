// "Never erase the wrong disk": the checks every disk-writing action of the USB maker makes
// before it asks its question and again just before its first write. A disk is refused when
// it holds the running program or the Windows in use, and, for fixed disks the user chose to
// see, when a partition holds an installed Windows or a page file. Refusals name their reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/disk_records.h"
#include "inventory/storage_system.h"
#include "inventory/usb_disk_manager.h"

namespace brisane::usbmaker {

// What must never be erased: where the program runs from and where Windows lives.
struct ProtectedPlaces {
  std::wstring programPath;  // the running program
  std::wstring systemDrive;  // "C:"
  std::wstring windowsDir;   // "C:\Windows"
};

// One disk as the user chose it, with what identifies it to the user.
struct DiskIdentity {
  std::wstring interfacePath;
  std::uint32_t number = 0;
  std::wstring model;
  std::uint64_t size = 0;
  bool removable = true;
  std::vector<std::wstring> letters;  // "E:", in the inventory's order
};

enum class DiskRefusal {
  kNone,
  kNotSelected,           // no disk chosen
  kGone,                  // the disk is no longer there or cannot be opened
  kChanged,               // another disk sits where the chosen one was
  kHoldsSystem,           // a partition holds the Windows in use
  kHoldsProgram,          // a partition holds the running program
  kHoldsInstalledSystem,  // a partition holds an installed Windows (fixed disks)
  kHoldsPageFile,         // a partition holds a page file (fixed disks)
};

struct DiskVerdict {
  DiskRefusal refusal = DiskRefusal::kNone;
  std::wstring letter;  // the partition behind the refusal
  bool Allowed() const { return refusal == DiskRefusal::kNone; }
};

// "E:" of "e:\tools\a.exe" or "\\?\E:\a.exe"; empty for network and relative paths.
std::wstring DriveLetterOf(std::wstring_view path);

// The disk with this interface path as the inventory knows it now.
std::optional<DiskIdentity> DescribeDisk(const inventory::CUsbDiskManager& disks, const std::wstring& interfacePath);

// Judges `disk` against the letter records of the whole machine. `strict` (a fixed disk
// shown by the fixed-disk box) adds the installed-Windows and page-file checks, which look
// at the disk's volumes through `storage`. The first reason found wins, in the order of
// DiskRefusal.
DiskVerdict JudgeDisk(const DiskIdentity& disk, const ProtectedPlaces& places,
                      const std::vector<inventory::usb_driver_letter_info>& machineLetters, bool strict,
                      inventory::StorageSystem& storage);

// Whether the stricter checks apply: the box shows fixed disks and this one is fixed media.
bool StrictCheckFor(const DiskIdentity& disk, bool includeFixedDisks);

// The first of the listed disks that JudgeDisk allows: the one the list may choose by
// itself. -1 when every one would be refused.
int FirstAllowedDisk(const std::vector<DiskIdentity>& listed, const ProtectedPlaces& places,
                     const std::vector<inventory::usb_driver_letter_info>& machineLetters, bool includeFixedDisks,
                     inventory::StorageSystem& storage);

// The check just before the first write: a fresh inventory must still show the same disk
// (model, size and number) at the chosen interface path, openable for writing, and the
// disk must still pass JudgeDisk. `current` receives the disk as found.
DiskVerdict RecheckDisk(const DiskIdentity& chosen, const ProtectedPlaces& places, bool includeFixedDisks,
                        inventory::StorageSystem& storage, DiskIdentity* current = nullptr);

// "SanDisk Ultra 16 GB（E: F:）" — how the user recognises the disk.
std::wstring DiskTitle(const DiskIdentity& disk);
// What the refused action would have done to the disk: the message says it in those words.
enum class DiskAction {
  kErase,   // making a stick, the second flow, putting the stick back
  kModify,  // the file-system check and the tools menu's disk panel
};

// The message of a refusal, naming the disk and the partition behind it.
std::wstring RefusalMessage(const DiskVerdict& verdict, const DiskIdentity& disk,
                            DiskAction action = DiskAction::kErase);
// The question before erasing: names the disk by model, size and letters.
std::wstring EraseQuestion(const DiskIdentity& disk);

}  // namespace brisane::usbmaker
