// FAT file systems (FAT32 for partitions, FAT12/16 for small images): quick formatting with
// boot sector, FSInfo, backup boot sector, both FATs and the label; and a small reader/writer
// for folders and files with long names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "block_device.h"

namespace brisane::disktools {

enum class FatType { Fat12, Fat16, Fat32 };

struct FatFormatOptions {
  std::string label;                // up to 11 characters: A-Z 0-9 space and ! # $ % & ' ( ) - @ ^ _ ` { } ~
  std::uint32_t hiddenSectors = 0;  // first sector of the partition on its disk
  std::uint32_t volumeId = 0x20241215;
};

// The label as stored (upper case, padded to 11); false when it holds other characters.
bool NormaliseLabel(const std::string& label, std::string& stored);
bool FormatFat(BlockDevice& volume, const FatFormatOptions& options, std::string& error);

struct FatItem {
  std::string name;  // long name where there is one
  bool folder = false;
  std::uint64_t size = 0;
};

class FatVolume {
 public:
  // Reads the boot sector and the first FAT. `volume` must outlive this object.
  bool Open(BlockDevice& volume, std::string& error);
  FatType Type() const { return type_; }
  std::uint64_t FreeBytes() const;
  std::string Label();  // the root folder's label entry, else the boot sector's; trailing spaces cut

  // Paths use '/' or '\'; names compare without regard to ASCII case.
  bool List(const std::string& folder, std::vector<FatItem>& items, std::string& error);
  bool ReadFile(const std::string& path, std::vector<std::uint8_t>& data, std::string& error);
  bool MakeFolders(const std::string& folder, std::string& error);
  // Writes `size` bytes taken from `source` (asked for up to one cluster at a time), making
  // the folders on the way and replacing a file of the same name. `progress` gets bytes done.
  bool WriteFile(const std::string& path, std::uint64_t size,
                 const std::function<bool(std::uint8_t*, std::size_t)>& source, std::string& error,
                 const std::function<void(std::uint64_t)>& progress = {});
  bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data, std::string& error);
  // Writes the FATs and the FSInfo sector back; call after the last change.
  bool Flush(std::string& error);
  // Timestamp of new entries, in the FAT date and time encodings.
  void SetTimestamp(std::uint16_t date, std::uint16_t time) {
    date_ = date;
    time_ = time;
  }

 private:
  struct Entry {
    std::string longName, shortName;
    std::uint8_t attr = 0;
    std::uint32_t cluster = 0;
    std::uint32_t size = 0;
    std::size_t firstSlot = 0, slot = 0;  // LFN slots start at firstSlot; the short entry is at slot
  };
  struct DirData {
    std::uint32_t cluster = 0;  // 0: the fixed root folder of FAT12/16
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> sectors;  // where each 512 bytes of `bytes` live
  };

  bool LoadDir(std::uint32_t cluster, DirData& dir);
  bool StoreDir(const DirData& dir);
  std::vector<Entry> Entries(const DirData& dir) const;
  bool Find(const DirData& dir, const std::string& name, Entry& found) const;
  bool Resolve(const std::string& folder, bool create, std::uint32_t& cluster, std::string& error);
  bool AddEntry(DirData& dir, const std::string& name, std::uint8_t attr, std::uint32_t cluster, std::uint32_t size,
                std::string& error);
  bool ExtendDir(DirData& dir, std::string& error);
  std::uint32_t Allocate(std::uint32_t previous);  // 0 when the volume is full
  void FreeChain(std::uint32_t cluster);
  std::uint64_t ClusterSector(std::uint32_t cluster) const { return dataStart_ + std::uint64_t{cluster - 2} * spc_; }
  bool ZeroCluster(std::uint32_t cluster);
  bool IsEnd(std::uint32_t value) const;
  std::uint32_t EndMark() const;

  BlockDevice* dev_ = nullptr;
  FatType type_ = FatType::Fat32;
  std::uint32_t spc_ = 1, reserved_ = 0, fats_ = 2, fatSectors_ = 0, rootEntries_ = 0, rootCluster_ = 0;
  std::uint64_t rootStart_ = 0, dataStart_ = 0;
  std::uint32_t clusters_ = 0, nextFree_ = 2, fsInfoSector_ = 0;
  std::vector<std::uint32_t> fat_;
  std::uint8_t bootLabel_[11]{};
  std::uint16_t date_ = (44 << 9) | (1 << 5) | 1, time_ = 0;  // 2024-01-01 00:00
};

}  // namespace brisane::disktools
