// bootice: the boot-sector and partition tool. Disks are numbered from 0, as Windows does.
//
//   bootice /device=N[:P] /partitions /activate /quiet   make partition P (default 1) active
//   bootice /device=N /mbr /install [/file=F] /quiet     MBR boot code (default: syslinux's
//                                                        mbr.bin, carried inside this program)
//   bootice /device=T /pbr /install /file=F /quiet       a partition's boot sector, keeping the
//                                                        BPB; T is N:P, disk:N:P or a drive root
//   bootice /device=N /check [/need=a;b]                 report whether the disk would start:
//                                                        layout, boot code, file system, files
//   /force                                               allow a non-removable disk
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "core/boot_code.h"
#include "core/bytes.h"
#include "core/disk_access.h"
#include "core/fat.h"
#include "core/mbr.h"
#include "core/mbr_code.h"
#include "core/tool_common.h"
#include "core/volume_target.h"

namespace brisane::disktools {
namespace {

// Disks are numbered from 0 and partitions from 1 in every form shown here.
const char kUsage[] =
    "usage: bootice /device=<disk from 0>[:<partition>] /partitions /activate [/quiet]\n"
    "       bootice /device=<disk> /mbr /install [/file=<code>] [/quiet]\n"
    "       bootice /device=<disk>:<partition> /pbr /install /file=<boot sector> [/quiet]\n"
    "       bootice /device=<disk> /check [/need=<file>;<file>]\n"
    "       add /force for a disk that is not removable\n";

// Prefixes the tool's name and returns the code, so callers can write return Fail(...).
int Fail(const std::string& text, int code = kExitFailed) {
  WriteErr("bootice: " + text + "\n");
  return code;
}

// A file that cannot be opened leaves the stream failed, so this returns false with data empty. An
// empty file returns true with no data.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& data) {
  std::ifstream in(PathFromText(path), std::ios::binary);
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

// What a made stick needs to start: an active FAT partition with boot code in the MBR and
// in the partition's boot sector, and the UEFI loader; plus the files asked for.
int Check(BlockDevice& disk, const std::vector<std::string>& needed) {
  // Only the four primary MBR entries are examined. Every problem is collected before the verdict,
  // and the whole report goes to standard output either way.
  Mbr mbr;
  if (!ReadMbr(disk, mbr)) return Fail(disk.LastError());
  std::string report = DescribeMbr(mbr);
  int problems = 0;
  auto problem = [&](const std::string& text) {
    report += "problem: " + text + "\n";
    ++problems;
  };
  bool anyCode = false;
  // Boot code that is all zero bytes counts as absent.
  for (auto b : mbr.code) anyCode = anyCode || b != 0;
  if (!anyCode) problem("the MBR holds no boot code");
  int active = -1;
  // If several entries are marked active, the last one is the one whose boot sector is checked.
  for (int i = 0; i < 4; ++i)
    if (mbr.entries[i].Used() && mbr.entries[i].status == kActive) active = i;
  if (active < 0) problem("no partition is active");
  bool loaderFound = false;
  std::vector<bool> neededFound(needed.size(), false);
  for (int i = 0; i < 4; ++i) {
    const MbrEntry& e = mbr.entries[i];
    if (!e.Used()) continue;
    // Limits reads to the partition's sectors, so the FAT volume is opened relative to the
    // partition's start.
    RegionDevice volume(disk, e.first, e.sectors);
    FatVolume fat;
    std::string error;
    // A partition that is not FAT is only reported. It counts as a problem only when it is the
    // active one.
    if (!fat.Open(volume, error)) {
      report += "partition " + std::to_string(i + 1) + ": " + error + "\n";
      if (i == active) problem("the active partition holds no FAT file system");
      continue;
    }
    report += "partition " + std::to_string(i + 1) + ": FAT" +
              (fat.Type() == FatType::Fat32   ? "32"
               : fat.Type() == FatType::Fat16 ? "16"
                                              : "12") +
              ", label \"" + fat.Label() + "\", " + std::to_string(fat.FreeBytes() / 1048576) + " MB free\n";
    std::vector<std::uint8_t> data;
    // The loader and each needed file may be on any FAT partition. The data read is discarded,
    // because only its presence matters.
    if (fat.ReadFile("EFI/BOOT/BOOTX64.EFI", data, error)) loaderFound = true;
    for (std::size_t k = 0; k < needed.size(); ++k)
      if (fat.ReadFile(needed[k], data, error)) neededFound[k] = true;
    if (i == active) {
      std::uint8_t boot[kSectorSize];
      if (!volume.Read(0, 1, boot)) {
        problem("cannot read the active partition's boot sector");
      } else if (const std::size_t code = boot[0] == 0xEB ? 2u + boot[1] : 0;
                 code == 0 || code + 1 >= kSectorSize || (boot[code] == 0xCD && boot[code + 1] == 0x18)) {
        problem("the active partition's boot sector holds no boot code");
      }
    }
  }
  if (!loaderFound) problem("no partition holds \\EFI\\BOOT\\BOOTX64.EFI");
  for (std::size_t k = 0; k < needed.size(); ++k)
    if (!neededFound[k]) problem("no partition holds " + needed[k]);
  WriteOut(report + (problems == 0 ? "the disk can start\n" : "the disk cannot start as it is\n"));
  return problems == 0 ? kExitOk : kExitFailed;
}

}  // namespace

// Handles /pbr first because it accepts more device forms. Otherwise it parses N[:P], then runs
// /check, and otherwise runs exactly one of activate or MBR install.
int ToolMain(const std::vector<std::string>& argv) {
  const ToolArgs args = ParseToolArgs(argv);
  const std::string device = args.Value("device");
  if (device.empty() || !args.positional.empty())
    return Fail(std::string("expected /device=...\n") + kUsage, kExitUsage);
  const bool force = args.Has("force");
  std::string error;
  bool refused = false;
  // refused is set by the opener and selects kExitRefused over kExitFailed.
  auto failOpen = [&]() { return Fail(error, refused ? kExitRefused : kExitFailed); };

  if (args.Has("pbr")) {
    if (!args.Has("install") || args.Value("file").empty())
      return Fail("/pbr needs /install /file=<boot sector>", kExitUsage);
    std::vector<std::uint8_t> code;
    if (!ReadWhole(args.Value("file"), code)) return Fail("cannot read " + args.Value("file"));
    std::string target = device;
    // A device starting with a digit, such as 1:2, becomes disk:1:2; drive roots and disk: forms
    // pass as written.
    if (!target.empty() && std::isdigit(static_cast<unsigned char>(target[0]))) target = "disk:" + target;
    VolumeTarget volume;
    if (!OpenVolumeTarget(target, true, force, true, volume, error, refused)) return failOpen();
    if (!InstallVolumeBootCode(*volume.volume, code, error)) return Fail(error);
    if (!args.Has("quiet")) WriteOut("installed the boot sector on " + device + "\n");
    return kExitOk;
  }

  // For example, "2:3" gives disk 2, partition 3; "2" keeps partition 1.
  std::uint32_t disk = 0, partition = 1;
  const auto colon = device.find(':');
  if (!ParseNumber(device.substr(0, colon), disk) ||
      (colon != std::string::npos && !ParseNumber(device.substr(colon + 1), partition)))
    return Fail("/device=<disk from 0>[:<partition from 1>], not " + device, kExitUsage);

  if (args.Has("check")) {
    auto opened = OpenToolDisk(DiskRequest{disk, false, force}, error, refused);
    if (!opened) return failOpen();
    std::vector<std::string> needed;
    const std::string list = args.Value("need");
    for (std::size_t at = 0; at < list.size();) {
      // Splits on ';' and skips empty pieces, so "a;;b;" gives a and b.
      const auto end = std::min(list.find(';', at), list.size());
      if (end > at) needed.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return Check(*opened, needed);
  }

  const bool activate = args.Has("partitions") && args.Has("activate");
  const bool mbrCode = args.Has("mbr") && args.Has("install");
  // Asking for both actions or neither is a usage error.
  if (activate == mbrCode) return Fail(std::string("expected one action\n") + kUsage, kExitUsage);
  auto opened = OpenToolDisk(DiskRequest{disk, true, force}, error, refused);
  if (!opened) return failOpen();
  if (activate) {
    Mbr mbr;
    if (!ReadMbr(*opened, mbr)) return Fail(opened->LastError());
    // Partition 1 maps to MBR entry 0.
    if (!SetActive(mbr, static_cast<int>(partition) - 1))
      return Fail("disk has no partition " + std::to_string(partition));
    // The changed MBR counts as written only after both the write and the flush succeed.
    if (!WriteMbr(*opened, mbr) || !opened->Flush()) return Fail(opened->LastError());
    if (!args.Has("quiet")) WriteOut("partition " + std::to_string(partition) + " is active\n");
    return kExitOk;
  }
  // Starts from the embedded syslinux code; /file replaces it entirely when given.
  std::vector<std::uint8_t> code(kSyslinuxMbr, kSyslinuxMbr + sizeof kSyslinuxMbr);
  if (args.Has("file") && !ReadWhole(args.Value("file"), code)) return Fail("cannot read " + args.Value("file"));
  if (!InstallMbrCode(*opened, code, error)) return Fail(error);
  if (!args.Has("quiet")) WriteOut("installed the MBR boot code\n");
  return kExitOk;
}

}  // namespace brisane::disktools
