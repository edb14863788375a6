// imgtool: the image tool. Prints its progress as dots on the first line of its console
// (twenty dots: done).
//
//   imgtool /apply <package> <target>        unpack a package onto a partition or folder
//   imgtool /bootsect <package> <target>     install the package's BIOS boot sector
//                                            (/file=<path in package>, default boot/bsect.bin)
//                                            on the partition, keeping its BPB
//   imgtool /write <image> /disk=N           copy a raw disk image onto disk N (from 0)
//   imgtool /burn <image> /disk=N            make disk N a stick that starts from the image:
//                                            an ISO becomes one active FAT32 partition with
//                                            its files and boot code; other images go raw
//   imgtool /info [/disk=N | /gdisk=N] [/label=L [/min=MB] [/wait=S]]
//                                            read only: the disk's partitions (N from 0, or
//                                            as gdisk numbers disks, from 1); with /label,
//                                            exit 0 only when a FAT partition has that label
//                                            (and at least MB megabytes), asking again up to
//                                            S times a second apart; no disk: the tool's use
//   A target is disk:N:P, a drive root ("E:\") or a folder; /disk=N [/part=P] names
//   disk:N:P too (P defaults to 1). /force allows a non-removable disk.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include "core/boot_code.h"
#include "core/bytes.h"
#include "core/disk_access.h"
#include "core/fat.h"
#include "core/mbr.h"
#include "core/mbr_code.h"
#include "core/package.h"
#include "core/stick_writer.h"
#include "core/tool_common.h"
#include "core/volume_target.h"

namespace brisane::disktools {
namespace {

const char kUsage[] =
    "usage: imgtool /apply <package> <target>\n"
    "       imgtool /bootsect <package> <target> [/file=<boot sector in the package>]\n"
    "       imgtool /write <disk image> /disk=<disk from 0>\n"
    "       imgtool /burn <iso or disk image> /disk=<disk from 0>\n"
    "       imgtool /info [/disk=<disk from 0> | /gdisk=<disk from 1>] [/label=<label> [/min=<MB>] [/wait=<tries>]]\n"
    "       a target is disk:<disk>:<partition>, a drive root or a folder; /disk=N [/part=P] also names one\n";

int Fail(const std::string& text, int code = kExitFailed) {
  WriteErr("\nimgtool: " + text + "\n");
  return code;
}

void StampNow(FatVolume& fat) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  const int year = local.tm_year + 1900 < 1980 ? 0 : local.tm_year + 1900 - 1980;
  fat.SetTimestamp(static_cast<std::uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday),
                   static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2));
}

int Apply(const std::string& package, VolumeTarget& target) {
  std::string error;
  DotProgress dots;
  if (!target.volume) {
    if (!UnpackToFolder(PathFromText(package), PathFromText(target.folder), error,
                        [&](std::uint64_t done, std::uint64_t total) { dots.Update(done, total); }))
      return Fail(error);
    dots.Finish();
    return kExitOk;
  }
  PackageReader reader;
  FatVolume fat;
  if (!reader.Open(PathFromText(package), error) || !fat.Open(*target.volume, error)) return Fail(error);
  StampNow(fat);
  const std::uint64_t total = reader.TotalBytes();
  std::uint64_t before = 0;
  for (const PackageEntry& e : reader.Entries()) {
    if (e.folder) {
      if (!fat.MakeFolders(e.path, error)) return Fail(error);
      continue;
    }
    if (!reader.Begin(e)) return Fail("cannot read the package's copy of " + e.path);
    const bool ok = fat.WriteFile(
        e.path, e.size, [&](std::uint8_t* out, std::size_t n) { return reader.Read(out, n); }, error,
        [&](std::uint64_t done) { dots.Update(before + done, total); });
    if (!ok || !reader.End(error)) return Fail(error);
    before += e.size;
  }
  if (!fat.Flush(error)) return Fail(error);
  dots.Finish();
  return kExitOk;
}

int BootSector(const std::string& package, const std::string& inside, VolumeTarget& target) {
  std::string error;
  PackageReader reader;
  if (!reader.Open(PathFromText(package), error)) return Fail(error);
  for (const PackageEntry& e : reader.Entries()) {
    if (e.folder || e.path != inside) continue;
    if (e.size != kSectorSize) return Fail(inside + " is not one 512-byte sector");
    std::vector<std::uint8_t> sector(kSectorSize);
    if (!reader.Begin(e) || !reader.Read(sector.data(), kSectorSize) || !reader.End(error))
      return Fail(error.empty() ? "cannot read " + inside : error);
    if (!InstallVolumeBootCode(*target.volume, sector, error)) return Fail(error);
    DotProgress().Finish();
    return kExitOk;
  }
  return Fail("the package holds no " + inside);
}

