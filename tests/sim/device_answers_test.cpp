/*
 * Checks that the answers the simulator builds for a described disk (device descriptor, media
 * capacity and drive layout) decode through the inventory decoders to what the description says,
 * and that LayoutOfImage reads a partition table back from raw image bytes. kTwoStyles describes
 * one MBR disk and one GPT disk. Parse fails the test on text it cannot read but still returns a
 * default description so the test can go on.
 */
#include "sim/device_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "inventory/disk_records.h"
#include "inventory/partition_labels.h"

namespace brisane::sim {
namespace {

// Descriptions give sizes in MB; decoded offsets and lengths are in bytes.
constexpr std::int64_t kMiB = 1024 * 1024;

MachineDescription Parse(const wchar_t* text) {
  std::wstring error;
  auto m = ParseMachineDescription(text, error);
  EXPECT_TRUE(m) << std::string(error.begin(), error.end());
  return m ? *m : MachineDescription{};
}

const wchar_t kTwoStyles[] =
    LR"(
[Machine]
Firmware=BIOS
[Disk 0]
Style=MBR
Vendor=WDC
Model=WD10EZEX
SizeMB=2000
[Partition 0.1]
Type=0x07
Active=1
SizeMB=500
[Partition 0.2]
Type=0x0C
SizeMB=700
[Disk 1]
Style=GPT
Model=SSD
SizeMB=1000
[Partition 1.1]
Type=EFI
SizeMB=100
[Partition 1.2]
Type=Basic
SizeMB=800
)";

TEST(DeviceAnswers, TheInventoryDecodesWhatTheDescriptionSays) {
  const MachineDescription m = Parse(kTwoStyles);
  // Vendor and Model are joined with a space; the disk has no Bus line, and the decoded bus type
  // 11 is the value BusTypeOfName gives for "sata".
  const auto descriptor = inventory::DecodeDeviceDescriptor(DescriptorAnswer(m.disks[0]));
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->model, L"WDC WD10EZEX");
  EXPECT_EQ(descriptor->busType, 11);
  EXPECT_EQ(descriptor->removable, 0);
  EXPECT_EQ(inventory::DecodeMediaCapacity(MediaAnswer(2000ull * kMiB)), 2000ull * kMiB);

  const auto mbr = inventory::DecodeDriveLayout(LayoutAnswer(DescribedLayout(m.disks[0])));
  ASSERT_TRUE(mbr);
  EXPECT_EQ(mbr->style, inventory::kStyleMbr);
  ASSERT_EQ(mbr->entries.size(), 2u);
  EXPECT_EQ(mbr->entries[0].mbrType, 0x07);
  EXPECT_TRUE(mbr->entries[0].mbrBoot);
  // The first partition starts at 1 MiB and is 500 MiB long, so the second starts at 1 + 500 = 501
  // MiB.
  EXPECT_EQ(mbr->entries[1].startingOffset, 501 * kMiB);
  EXPECT_EQ(mbr->entries[1].length, 700 * kMiB);

  const auto gpt = inventory::DecodeDriveLayout(LayoutAnswer(DescribedLayout(m.disks[1])));
  ASSERT_TRUE(gpt);
  EXPECT_EQ(gpt->style, inventory::kStyleGpt);
  ASSERT_EQ(gpt->entries.size(), 2u);
  // The type text follows Type=EFI and Type=Basic; each partition gets a different id.
  EXPECT_EQ(inventory::GuidToText(gpt->entries[0].gptType), L"C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
  EXPECT_EQ(inventory::GuidToText(gpt->entries[1].gptType), L"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
  EXPECT_NE(inventory::GuidToText(gpt->entries[0].gptId), inventory::GuidToText(gpt->entries[1].gptId));
}

TEST(DeviceAnswers, AnImageAnswersWithItsOwnPartitionTable) {
  const MachineDescription m = Parse(kTwoStyles);
  // The first sector written for an MBR disk reads back as its layout.
  const inventory::DriveLayout back = LayoutOfImage(DescribedFirstSector(m.disks[0]));
  EXPECT_EQ(back.style, inventory::kStyleMbr);
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[1].mbrType, 0x0C);
  EXPECT_EQ(back.entries[1].startingOffset, 501 * kMiB);

  // An empty image is a raw disk.
  EXPECT_EQ(LayoutOfImage(Bytes(512, 0)).style, inventory::kStyleRaw);

  // A GPT image: protective MBR, header at LBA 1, entries at LBA 2.
  Bytes image(34 * 512, 0);
  // Byte 446 starts the MBR partition table and +4 is the first entry's type; 510 and 511 hold the
  // boot signature.
  image[446 + 4] = 0xEE;
  image[510] = 0x55;
  image[511] = 0xAA;
  std::memcpy(&image[512], "EFI PART", 8);
  image[512 + 72] = 2;    // entries at LBA 2
  image[512 + 80] = 128;  // 128 entries
  image[512 + 84] = 128;  // of 128 bytes
  const Bytes efi = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11, 0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};
  const std::size_t second = 2 * 512 + 128;  // the second entry; the first stays unused
  std::copy(efi.begin(), efi.end(), image.begin() + static_cast<std::ptrdiff_t>(second));
  image[second + 16] = 0x42;  // its own id
  image[second + 32] = 0x00;
  // Little-endian: 00 08 is 2048 and FF 27 is 10239. The last LBA is inclusive, so the length is
  // (10239 − 2048 + 1) × 512 = 8192 × 512 bytes.
  image[second + 33] = 0x08;  // first LBA 2048
  image[second + 40] = 0xFF;
  image[second + 41] = 0x27;  // last LBA 10239
  const inventory::DriveLayout gpt = LayoutOfImage(image);
  EXPECT_EQ(gpt.style, inventory::kStyleGpt);
  ASSERT_EQ(gpt.entries.size(), 1u);
  // Entries are numbered by table slot from 1, so the empty first slot still takes number 1.
  EXPECT_EQ(gpt.entries[0].number, 2u);
  EXPECT_EQ(inventory::GuidToText(gpt.entries[0].gptType), L"C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
  EXPECT_EQ(gpt.entries[0].startingOffset, 2048 * 512);
  EXPECT_EQ(gpt.entries[0].length, 8192 * 512);
}

TEST(DeviceAnswers, TypeNames) {
  // MbrTypeOfName takes hex with 0x or decimal that fits one byte; 0x107 does not fit and names
  // are refused. GptTypeOfName takes a known name in any case or a braced GUID; a GUID one digit
  // short fails.
  EXPECT_EQ(MbrTypeOfName(L"0x0C"), std::optional<std::uint8_t>(0x0C));
  EXPECT_EQ(MbrTypeOfName(L"7"), std::optional<std::uint8_t>(7));
  EXPECT_FALSE(MbrTypeOfName(L"0x107"));
  EXPECT_FALSE(MbrTypeOfName(L"NTFS"));
  EXPECT_TRUE(GptTypeOfName(L"msr"));
  EXPECT_TRUE(GptTypeOfName(L"{DE94BBA4-06D1-4D40-A16A-BFD50179D6AC}"));
  EXPECT_FALSE(GptTypeOfName(L"DE94BBA4-06D1-4D40-A16A-BFD50179D6A"));
}

}  // namespace
}  // namespace brisane::sim
