// The inventory of USB disks for the boot-disk maker: only disks on the USB bus, opened for
// reading only, no partition layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inventory/disk_records.h"
#include "inventory/storage_system.h"

namespace brisane::inventory {

class CUsbDiskManager {
 public:
  explicit CUsbDiskManager(StorageSystem& storage);

  // Empties both arrays, then EnumUsbDisks and EnumUsbDriveLetters.
  void RefreshUsb();
  void EnumUsbDisks();
  void EnumUsbDriveLetters();

  // Number of the first disk with exactly this interface path, or -1.
  std::int64_t DiskNumberOfInterface(const std::wstring& interfacePath) const;
  // Rebuilds the letters; `count` letters lie on the disk, `letter` is the last of them
  // (DefaultLetterText() when none). Returns the count.
  int LettersOfDisk(std::uint32_t diskNumber, int& count, std::wstring& letter);
  // Appends the letters of the disk behind the interface path to `text`; 0 when no disk has it.
  int AppendLettersOfDisk(const std::wstring& interfacePath, std::wstring& text) const;
  // The letter of the partition path (rebuilding the letters first when `refresh`); 1 when found.
  int LetterOfPartitionPath(const std::wstring& partitionPath, std::wstring& letter, bool refresh);
  // The first letter of the disk, or DefaultLetterText(); always 1.
  int FirstLetterOfDisk(std::uint32_t diskNumber, std::wstring& letter) const;
  // True when the first disk with that number is not removable media (a USB hard disk).
  bool IsFixedMediaDisk(std::uint32_t diskNumber) const;

  std::vector<usb_disk_info> m_arrDisks;
  std::vector<usb_driver_letter_info> m_arrLetters;
  int m_nInterfaceCount = 0;
  std::vector<std::wstring> m_arrInterfaces;

 private:
  StorageSystem& m_storage;
};

// The letter text of lookups that found none.
const wchar_t* DefaultLetterText();

// A disk size in decimal units for the disk list: "16 GB". Up to GB rounded up, above rounded down.
std::wstring FormatDiskSize(std::uint64_t bytes);

}  // namespace brisane::inventory
