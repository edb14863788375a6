#include "stick_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "boot_code.h"
#include "bytes.h"
#include "fat.h"
#include "iso_reader.h"
#include "mbr.h"

namespace brisane::disktools {

bool WriteRawImage(BlockDevice& disk, const std::filesystem::path& image, std::string& error,
                   const ByteProgress& progress) {
  std::ifstream in(image, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "cannot open " + PathText(image);
    return false;
  }
  const auto size = static_cast<std::uint64_t>(in.tellg());
  in.seekg(0);
  if (size > disk.SectorCount() * kSectorSize) {
    error = "the image is larger than the disk";
    return false;
  }
  std::vector<std::uint8_t> buffer(1 << 20);
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
    std::fill(buffer.begin(), buffer.end(), 0);
    if (!in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(n))) {
      error = "cannot read " + PathText(image);
      return false;
    }
    const auto sectors = static_cast<std::uint32_t>((n + kSectorSize - 1) / kSectorSize);  // the last one padded
    if (!disk.Write(done / kSectorSize, sectors, buffer.data())) {
      error = disk.LastError();
      return false;
    }
    done += n;
    if (progress) progress(done, size);
  }
  if (!disk.Flush()) {
    error = disk.LastError();
    return false;
  }
  return true;
}

bool WriteImageToStick(BlockDevice& disk, const std::filesystem::path& image, const StickWriteOptions& options,
                       std::string& error, const ByteProgress& progress) {
  if (!IsIsoImage(image)) return WriteRawImage(disk, image, error, progress);
  IsoContents contents;
  if (!ReadIsoContents(image, contents, error)) return false;
  Mbr mbr;
  if (!ReadMbr(disk, mbr)) {
    error = disk.LastError();
    return false;
  }
  if (mbr.signature == 0) mbr.signature = 0x42524953;
  mbr.entries = {};
  std::copy(options.mbrCode.begin(),
            options.mbrCode.begin() + std::min<std::size_t>(options.mbrCode.size(), kMbrCodeSize), mbr.code.begin());
  const int index = AddPrimary(mbr, disk.SectorCount(), 0, false, kTypeFat32Lba, error);
  if (index < 0) return false;
  SetActive(mbr, index);
  const MbrEntry& entry = mbr.entries[index];
  RegionDevice volume(disk, entry.first, entry.sectors);
  FatFormatOptions format;
  format.label = options.label;
  format.hiddenSectors = entry.first;
  FatVolume fat;
  if (!FormatFat(volume, format, error) || !fat.Open(volume, error)) return false;
  if (fat.Type() != FatType::Fat32) mbr.entries[index].type = fat.Type() == FatType::Fat16 ? kTypeFat16 : 0x01;

  std::ifstream in(image, std::ios::binary);
  std::uint64_t total = 0, before = 0;
  for (const IsoFile& f : contents.files) total += f.folder ? 0 : f.size;
  for (const IsoFile& f : contents.files) {
    if (f.folder) {
      if (!fat.MakeFolders(f.path, error)) return false;
      continue;
    }
    in.clear();
    in.seekg(static_cast<std::streamoff>(f.offset));
    const bool ok = fat.WriteFile(
        f.path, f.size,
        [&](std::uint8_t* out, std::size_t n) {
          return static_cast<bool>(in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n)));
        },
        error,
        [&](std::uint64_t done) {
          if (progress) progress(before + done, total);
        });
    if (!ok) return false;
    before += f.size;
  }
  if (!fat.Flush(error)) return false;
  // The BIOS boot image goes to the partition when it is a boot sector that skips the BPB.
  const auto& boot = contents.biosBoot;
  if (boot.size() == kSectorSize && boot[510] == 0x55 && boot[511] == 0xAA && boot[0] == 0xEB && 2 + boot[1] >= 90 &&
      !InstallVolumeBootCode(volume, boot, error))
    return false;
  if (!WriteMbr(disk, mbr) || !disk.Flush()) {
    error = disk.LastError();
    return false;
  }
  if (progress) progress(total, total);
  return true;
}

}  // namespace brisane::disktools
