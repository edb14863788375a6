/*
 * Tests ParseMachineDescription on INI-style text: disks and partitions are ordered by their
 * section numbers, partitions get consecutive start offsets, defaults and spellings are
 * normalised, and text that cannot describe a machine is refused with an error naming the cause.
 * The lookups PartitionOfLetter, KernelVersionOfRelease and BusTypeOfName are checked alongside.
 */
#include "sim/machine_description.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace brisane::sim {
namespace {

// Partition 0.2 precedes 0.1, style and letter are lower case and 0.3 has no Type, so sorting,
// normalisation and the default type are all exercised.
const wchar_t kLaptop[] =
    LR"(
[Machine]
Name=Laptop
Firmware=UEFI
OsCaption=Microsoft Windows 10 专业版
MemoryMB=8192
[Disk 0]
Bus=NVMe
Style=gpt
Model=SSD
SizeMB=1000
[Partition 0.2]
Type=MSR
SizeMB=16
[Partition 0.1]
Type=EFI
SizeMB=100
[Partition 0.3]
SizeMB=800
FreeMB=300
Letter=c:
InstalledOs=Win10
[Disk 1]
Bus=USB
SizeMB=500
Removable=1
Image=stick.img
[Partition 1.1]
Type=0x0C
SizeMB=499
Letter=F:
Folder=F
)";

TEST(MachineDescription, ReadsDisksAndPartitionsInNumberOrderWithConsecutiveStarts) {
  std::wstring error;
  const auto m = ParseMachineDescription(kLaptop, error);
  ASSERT_TRUE(m) << std::string(error.begin(), error.end());
  EXPECT_TRUE(m->IsUefi());
  EXPECT_EQ(*m->osCaption, L"Microsoft Windows 10 专业版");
  EXPECT_EQ(*m->memoryMB, 8192u);
  EXPECT_FALSE(m->board);  // left out: its query fails
  ASSERT_EQ(m->disks.size(), 2u);
  const SimDisk& system = m->disks[0];
  EXPECT_EQ(system.style, L"GPT");
  // Bus=NVMe is stored as bus type 17.
  EXPECT_EQ(system.busType, 17);
  ASSERT_EQ(system.partitions.size(), 3u);
  EXPECT_EQ(system.partitions[0].type, L"EFI");
  // The first partition starts at 1 MB and each next one where the one before ends: 1 + 100 = 101
  // for the MSR, 101 + 16 = 117 for the third.
  EXPECT_EQ(system.partitions[0].startMB, 1u);
  EXPECT_EQ(system.partitions[1].startMB, 101u);
  EXPECT_EQ(system.partitions[2].startMB, 117u);
  EXPECT_EQ(system.partitions[2].type, L"Basic");  // the default type of a GPT disk
  const SimDisk* disk = nullptr;
  // The letter may come as a root path or in lower case; the optional out pointer receives the
  // owning disk, and an unknown letter gives null.
  const SimPartition* c = m->PartitionOfLetter(L"C:\\", &disk);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->letter, L"C:");
  EXPECT_EQ(disk, &m->disks[0]);
  // Bus=USB is stored as 7.
  EXPECT_EQ(m->disks[1].busType, 7);
  EXPECT_TRUE(m->disks[1].removable);
  EXPECT_EQ(m->disks[1].image, L"stick.img");
  EXPECT_EQ(m->PartitionOfLetter(L"f:")->folder, L"F");
  EXPECT_EQ(m->PartitionOfLetter(L"E:"), nullptr);
}