int WriteImage(const std::string& image, BlockDevice& disk, bool bootable) {
  DotProgress dots;
  std::string error;
  const auto progress = [&](std::uint64_t done, std::uint64_t total) { dots.Update(done, total); };
  StickWriteOptions options;
  options.mbrCode.assign(kSyslinuxMbr, kSyslinuxMbr + sizeof kSyslinuxMbr);
  const bool ok = bootable ? WriteImageToStick(disk, PathFromText(image), options, error, progress)
                           : WriteRawImage(disk, PathFromText(image), error, progress);
  if (!ok) return Fail(error);
  dots.Finish();
  return kExitOk;
}

// The partition with that FAT label and at least `minMB`, as "partition P: <MB> MB".
bool FindLabelled(BlockDevice& disk, const Mbr& mbr, const std::string& label, std::uint32_t minMB,
                  std::string& found) {
  for (std::size_t i = 0; i < mbr.entries.size(); ++i) {
    const MbrEntry& e = mbr.entries[i];
    if (!e.Used() || e.sectors / 2048 < minMB) continue;
    std::string error;
    auto volume = OpenPartition(disk, static_cast<std::uint32_t>(i + 1), error);
    FatVolume fat;
    if (!volume || !fat.Open(*volume, error)) continue;
    std::string wanted;
    if (!NormaliseLabel(label, wanted)) wanted = label;
    while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
    if (fat.Label() != wanted) continue;
    found = "partition " + std::to_string(i + 1) + ": " + std::to_string(e.sectors / 2048) + " MB";
    return true;
  }
  return false;
}

int Info(const ToolArgs& args) {
  if (!args.Has("disk") && !args.Has("gdisk")) {
    WriteOut(kUsage);
    return kExitOk;
  }
  std::uint32_t number = 0, minMB = 0, tries = 1;
  const bool fromOne = args.Has("gdisk");
  if (!ParseNumber(args.Value(fromOne ? "gdisk" : "disk"), number) || (fromOne && number == 0) ||
      (args.Has("min") && !ParseNumber(args.Value("min"), minMB)) ||
      (args.Has("wait") && !ParseNumber(args.Value("wait"), tries)))
    return Fail("/disk, /gdisk, /min and /wait take numbers", kExitUsage);
  if (fromOne) --number;
  const std::string label = args.Value("label");
  for (std::uint32_t attempt = 0;; ++attempt) {
    std::string error;
    bool refused = false;
    auto disk = OpenToolDisk(DiskRequest{number, false, true}, error, refused);
    if (!disk) return Fail(error, refused ? kExitRefused : kExitFailed);
    Mbr mbr;
    if (!ReadMbr(*disk, mbr)) return Fail(disk->LastError());
    if (label.empty()) {
      WriteOut("disk " + std::to_string(number) + ": " + std::to_string(disk->SectorCount() / 2048) + " MB\n" +
               DescribeMbr(mbr));
      return kExitOk;
    }
    std::string found;
    if (FindLabelled(*disk, mbr, label, minMB, found)) {
      WriteOut(label + " is " + found + "\n");
      return kExitOk;
    }
    if (attempt + 1 >= tries) break;
    disk.reset();
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return Fail("no partition labelled " + label + (minMB ? " of at least " + std::to_string(minMB) + " MB" : ""));
}

}  // namespace

int ToolMain(const std::vector<std::string>& argv) {
  const ToolArgs args = ParseToolArgs(argv);
  if (args.Has("info")) return Info(args);
  const int actions =
      int(args.Has("apply")) + int(args.Has("bootsect")) + int(args.Has("write")) + int(args.Has("burn"));
  if (actions != 1 || args.positional.empty() || args.positional.size() > 2)
    return Fail(std::string("expected one action and its files\n") + kUsage, kExitUsage);
  const bool force = args.Has("force");
  std::string error;
  bool refused = false;
  std::uint32_t disk = 0, part = 1;
  const bool hasDisk = args.Has("disk");
  if ((hasDisk && !ParseNumber(args.Value("disk"), disk)) ||
      (args.Has("part") && !ParseNumber(args.Value("part"), part)))
    return Fail("/disk and /part take numbers", kExitUsage);

  if (args.Has("write") || args.Has("burn")) {
    if (!hasDisk || args.positional.size() != 1) return Fail("/write and /burn need an image and /disk=N", kExitUsage);
    auto opened = OpenToolDisk(DiskRequest{disk, true, force}, error, refused);
    if (!opened) return Fail(error, refused ? kExitRefused : kExitFailed);
    return WriteImage(args.positional[0], *opened, args.Has("burn"));
  }
  std::string targetText = args.positional.size() == 2 ? args.positional[1] : std::string();
  if (targetText.empty() && hasDisk) targetText = "disk:" + std::to_string(disk) + ":" + std::to_string(part);
  if (targetText.empty()) return Fail("no target partition", kExitUsage);
  const bool bootsect = args.Has("bootsect");
  VolumeTarget target;
  if (!OpenVolumeTarget(targetText, true, force, bootsect, target, error, refused))
    return Fail(error, refused ? kExitRefused : kExitFailed);
  if (bootsect) return BootSector(args.positional[0], args.Has("file") ? args.Value("file") : "boot/bsect.bin", target);
  return Apply(args.positional[0], target);
}

}  // namespace brisane::disktools
