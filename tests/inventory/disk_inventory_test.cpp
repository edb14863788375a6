/*
 * Tests CDiskManager against a FakeStorage built up disk by disk and letter by letter. Refresh
 * fills m_arrDisks from device interfaces and m_arrLetters from drive roots, then joins the two
 * into m_arrPartitions, which the tests read field by field. BuildUefiMachine gives several tests
 * one shared machine. Other tests add broken or unusual devices to check that failed queries leave
 * fields empty and that malformed layout and descriptor bytes are rejected. They also check that
 * disks sort by number, that at most 64 interfaces are listed, and that temporary letters are
 * taken back. The storage records every open, close, created folder and DOS device call, so the
 * tests can check the side effects too.
 */
#include <gtest/gtest.h>

#include "inventory/disk_manager.h"
#include "inventory/disk_texts.h"
#include "inventory/partition_labels.h"
#include "support/fake_storage.h"

using namespace brisane::inventory;
using namespace brisane::inventory::testing;

namespace {

// Partition type GUIDs. The expectations below require kEspType to map to EfiSystemPartitionLabel
// and kMsrType to MicrosoftReservedLabel.
const Guid kEspType{0xC12A7328, 0xF81F, 0x11D2, {0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B}};
const Guid kMsrType{0xE3C9E316, 0x0B5C, 0x4DB8, {0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE}};
const Guid kDataType{0xEBD0A0A2, 0xB9E5, 0x4433, {0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};
// Partition ids checked through their text form. kId1 must print as
// 11111111-2222-3333-4444-555555555555, so the eight trailing bytes are grouped two, then six.
const Guid kId1{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const Guid kId2{0xabcdef01, 0x2345, 0x6789, {0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89}};
const Guid kId3{3, 3, 3, {3, 3, 3, 3, 3, 3, 3, 3}};

// Builds one device whose descriptor is marked removable exactly when the bus is kBusTypeUsb and
// whose media reports `bytes` of capacity. `number` goes in the middle field of the device number.
// A nullopt layout gives a disk whose layout cannot be read.
FakeDevice Disk(std::uint32_t number, std::int32_t bus, const char* vendor, const char* product, std::uint64_t bytes,
                std::optional<Bytes> layout) {
  FakeDevice d;
  d.descriptor = DescriptorBytes(bus, bus == kBusTypeUsb, vendor, product);
  d.media = MediaOfSize(bytes);
  d.number = StorageDeviceNumber{7, number, 0};
  d.layout = std::move(layout);
  return d;
}

// A UEFI machine: NVMe system disk (ESP, MSR, C:), an MBR data disk with a logical drive,
// a USB stick. Interfaces are enumerated out of number order.
void BuildUefiMachine(FakeStorage& s) {
  // The disks are added in the order 2, 1, 0, so a sorted m_arrDisks shows that Refresh orders
  // them by device number, not by enumeration. The vendor text with a trailing space and the
  // product text must join as one model with a single space between them.
  s.AddDisk(L"\\\\?\\usbstor#disk2", Disk(2, kBusTypeUsb, "SanDisk ", "Ultra", 32 * kGiB,
                                          LayoutBytes(kStyleMbr, {Mbr(1, 0x0C, 1, 30000, true)})));
  // The padded product text must come out trimmed, with its inner run of spaces collapsed, as "WDC
  // WD10EZEX". Of its four slots, the expected partition count keeps the first (D:) and the
  // logical number 5 (F:), and skips the container and the empty slot.
  s.AddDisk(L"\\\\?\\scsi#disk1",
            Disk(1, 11, nullptr, "  WDC   WD10EZEX  ", 1000 * kGiB,
                 LayoutBytes(kStyleMbr, {Mbr(1, 0x07, 1, 500000, true), Mbr(0, 0x0F, 500001, 400000),
                                         Mbr(0, 0x00, 0, 0), Mbr(5, 0x07, 500002, 399000)})));
  s.AddDisk(L"\\\\?\\nvme#disk0",
            Disk(0, 17, nullptr, "Samsung SSD 970", 512 * kGiB,
                 LayoutBytes(kStyleGpt, {Gpt(1, kEspType, kId1, 1, 100), Gpt(2, kMsrType, kId2, 101, 16),
                                         Gpt(3, kDataType, kId3, 117, 200000)})));
  // AddLetter ties a letter to a disk number and partition number. The last volume field is free
  // space: C:'s 50 GiB must appear as m_dFreeMB 51200.
  s.AddLetter(L"C:", 0, 3, FakeVolume{kDriveFixed, L"System", L"NTFS", 50 * kGiB});
  s.AddLetter(L"D:", 1, 1, FakeVolume{kDriveFixed, L"Data", L"NTFS", 300 * kGiB});
  s.AddLetter(L"F:", 1, 5, FakeVolume{kDriveFixed, L"", L"FAT32", 1 * kGiB});
  s.AddLetter(L"E:", 2, 1, FakeVolume{kDriveRemovable, L"STICK", L"FAT32", 20 * kGiB});
  // G: is listed as a root, but m_arrLetters must not keep it.
  s.roots.push_back(L"G:\\");  // a CD drive: not a disk partition
  s.volumes[L"G:\\"] = FakeVolume{5};
  // This version text on C:'s kernel file is what turns C:'s m_strInstalledOs into Win10. D: has
  // no such file and gets NoSystemLabel.
  s.files[L"C:\\Windows\\System32\\ntoskrnl.exe"] = L"10.0.19041.1";
}

}  // namespace

TEST(DiskInventory, UefiMachineGivesSortedDisksAndJoinedPartitions) {
  FakeStorage s;
  BuildUefiMachine(s);
  CDiskManager m(s);
  m.Refresh();

  // All three interfaces count, and the sorted order puts disk 0 first even though it was
  // enumerated last.
  ASSERT_EQ(m.m_nInterfaceCount, 3);
  ASSERT_EQ(m.m_arrDisks.size(), 3u);
  EXPECT_EQ(m.m_arrDisks[0].m_nNumber, 0u);
  EXPECT_EQ(m.m_arrDisks[0].m_strModel, L"Samsung SSD 970");
  EXPECT_EQ(m.m_arrDisks[0].m_nSize, 512 * kGiB);
  EXPECT_EQ(m.m_arrDisks[0].m_strStyleLabel, GptStyleLabel());
  EXPECT_EQ(m.m_arrDisks[1].m_strModel, L"WDC WD10EZEX");
  EXPECT_EQ(m.m_arrDisks[1].m_strStyleLabel, MbrStyleLabel());
  EXPECT_EQ(m.m_arrDisks[2].m_nBusType, kBusTypeUsb);
  EXPECT_EQ(m.m_arrDisks[2].m_nRemovable, 1);
  EXPECT_EQ(m.m_arrDisks[2].m_strModel, L"SanDisk Ultra");

  ASSERT_EQ(m.m_arrLetters.size(), 4u);  // G: is not a fixed or removable drive
  EXPECT_EQ(m.m_arrLetters[2].m_strLetter, L"F:");
  EXPECT_EQ(m.m_arrLetters[2].m_strPartitionPath, L"\\Device\\Harddisk1\\Partition5");

  // ESP, MSR, C:, D:, F: (logical; the extended container and the empty slot are skipped), E:
  ASSERT_EQ(m.m_arrPartitions.size(), 6u);
  // The ESP has no letter, so every volume-derived field keeps its default text and free space
  // stays 0. Its layout entry's start 1 and length 100 must become an offset of one MiB and 100
  // MB.
  const auto& esp = m.m_arrPartitions[0];
  EXPECT_EQ(esp.m_strTypeLabel, EfiSystemPartitionLabel());
  // For GPT partitions m_strBootOrId holds the partition id in upper-case text. MBR partitions
  // hold the active or not-active label there instead.
  EXPECT_EQ(esp.m_strBootOrId, L"11111111-2222-3333-4444-555555555555");
  EXPECT_EQ(esp.m_strDriveLetter, NoLetterText());
  EXPECT_EQ(esp.m_strTempLetter, NoTempLetterText());
  EXPECT_EQ(esp.m_strFileSystem, DefaultFileSystemText());
  EXPECT_EQ(esp.m_strVolumeLabel, DefaultVolumeLabelText());
  EXPECT_EQ(esp.m_strInstalledOs, DefaultInstalledOsText());
  EXPECT_EQ(esp.m_dFreeMB, 0.0);
  EXPECT_EQ(esp.m_dSizeMB, 100.0);
  EXPECT_EQ(esp.m_nStartingOffset, static_cast<std::int64_t>(kMiB));
  EXPECT_EQ(esp.m_nPartitionStyle, kStyleGpt);
  EXPECT_EQ(m.m_arrPartitions[1].m_strTypeLabel, MicrosoftReservedLabel());
  EXPECT_EQ(m.m_arrPartitions[1].m_strBootOrId, L"ABCDEF01-2345-6789-ABCD-EF0123456789");

  // The letter joins the partition through disk 0, partition 3. The partition then carries its
  // disk's model and interface path alongside the volume's name, file system and room.
  const auto& c = m.m_arrPartitions[2];
  EXPECT_EQ(c.m_strDriveLetter, L"C:");
  EXPECT_EQ(c.m_strPartitionPath, L"\\Device\\Harddisk0\\Partition3");
  EXPECT_EQ(c.m_strFileSystem, L"NTFS");
  EXPECT_EQ(c.m_strVolumeLabel, L"System");
  EXPECT_EQ(c.m_dFreeMB, 50.0 * 1024);
  EXPECT_EQ(c.m_strInstalledOs, L"Win10");
  EXPECT_EQ(c.m_strDiskModel, L"Samsung SSD 970");
  EXPECT_EQ(c.m_strDiskInterfacePath, L"\\\\?\\nvme#disk0");

  const auto& d = m.m_arrPartitions[3];
  EXPECT_EQ(d.m_nPartitionStyle, kStyleMbr);
  EXPECT_EQ(d.m_strBootOrId, ActiveLabel());
  EXPECT_EQ(d.m_strTypeLabel, MbrTypeLabel(0x07));
  EXPECT_EQ(d.m_strInstalledOs, NoSystemLabel());
  const auto& f = m.m_arrPartitions[4];
  EXPECT_EQ(f.m_nPartitionNumber, 5u);
  EXPECT_EQ(f.m_strDriveLetter, L"F:");
  EXPECT_EQ(f.m_strBootOrId, NotActiveLabel());
  EXPECT_EQ(f.m_strVolumeLabel, L"");  // a volume without a label keeps its empty label
  EXPECT_EQ(m.m_arrPartitions[5].m_strDriveLetter, L"E:");
  EXPECT_EQ(m.m_arrPartitions[5].m_nBusType, kBusTypeUsb);

  // Every device handle opened during Refresh is closed again, each open asks for read-write
  // access, and no DOS device mapping is touched.
  EXPECT_EQ(s.opened, s.closed);
  for (const auto& [path, access] : s.opens) EXPECT_EQ(access, DeviceAccess::ReadWrite) << path;
  EXPECT_TRUE(s.dosDeviceCalls.empty());
}

TEST(DiskInventory, EncryptionIsReadForEveryLetteredPartition) {
  FakeStorage s;
  BuildUefiMachine(s);
  // By the mapping tested in the rules file, {1, 1} means protected and {1, 0} suspended.
  s.encryption[L"C:"] = EncryptionAnswer{1u, 1u};
  s.encryption[L"D:"] = EncryptionAnswer{1u, 0u};
  CDiskManager m(s);
  m.Refresh();
  ASSERT_EQ(m.m_arrPartitions.size(), 6u);
  EXPECT_EQ(m.m_arrPartitions[0].m_encryption, VolumeEncryption::kNone);  // the ESP: no letter, not asked
  EXPECT_EQ(m.m_arrPartitions[2].m_encryption, VolumeEncryption::kProtected);
  EXPECT_EQ(m.m_arrPartitions[3].m_encryption, VolumeEncryption::kSuspended);
  EXPECT_EQ(m.m_arrPartitions[4].m_encryption, VolumeEncryption::kNone);  // F: gives no answer

  // Protected D: on the data disk is passed over while C: is the system drive and F: FAT32:
  // the folder still goes there (no other volume has room), for the caller to ask about.
  s.encryption[L"D:"] = EncryptionAnswer{1u, 1u};
  // Refresh asks again, so the changed answer for D: takes effect.
  m.Refresh();
  int outcome = -1;
  // Index 2 is C:'s place in m_arrPartitions, and 8192 is the room needed in MB.
  EXPECT_EQ(m.ChooseStorageFolder(L"Down", 2, 8192.0, L"C:", outcome), L"D:\\Down");
  EXPECT_EQ(outcome, kStorageOtherDisk);
}

// A second Refresh must clear all three lists first; appending would double each count.
TEST(DiskInventory, RefreshStartsAfreshEachTime) {
  FakeStorage s;
  BuildUefiMachine(s);
  CDiskManager m(s);
  m.Refresh();
  m.Refresh();
  EXPECT_EQ(m.m_arrDisks.size(), 3u);
  EXPECT_EQ(m.m_arrLetters.size(), 4u);
  EXPECT_EQ(m.m_arrPartitions.size(), 6u);
}

TEST(DiskInventory, RawDiskKeepsItsRecordButGivesNoPartitions) {
  FakeStorage s;
  // A RAW layout with no entries still gives a disk record.
  s.AddDisk(L"raw", Disk(0, 11, "ATA ", "New", 1 * kGiB, LayoutBytes(kStyleRaw, {})));
  CDiskManager m(s);
  m.Refresh();
  ASSERT_EQ(m.m_arrDisks.size(), 1u);
  EXPECT_EQ(m.m_arrDisks[0].m_strStyleLabel, RawStyleLabel());
  EXPECT_TRUE(m.m_arrPartitions.empty());
}

TEST(DiskInventory, FailedQueriesLeaveThingsOutAndNeverCarryValuesOver) {
  FakeStorage s;
  s.AddDisk(L"good", Disk(0, 11, "ATA ", "Good", 10 * kGiB, LayoutBytes(kStyleMbr, {Mbr(1, 0x07, 1, 100)})));
  // `mute` is added after `good`, so it comes second among the number-0 disks in the sorted list.
  FakeDevice mute;  // opens, but every query fails
  s.AddDisk(L"mute", mute);
  FakeDevice closed;
  // The open fails, so Refresh drops this device altogether.
  closed.opens = false;
  s.AddDisk(L"closed", closed);
  FakeDevice noLayout = Disk(3, 11, "ATA ", "NoLayout", 10 * kGiB, std::nullopt);
  s.AddDisk(L"nolayout", noLayout);
  s.AddLetter(L"C:", 0, 1);
  s.AddLetter(L"H:", 3, 1);  // on the disk whose layout cannot be read
  s.roots.push_back(L"X:\\");
  s.volumes[L"X:\\"] = FakeVolume{};  // its volume cannot be opened
  CDiskManager m(s);
  m.Refresh();

  ASSERT_EQ(m.m_arrDisks.size(), 3u);  // "closed" is left out
  // `mute` and `good` both sort as number 0, so `mute` is picked out by its path rather than by
  // its position.
  const disk_info& muteDisk = m.m_arrDisks[0].m_strInterfacePath == L"mute" ? m.m_arrDisks[0] : m.m_arrDisks[1];
  EXPECT_EQ(muteDisk.m_strInterfacePath, L"mute");
  EXPECT_EQ(muteDisk.m_nNumber, 0u);
  EXPECT_EQ(muteDisk.m_nBusType, 0);
  EXPECT_EQ(muteDisk.m_strModel, L"");
  EXPECT_EQ(muteDisk.m_nSize, 0u);
  EXPECT_EQ(muteDisk.m_strStyleLabel, L"");
  // The third disk is "nolayout", number 3, sorted last.
  EXPECT_EQ(m.m_arrDisks[2].m_strStyleLabel, L"");  // layout unreadable
  EXPECT_EQ(m.m_arrLetters.size(), 2u);
  ASSERT_EQ(m.m_arrPartitions.size(), 1u);  // H: has no partition to sit on
  EXPECT_EQ(m.m_arrPartitions[0].m_strDriveLetter, L"C:");
  // The balance must hold even when queries fail on an open device.
  EXPECT_EQ(s.opened, s.closed);
}

// 0x80000000 sorts after 2, so numbers compare as unsigned. The two disks numbered 2 keep their
// enumeration order, so equal keys don't swap.
TEST(DiskInventory, EqualNumbersKeepInterfaceOrderAndHighNumbersSortLast) {
  FakeStorage s;
  s.AddDisk(L"high", Disk(0x80000000u, 11, "A", "high", kGiB, std::nullopt));
  s.AddDisk(L"two-a", Disk(2, 11, "A", "2a", kGiB, std::nullopt));
  s.AddDisk(L"one", Disk(1, 11, "A", "1", kGiB, std::nullopt));
  s.AddDisk(L"two-b", Disk(2, 11, "A", "2b", kGiB, std::nullopt));
  CDiskManager m(s);
  m.Refresh();
  std::vector<std::wstring> order;
  for (const auto& d : m.m_arrDisks) order.push_back(d.m_strInterfacePath);
  EXPECT_EQ(order, (std::vector<std::wstring>{L"one", L"two-a", L"two-b", L"high"}));
}

TEST(DiskInventory, AtMostSixtyFourInterfacesAreListed) {
  // Both settings must give the same 64 disks, disk0 to disk63, out of the 70 added.
  for (bool ignoreLimit : {false, true}) {
    FakeStorage s;
    s.ignoreLimit = ignoreLimit;
    for (int i = 0; i < 70; ++i)
      s.AddDisk(L"disk" + std::to_wstring(i), Disk(static_cast<std::uint32_t>(i), 11, "A", "B", kGiB, std::nullopt));
    CDiskManager m(s);
    m.Refresh();
    EXPECT_EQ(m.m_nInterfaceCount, 64);
    EXPECT_EQ(m.m_arrDisks.size(), 64u);
    EXPECT_EQ(m.m_arrDisks.back().m_strInterfacePath, L"disk63");
  }
}

TEST(DiskInventory, LayoutsThatDoNotHoldWhatTheyCountAreUnreadable) {
  std::vector<LayoutEntry> one{Mbr(1, 0x07, 1, 100)};
  std::vector<LayoutEntry> many;
  // 102 entries are one more than the 101 that a layout may hold.
  for (std::uint32_t i = 1; i <= 102; ++i) many.push_back(Mbr(i, 0x07, i, 1));
  Bytes truncated = LayoutBytes(kStyleMbr, one);
  truncated.resize(truncated.size() - 1);
  Bytes badStyle = LayoutBytes(kStyleMbr, one);
  badStyle[0] = 3;
  // LayoutBytes' third argument replaces the stored count, so a count of 2 or 0xFFFFFFFF claims
  // entries that the bytes don't hold.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"count beyond the bytes", LayoutBytes(kStyleMbr, one, 2)},
      {"huge count", LayoutBytes(kStyleMbr, one, 0xFFFFFFFFu)},
      {"entry cut short", truncated},
      {"shorter than the header", Bytes(47, 0)},
      {"unknown style", badStyle},
      {"more than 101 entries", LayoutBytes(kStyleMbr, many)},
  };
  for (const auto& [name, bytes] : cases) {
    FakeStorage s;
    s.AddDisk(L"d", Disk(0, 11, "A", "B", kGiB, bytes));
    s.AddLetter(L"C:", 0, 1);
    CDiskManager m(s);
    m.Refresh();
    // Each malformed case must give no partitions and an empty style label, even though C: is
    // lettered on partition 1.
    EXPECT_TRUE(m.m_arrPartitions.empty()) << name;
    EXPECT_EQ(m.m_arrDisks.at(0).m_strStyleLabel, L"") << name;
  }
  // 101 entries fit exactly.
  many.pop_back();
  FakeStorage s;
  s.AddDisk(L"d", Disk(0, 11, "A", "B", kGiB, LayoutBytes(kStyleMbr, many)));
  CDiskManager m(s);
  m.Refresh();
  EXPECT_EQ(m.m_arrPartitions.size(), 101u);
}

TEST(DiskInventory, DescriptorTextsStayInsideTheAnswer) {
  Bytes noNul = DescriptorBytes(11, false, "Vendor", nullptr);
  noNul.pop_back();  // the vendor text runs to the end of the answer
  Bytes farOffset = DescriptorBytes(11, false, nullptr, nullptr);
  // Writes a product-id offset of 5000, far past the end of the answer.
  PutLe(farOffset, layout::kDescProductIdOffset, 5000, 4);
  const std::vector<std::tuple<const char*, Bytes, std::wstring>> cases = {
      {"no NUL", noNul, L"Vendor Disk"},
      {"offset beyond the answer", farOffset, L""},
      {"no texts", DescriptorBytes(11, false, nullptr, nullptr), L"Disk"},
  };
  // With only a vendor the model reads "Vendor Disk", and with neither text it reads "Disk". An
  // out-of-range product offset gives an empty model.
  for (const auto& [name, bytes, model] : cases) {
    auto d = DecodeDeviceDescriptor(bytes);
    ASSERT_TRUE(d) << name;
    EXPECT_EQ(d->model, model) << name;
  }
  // 31 bytes are too few for a descriptor, and a media answer of that size gives capacity 0.
  EXPECT_FALSE(DecodeDeviceDescriptor(Bytes(31, 0)));
  EXPECT_EQ(DecodeMediaCapacity(Bytes(31, 0)), 0u);
  // Capacity is the product of the four geometry values: 1024·255·63·512 = 8,422,686,720 bytes.
  EXPECT_EQ(DecodeMediaCapacity(MediaBytes(1024, 255, 63, 512)), 1024ull * 255 * 63 * 512);
}

TEST(DiskInventory, DestructionTakesBackTemporaryLetters) {
  FakeStorage s;
  BuildUefiMachine(s);
  {
    CDiskManager m(s);
    m.Refresh();
    // Marks the ESP as holding the temporary letter Z:, as if one had been assigned.
    m.m_arrPartitions[0].m_strDriveLetter = L"Z:";
    m.m_arrPartitions[0].m_strTempLetter = L"Z:";
    m.m_bTempLetters = true;
  }
  // Destruction makes exactly one DOS device call, for Z: and the ESP's device path, with 7 as its
  // first value.
  ASSERT_EQ(s.dosDeviceCalls.size(), 1u);
  EXPECT_EQ(std::get<0>(s.dosDeviceCalls[0]), 7u);
  EXPECT_EQ(std::get<1>(s.dosDeviceCalls[0]), L"Z:");
  EXPECT_EQ(std::get<2>(s.dosDeviceCalls[0]), L"\\Device\\Harddisk0\\Partition1");
}

TEST(DiskInventory, RemovedTemporaryLettersLeaveThePartitionLetterless) {
  FakeStorage s;
  BuildUefiMachine(s);
  CDiskManager m(s);
  m.Refresh();
  m.m_arrPartitions[0].m_strDriveLetter = L"Z:";
  m.m_arrPartitions[0].m_strTempLetter = L"Z:";
  m.RemoveTemporaryLetters();
  EXPECT_TRUE(s.dosDeviceCalls.empty());  // the flag was not set: nothing to take back
  m.m_bTempLetters = true;
  // With the flag set, the call removes Z:, clears the flag, and resets both letter fields to
  // their no-letter texts.
  m.RemoveTemporaryLetters();
  EXPECT_EQ(s.dosDeviceCalls.size(), 1u);
  EXPECT_FALSE(m.m_bTempLetters);
  EXPECT_EQ(m.m_arrPartitions[0].m_strDriveLetter, NoLetterText());
  EXPECT_EQ(m.m_arrPartitions[0].m_strTempLetter, NoTempLetterText());
}

TEST(DiskInventory, StorageFolderOnARefreshedMachine) {
  FakeStorage s;
  BuildUefiMachine(s);
  CDiskManager m(s);
  m.Refresh();
  int sysIndex = -1;
  for (std::size_t i = 0; i < m.m_arrPartitions.size(); ++i) {
    if (m.m_arrPartitions[i].m_strDriveLetter == L"C:") sysIndex = static_cast<int>(i);
  }
  // C: comes third, after the ESP and the MSR of disk 0.
  ASSERT_EQ(sysIndex, 2);
  int outcome = -1;
  // The system disk has no other lettered partition; F: is FAT32 and E: is a USB stick.
  EXPECT_EQ(m.ChooseStorageFolder(L"Down", sysIndex, 8192.0, L"C:", outcome), L"D:\\Down");
  EXPECT_EQ(outcome, kStorageOtherDisk);
  // The folder didn't exist, so it is created once, on D: only.
  EXPECT_EQ(s.createdFolders, std::vector<std::wstring>{L"D:\\Down"});
}