TEST(MachineDescription, RefusesWhatCannotDescribeAMachine) {
  struct Case {
    const wchar_t* text;
    const wchar_t* says;
  } cases[] = {
      {L"[Machine]\nFirmware=CSM\n[Disk 0]\nSizeMB=10\n", L"Firmware"},
      {L"[Machine]\nFirmware=BIOS\n", L"no [Disk N]"},
      {L"[Machine]\nFirmware=BIOS\n[Disk 0]\nStyle=APM\nSizeMB=10\n", L"Style"},
      {L"[Machine]\nFirmware=BIOS\n[Disk 0]\nBus=Floppy\nSizeMB=10\n", L"Bus"},
      {L"[Machine]\nFirmware=BIOS\n[Disk 0]\nSizeMB=10\n[Partition 1.1]\nSizeMB=5\n", L"not described"},
      {L"[Machine]\nFirmware=BIOS\n[Disk 0]\nSizeMB=10\n[Partition 0.1]\nSizeMB=20\n", L"beyond"},
      {L"[Machine]\nFirmware=BIOS\n[Disk 0]\nSizeMB=10\n[Partition 0.1]\nSizeMB=2\nLetter=D\n", L"Letter"},
      {L"[Machine]\nFirmware=BIOS\n[Disk 0]\nSizeMB=10\n[Partition 0.1]\nSizeMB=2\nLetter=D:\n"
       L"[Partition 0.2]\nSizeMB=2\nLetter=d:\n",
       L"twice"},
      {L"[Machine]\nFirmware=BIOS\nMemoryMB=lots\n[Disk 0]\nSizeMB=10\n", L"MemoryMB"},
      {L"[Machine]\nFirmware=BIOS\n[Disk 0]\nSizeMB=10\n[Partition 0.1]\nSizeMB=2\nEncryption=Yes\n", L"Encryption"},
  };
  // Each text must be refused and its error must contain the fragment. A 20 MB partition from 1 MB
  // ends beyond a 10 MB disk, Letter=D lacks its colon, D: and d: are one letter taken twice, and
  // Partition 1.1 names a disk that is not described.
  for (const Case& c : cases) {
    std::wstring error;
    EXPECT_FALSE(ParseMachineDescription(c.text, error)) << std::string(c.says, c.says + wcslen(c.says));
    EXPECT_NE(error.find(c.says), std::wstring::npos) << std::string(error.begin(), error.end());
  }
}

TEST(MachineDescription, EncryptionIsPerPartition) {
  std::wstring error;
  // Three 5 MB partitions from 1 MB end at 16 MB, inside the 30 MB disk.
  const auto m = ParseMachineDescription(
      L"[Machine]\nFirmware=UEFI\n[Disk 0]\nStyle=GPT\nSizeMB=30\n[Partition 0.1]\nSizeMB=5\nLetter=C:\n"
      L"Encryption=On\n[Partition 0.2]\nSizeMB=5\nLetter=D:\nEncryption=Suspended\n[Partition 0.3]\nSizeMB=5\n"
      L"Letter=E:\n",
      error);
  ASSERT_TRUE(m) << std::string(error.begin(), error.end());
  EXPECT_EQ(m->PartitionOfLetter(L"C:")->encryption, L"On");
  EXPECT_EQ(m->PartitionOfLetter(L"D:")->encryption, L"Suspended");
  // With no Encryption line the field stays empty.
  EXPECT_EQ(m->PartitionOfLetter(L"E:")->encryption, L"");
}

TEST(MachineDescription, KernelVersionsNameTheReleasesTheInventoryKnows) {
  // Only the prefix is compared; release names match in any case.
  EXPECT_EQ(KernelVersionOfRelease(L"Win7").substr(0, 4), L"6.1.");
  EXPECT_EQ(KernelVersionOfRelease(L"win10").substr(0, 3), L"10.");
  EXPECT_EQ(KernelVersionOfRelease(L""), L"");
  EXPECT_EQ(BusTypeOfName(L"sata"), 11);
  // BusTypeOfName takes a name in any case or a number; an unknown name gives -1.
  EXPECT_EQ(BusTypeOfName(L"9"), 9);
  EXPECT_EQ(BusTypeOfName(L"Floppy"), -1);
}

}  // namespace
}  // namespace brisane::sim
