// The portable core of the disk tools: partition layout, FAT, boot code, packages, disk map.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/boot_code.h"
#include "core/bytes.h"
#include "core/disk_access.h"
#include "core/fat.h"
#include "core/mbr.h"
#include "core/package.h"
#include "core/tool_common.h"

namespace brisane::disktools {
namespace {

// With 512-byte sectors, 2048 sectors make one MiB, so n * kMB is n MiB in sectors.
constexpr std::uint64_t kMB = 2048;  // sectors

// AddPrimary keeps partitions on MiB boundaries. The first usable sector is 2048, and a size of 0
// takes all free space, which is 63 MiB of a 64 MiB disk. A partition placed at the end is still
// MiB aligned, so the 100 extra sectors of the uneven disk stay unused and 10 MiB at the end still
// starts at 54 * 2048.
TEST(MbrLayout, PlacesPartitionsAsAsked) {
  struct Case {
    const char* what;
    std::uint64_t diskMB;
    std::uint32_t sizeMB;
    bool atEnd;
    std::uint32_t wantFirst, wantSectors;
  };
  const Case cases[] = {
      {"start of an empty disk", 64, 10, false, 2048, 10 * kMB},
      {"end of an empty disk", 64, 10, true, 54 * kMB, 10 * kMB},
      {"all the free space", 64, 0, false, 2048, 63 * kMB},
      {"end of a disk whose size is no whole MiB", 64, 10, true, 54 * kMB, 10 * kMB},
  };
  for (const Case& c : cases) {
    Mbr mbr;
    std::string error;
    // strstr on the case name adds the 100 odd sectors only to the case that asks for them.
    const std::uint64_t sectors = c.diskMB * kMB + (std::strstr(c.what, "no whole") ? 100 : 0);
    const int index = AddPrimary(mbr, sectors, c.sizeMB, c.atEnd, kTypeFat32Lba, error);
    ASSERT_EQ(index, 0) << c.what << ": " << error;
    EXPECT_EQ(mbr.entries[0].first, c.wantFirst) << c.what;
    EXPECT_EQ(mbr.entries[0].sectors, c.wantSectors) << c.what;
  }
}

// With entry 0 at the end, a size-0 second partition starts at 2048 and ends exactly where the
// first begins.
TEST(MbrLayout, SecondPartitionFillsTheGapBeforeTheFirst) {
  Mbr mbr;
  std::string error;
  ASSERT_EQ(AddPrimary(mbr, 64 * kMB, 40, true, kTypeFat32Lba, error), 0);
  ASSERT_EQ(AddPrimary(mbr, 64 * kMB, 0, false, kTypeFat32Lba, error), 1);
  EXPECT_EQ(mbr.entries[1].first, 2048u);
  EXPECT_EQ(mbr.entries[1].first + mbr.entries[1].sectors, mbr.entries[0].first);
}

// Failures return -1 with the reason in error. An oversize request quotes the asked size in MB,
// and a fifth primary fails because the table holds four entries.
TEST(MbrLayout, RefusesWhatDoesNotFit) {
  Mbr mbr;
  std::string error;
  EXPECT_EQ(AddPrimary(mbr, 64 * kMB, 900, true, kTypeFat32Lba, error), -1);
  EXPECT_NE(error.find("900 MB"), std::string::npos);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(AddPrimary(mbr, 64 * kMB, 10, false, kTypeFat32Lba, error), i);
  EXPECT_EQ(AddPrimary(mbr, 64 * kMB, 1, false, kTypeFat32Lba, error), -1);
  EXPECT_NE(error.find("no free entry"), std::string::npos);
}

// SetActive on entry 1 must leave entry 0 inactive. It rejects index 2, which was never filled.
// After encoding, the table is decoded again to check that the signature and the LBA start and
// length survive.
TEST(MbrLayout, OnlyOneActiveAndTheSectorRoundTrips) {
  Mbr mbr;
  std::string error;
  mbr.signature = 0x12345678;
  AddPrimary(mbr, 20000 * kMB, 100, false, kTypeFat32Lba, error);
  AddPrimary(mbr, 20000 * kMB, 0, false, kTypeFat32Lba, error);  // ends past cylinder 1023
  ASSERT_TRUE(SetActive(mbr, 0));
  ASSERT_TRUE(SetActive(mbr, 1));
  EXPECT_FALSE(SetActive(mbr, 2));
  // Entries are 16 bytes starting at offset 446, so 446 and 462 are the status bytes of entries 0
  // and 1.
  std::uint8_t sector[kSectorSize];
  EncodeMbr(mbr, sector);
  EXPECT_EQ(sector[446], 0);
  EXPECT_EQ(sector[462], 0x80);
  EXPECT_EQ(sector[462 + 5], 0xFE);  // CHS end beyond 1023 cylinders is the maximum
  Mbr back;
  DecodeMbr(sector, back);
  EXPECT_EQ(back.signature, 0x12345678u);
  EXPECT_EQ(back.entries[1].first, mbr.entries[1].first);
  EXPECT_EQ(back.entries[1].sectors, mbr.entries[1].sectors);
  EXPECT_EQ(back.entries[1].status, kActive);
}

// RefusalFor returns an empty string to allow and a reason to refuse. A removable disk opened for
// writing is allowed. A fixed disk is refused unless forced. A disk holding the system is refused
// for writing even when forced, but reading it is allowed.
TEST(DiskRefusal, SystemDiskNeverFixedDiskOnlyWhenForced) {
  struct Case {
    bool removable, system, writable, force, refused;
  };
  const Case cases[] = {
      {true, false, true, false, false}, {false, false, true, false, true}, {false, false, true, true, false},
      {false, true, true, true, true},   {true, true, true, true, true},    {false, true, false, false, false},
  };
  for (const Case& c : cases) {
    const std::string why = RefusalFor(DiskFacts{c.removable, c.system}, DiskRequest{3, c.writable, c.force});
    EXPECT_EQ(!why.empty(), c.refused) << c.removable << c.system << c.writable << c.force << ": " << why;
  }
}

// The map accepts CRLF or LF line ends and skips '#' lines. A Windows absolute image path is kept,
// a relative one is joined to the base folder, and a letter line stores the drive letter in upper
// case. The same map is reused for the bad lines: a non-numeric disk, an unknown kind, a missing
// image, a letter without its colon, and partition 5.
TEST(DiskMap, ReadsDisksLettersAndRelativeImages) {
  DiskMap map;
  std::string error;
  ASSERT_TRUE(ParseDiskMap("# disks\r\n0 fixed system C:\\sim\\disk 0.img\r\n2 removable stick.img\nletter e: 2 1\n",
                           "/tmp/sim", map, error))
      << error;
  ASSERT_EQ(map.disks.size(), 2u);
  EXPECT_TRUE(map.disks[0].facts.holdsSystem);
  EXPECT_FALSE(map.disks[0].facts.removable);
  EXPECT_EQ(map.disks[0].image, "C:\\sim\\disk 0.img");  // a Windows absolute path stays whole
  EXPECT_EQ(map.disks[1].image, "/tmp/sim/stick.img");
  EXPECT_TRUE(map.disks[1].facts.removable);
  ASSERT_EQ(map.letters.size(), 1u);
  EXPECT_EQ(map.letters[0].letter, 'E');
  for (const char* bad : {"x removable a.img", "1 usb a.img", "1 removable", "letter E 2 1", "letter E: 2 5"})
    EXPECT_FALSE(ParseDiskMap(bad, "", map, error)) << bad;
}

TEST(ToolArguments, OptionsAndPaths) {
  // Options take their value after ':' or '=' and are looked up without regard to case. The other
  // arguments, including /tmp/x.img despite its leading slash, stay positional in their original
  // order.
  const ToolArgs a = ParseToolArgs({"2", "/cre", "/SZ:900", "/v:EFI", "/END", "/device=1:2", "/tmp/x.img", "E:\\"});
  EXPECT_EQ(a.positional, (std::vector<std::string>{"2", "/tmp/x.img", "E:\\"}));
  EXPECT_EQ(a.Value("sz"), "900");
  EXPECT_EQ(a.Value("v"), "EFI");
  EXPECT_TRUE(a.Has("end"));
  EXPECT_EQ(a.Value("device"), "1:2");
}

// Accepted paths are relative and separated by '/'. Empty, '.' and '..' components are refused, as
// are drive prefixes, and backslash-separated '..' is refused as well.
TEST(Package, UnsafePathsAreRefused) {
  for (const char* good : {"a", "EFI/BOOT/BOOTX64.EFI", "安装/说明.txt"}) EXPECT_TRUE(IsSafePackagePath(good)) << good;
  for (const char* bad : {"", "/etc/passwd", "../x", "a/../../x", "C:/x", "a\\..\\x", "a//b", "a/./b"})
    EXPECT_FALSE(IsSafePackagePath(bad)) << bad;
}

// Each test gets its own folder, named after the process and the test, holding a 5000-byte nested
// file, a small file and an empty folder. The folder is deleted afterwards.
class PackageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("disktools-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "in" / "EFI" / "BOOT");
    std::filesystem::create_directories(dir_ / "in" / "empty");
    std::ofstream(dir_ / "in" / "EFI" / "BOOT" / "BOOTX64.EFI", std::ios::binary) << std::string(5000, 'x');
    std::ofstream(dir_ / "in" / "readme.txt", std::ios::binary) << "hello";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// Packing under the prefix PE places every entry under out/PE on unpack, and the empty folder
// survives the round trip.
TEST_F(PackageFiles, PacksAndUnpacksUnderAPrefix) {
  std::string error;
  ASSERT_TRUE(PackFolder(dir_ / "in", "PE", dir_ / "p.bpk", error)) << error;
  ASSERT_TRUE(UnpackToFolder(dir_ / "p.bpk", dir_ / "out", error)) << error;
  std::ifstream in(dir_ / "out" / "PE" / "EFI" / "BOOT" / "BOOTX64.EFI", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(5000, 'x'));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "out" / "PE" / "empty"));
}

TEST_F(PackageFiles, DamagedContentIsReported) {
  std::string error;
  ASSERT_TRUE(PackFolder(dir_ / "in", "", dir_ / "p.bpk", error)) << error;
  // A byte near the end is overwritten in place, so the package keeps its length, and unpacking
  // must report it as damaged.
  std::fstream f(dir_ / "p.bpk", std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(-2, std::ios::end);
  f.put('?');
  f.close();
  EXPECT_FALSE(UnpackToFolder(dir_ / "p.bpk", dir_ / "out", error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

// FormatFat chooses the FAT type from the size: 2880 sectors give FAT12, 20 MiB gives FAT16 and 40
// MiB gives FAT32. Reopening the device shows the type and the label were written.
TEST(Fat, SizeChoosesTheKind) {
  struct Case {
    std::uint64_t sectors;
    FatType type;
  };
  for (const Case& c : {Case{2880, FatType::Fat12}, Case{20 * kMB, FatType::Fat16}, Case{40 * kMB, FatType::Fat32}}) {
    MemoryDevice dev(c.sectors);
    std::string error;
    ASSERT_TRUE(FormatFat(dev, FatFormatOptions{"BRISANE", 0, 1}, error)) << error;
    FatVolume fat;
    ASSERT_TRUE(fat.Open(dev, error)) << error;
    EXPECT_EQ(fat.Type(), c.type) << c.sectors;
    EXPECT_EQ(fat.Label(), "BRISANE");
  }
}

// Forty long non-ASCII names outgrow one directory cluster. Rewriting package 3 with 3000 bytes
// replaces that file, since the listing still counts 40. Lookups ignore the case of ASCII letters,
// as SOURCES and PACKAGE show. The volume is flushed before a second FatVolume reopens the device.
TEST(Fat, LongNamesManyFilesAndReplacement) {
  MemoryDevice dev(40 * kMB);
  std::string error;
  ASSERT_TRUE(FormatFat(dev, FatFormatOptions{"", 0, 1}, error)) << error;
  FatVolume fat;
  ASSERT_TRUE(fat.Open(dev, error));
  const std::uint64_t freeBefore = fat.FreeBytes();
  // More entries than one 512-byte cluster holds: the folder grows.
  for (int i = 0; i < 40; ++i) {
    const std::vector<std::uint8_t> data(static_cast<std::size_t>(100 + i), static_cast<std::uint8_t>(i));
    ASSERT_TRUE(fat.WriteFile("sources/Windows 安装 package " + std::to_string(i) + ".wim", data, error)) << error;
  }
  ASSERT_TRUE(fat.WriteFile("sources/Windows 安装 package 3.wim", std::vector<std::uint8_t>(3000, 7), error));
  ASSERT_TRUE(fat.Flush(error)) << error;
  FatVolume again;
  ASSERT_TRUE(again.Open(dev, error));
  std::vector<FatItem> items;
  ASSERT_TRUE(again.List("SOURCES", items, error)) << error;
  EXPECT_EQ(items.size(), 40u);
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(again.ReadFile("sources/windows 安装 PACKAGE 39.wim", back, error)) << error;
  // File 39 was written as 100 + 39 = 139 bytes, each of value 39.
  EXPECT_EQ(back, std::vector<std::uint8_t>(139, 39));
  ASSERT_TRUE(again.ReadFile("sources/Windows 安装 package 3.wim", back, error));
  EXPECT_EQ(back, std::vector<std::uint8_t>(3000, 7));
  EXPECT_LT(again.FreeBytes(), freeBefore);
  // A colon is refused in a file name. NormaliseLabel rejects a non-ASCII label and a 12-character
  // one.
  EXPECT_FALSE(again.WriteFile("bad:name", back, error));
  std::string stored;
  EXPECT_FALSE(NormaliseLabel("安装", stored));
  EXPECT_FALSE(NormaliseLabel("TWELVE_CHARS", stored));
}

// A 2 MiB file cannot fit on 2880 sectors (1474560 bytes), so the write must fail with the space
// message.
TEST(Fat, FullVolumeIsReportedNotCorrupted) {
  MemoryDevice dev(2880);
  std::string error;
  ASSERT_TRUE(FormatFat(dev, FatFormatOptions{}, error));
  FatVolume fat;
  ASSERT_TRUE(fat.Open(dev, error));
  EXPECT_FALSE(fat.WriteFile("big.bin", std::vector<std::uint8_t>(2 * 1024 * 1024, 1), error));
  EXPECT_NE(error.find("not enough free space"), std::string::npos) << error;
}

// Installing volume boot code keeps the existing BPB bytes 3 to 89, and the FAT32 backup six
// sectors later gets the same sector. The jump EB 58 lands at offset 90, past the BPB, which is
// why byte 90 holds code. EB 3C is refused.
TEST(BootCode, VolumeBootCodeKeepsTheBpbAndTheBackup) {
  MemoryDevice dev(40 * kMB);
  std::string error;
  ASSERT_TRUE(FormatFat(dev, FatFormatOptions{"EFI", 2048, 1}, error));
  std::vector<std::uint8_t> before(dev.Bytes().begin(), dev.Bytes().begin() + 512);
  std::vector<std::uint8_t> code(512, 0x90);
  code[0] = 0xEB;
  code[1] = 0x58;
  code[510] = 0x55;
  code[511] = 0xAA;
  ASSERT_TRUE(InstallVolumeBootCode(dev, code, error)) << error;
  const std::uint8_t* now = dev.Bytes().data();
  EXPECT_EQ(std::memcmp(now + 3, before.data() + 3, 87), 0);  // BPB kept
  EXPECT_EQ(now[90], 0x90);
  EXPECT_EQ(std::memcmp(now, now + 6 * 512, 512), 0);  // backup boot sector follows
  FatVolume fat;
  EXPECT_TRUE(fat.Open(dev, error)) << error;
  code[1] = 0x3C;  // would jump into the FAT32 BPB
  EXPECT_FALSE(InstallVolumeBootCode(dev, code, error));
}

// InstallMbrCode rewrites only the first 440 bytes, so the disk signature and the partition
// entries come back unchanged, and 441 bytes of code are refused.
TEST(BootCode, MbrCodeKeepsTheTable) {
  MemoryDevice dev(64 * kMB);
  Mbr mbr;
  std::string error;
  mbr.signature = 0xCAFEF00D;
  AddPrimary(mbr, dev.SectorCount(), 10, false, kTypeFat32Lba, error);
  ASSERT_TRUE(WriteMbr(dev, mbr));
  ASSERT_TRUE(InstallMbrCode(dev, std::vector<std::uint8_t>(440, 0xFA), error)) << error;
  Mbr back;
  ASSERT_TRUE(ReadMbr(dev, back));
  EXPECT_EQ(back.signature, 0xCAFEF00Du);
  EXPECT_EQ(back.entries[0].first, 2048u);
  EXPECT_EQ(back.code[439], 0xFA);
  EXPECT_FALSE(InstallMbrCode(dev, std::vector<std::uint8_t>(441, 0), error));
}

}  // namespace
}  // namespace brisane::disktools
