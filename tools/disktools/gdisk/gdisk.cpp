// gdisk: the partitioning tool. Disks are numbered from 1 (Windows disk number + 1).
//
//   gdisk N /del /all /y                                  delete every partition
//   gdisk N /cre /pri /sz:MB [/end] [/for [/q] [/v:LABEL]] [/act] /y
//                                                         add a primary partition (MB 0: all
//                                                         free space) at the start or /end of
//                                                         the largest free space; /for formats
//                                                         it FAT32 (FAT16/12 when small)
//   gdisk N /restore [/v:LABEL] /y                        one plain FAT32 partition over the disk
//   gdisk N /list                                         print the partition table
//   /force                                                allow a non-removable disk
#include <algorithm>
#include <chrono>
#include <vector>

#include "core/disk_access.h"
#include "core/fat.h"
#include "core/mbr.h"
#include "core/tool_common.h"

namespace brisane::disktools {
namespace {

const char kUsage[] =
    "usage: gdisk <disk from 1> /del /all /y\n"
    "       gdisk <disk> /cre /pri /sz:<MB> [/end] [/for [/q] [/v:<label>]] [/act] /y\n"
    "       gdisk <disk> /restore [/v:<label>] /y\n"
    "       gdisk <disk> /list\n"
    "       add /force for a disk that is not removable\n";

int Fail(const std::string& text, int code = kExitFailed) {
  WriteErr("gdisk: " + text + "\n");
  return code;
}

std::uint32_t FreshSignature() {
  const auto ticks = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  const auto sig = static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
  return sig == 0 ? 0x42524953 : sig;
}

// Formats entry `index` and fixes its type to the FAT kind the size allowed.
bool FormatEntry(BlockDevice& disk, Mbr& mbr, int index, const std::string& label, std::string& error) {
  MbrEntry& e = mbr.entries[index];
  RegionDevice volume(disk, e.first, e.sectors);
  FatFormatOptions options;
  options.label = label;
  options.hiddenSectors = e.first;
  options.volumeId = FreshSignature();
  if (!FormatFat(volume, options, error)) return false;
  FatVolume fat;
  if (!fat.Open(volume, error)) return false;
  e.type = fat.Type() == FatType::Fat32 ? kTypeFat32Lba : fat.Type() == FatType::Fat16 ? kTypeFat16 : 0x01;
  return true;
}

// A disk that carried a GPT keeps its headers at sector 1 and in the last 33 sectors; they go
// with the old table, or other systems would still read the stale GPT.
bool ClearOldTables(BlockDevice& disk, std::string& error) {
  const std::vector<std::uint8_t> zeros(std::size_t{kAlignSectors - 1} * kSectorSize, 0);
  const std::uint64_t tail = std::min<std::uint64_t>(33, disk.SectorCount());
  if (!disk.Write(1, kAlignSectors - 1, zeros.data()) ||
      !disk.Write(disk.SectorCount() - tail, static_cast<std::uint32_t>(tail), zeros.data())) {
    error = disk.LastError();
    return false;
  }
  return true;
}

}  // namespace

int ToolMain(const std::vector<std::string>& argv) {
  const ToolArgs args = ParseToolArgs(argv);
  std::uint32_t disk1 = 0;
  if (args.positional.size() != 1 || !ParseNumber(args.positional[0], disk1) || disk1 == 0)
    return Fail(std::string("expected one disk number from 1\n") + kUsage, kExitUsage);
  const bool list = args.Has("list");
  const bool del = args.Has("del");
  const bool create = args.Has("cre");
  const bool restore = args.Has("restore");
  if (int(list) + int(del) + int(create) + int(restore) != 1)
    return Fail(std::string("expected one of /list, /del, /cre, /restore\n") + kUsage, kExitUsage);
  if (del && !args.Has("all")) return Fail("/del needs /all: only whole tables are deleted", kExitUsage);
  if (create && !args.Has("pri")) return Fail("/cre makes primary partitions only: add /pri", kExitUsage);
  if (!list && !args.Has("y")) return Fail("add /y to confirm changing the disk", kExitUsage);
  std::uint32_t sizeMB = 0;
  if (create && !ParseNumber(args.Value("sz"), sizeMB)) return Fail("/sz:<MB> is missing or not a number", kExitUsage);
  std::string label = args.Has("v") ? args.Value("v") : std::string();
  std::string stored;
  if (!NormaliseLabel(label, stored)) return Fail("\"" + label + "\" cannot be a FAT volume label", kExitUsage);

  DiskRequest request{disk1 - 1, !list, args.Has("force")};
  std::string error;
  bool refused = false;
  auto disk = OpenToolDisk(request, error, refused);
  if (!disk) return Fail(error, refused ? kExitRefused : kExitFailed);
  Mbr mbr;
  if (!ReadMbr(*disk, mbr)) return Fail(disk->LastError());
  if (list) {
    WriteOut("disk " + std::to_string(disk1) + ": " + std::to_string(disk->SectorCount() / 2048) + " MB\n" +
             DescribeMbr(mbr));
    return kExitOk;
  }
  if (mbr.signature == 0) mbr.signature = FreshSignature();
  if (del || restore) {
    mbr.entries = {};
    if (disk->SectorCount() > kAlignSectors && !ClearOldTables(*disk, error)) return Fail(error);
  }
  if (del) {
    if (!WriteMbr(*disk, mbr) || !disk->Flush()) return Fail(disk->LastError());
    WriteOut("deleted every partition of disk " + std::to_string(disk1) + "\n");
    return kExitOk;
  }
  const int index = AddPrimary(mbr, disk->SectorCount(), restore ? 0 : sizeMB, args.Has("end"), kTypeFat32Lba, error);
  if (index < 0) return Fail(error);
  // Format before the table names the partition, so the system never mounts stale contents.
  if ((restore || args.Has("for")) && !FormatEntry(*disk, mbr, index, label, error)) return Fail(error);
  if ((restore || args.Has("act")) && !SetActive(mbr, index)) return Fail("cannot activate the new partition");
  if (!WriteMbr(*disk, mbr) || !disk->Flush()) return Fail(disk->LastError());
  const MbrEntry& e = mbr.entries[index];
  WriteOut("created partition " + std::to_string(index + 1) + " on disk " + std::to_string(disk1) + ": " +
           std::to_string(e.sectors / 2048) + " MB from sector " + std::to_string(e.first) +
           ((restore || args.Has("for")) ? ", formatted" : "") + "\n");
  return kExitOk;
}

}  // namespace brisane::disktools
