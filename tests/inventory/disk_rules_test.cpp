/*
 * Tests the rules behind CDiskManager: GUID text and partition type labels, NT partition paths,
 * and the release name read from a kernel file's version. It also covers the storage folder choice
 * across many hand-built partition lists, first-sector partition table parsing, volume name and
 * free-space reads, and how encryption answers decide what the boot manager can read. Most cases
 * are table rows, each with its own name, so a failure points to its case. The storage folder
 * tests set m_arrPartitions directly instead of calling Refresh, so only ChooseStorageFolder and
 * FakeStorage's folder sets shape their outcome.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "inventory/disk_manager.h"
#include "inventory/disk_texts.h"
#include "inventory/partition_labels.h"
#include "inventory/volume_encryption.h"
#include "support/fake_storage.h"

using namespace brisane::inventory;
using namespace brisane::inventory::testing;

TEST(PartitionLabels, GuidTextAndTypeLabels) {
  const Guid esp{0xC12A7328, 0xF81F, 0x11D2, {0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B}};
  // The text form is the first field as eight hex digits, two four-digit fields, then two bytes, a
  // hyphen and six bytes, all in upper case.
  EXPECT_EQ(GuidToText(esp), L"C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
  EXPECT_EQ(GuidToText(Guid{}), L"00000000-0000-0000-0000-000000000000");
  // GptTypeLabel takes the GUID text and matches it exactly.
  EXPECT_EQ(GptTypeLabel(GuidToText(esp)), EfiSystemPartitionLabel());
  EXPECT_EQ(GptTypeLabel(L"E3C9E316-0B5C-4DB8-817D-F92DF00215AE"), MicrosoftReservedLabel());
  // Unknown types, and known ones in the wrong case, give the text back.
  EXPECT_EQ(GptTypeLabel(L"12345678-0000-0000-0000-000000000000"), L"12345678-0000-0000-0000-000000000000");
  EXPECT_EQ(GptTypeLabel(L"c12a7328-f81f-11d2-ba4b-00a0c93ec93b"), L"c12a7328-f81f-11d2-ba4b-00a0c93ec93b");

  // Unnamed types fall back to "Type 0x" plus two hex digits, so 0x00 keeps both zeros.
  EXPECT_EQ(MbrTypeLabel(0x83), L"Type 0x83");
  EXPECT_EQ(MbrTypeLabel(0x00), L"Type 0x00");
  std::set<std::wstring> labels;
  for (std::uint8_t type :
       {0x04, 0x05, 0x06, 0x07, 0x0B, 0x0C, 0x0E, 0x0F, 0x15, 0x16, 0x17, 0x1B, 0x1C, 0x1D, 0x1F, 0x42}) {
    labels.insert(MbrTypeLabel(type));
    EXPECT_EQ(MbrTypeLabel(type).find(L"Type 0x"), std::wstring::npos) << int{type};
  }
  EXPECT_EQ(labels.size(), 16u);  // each named type has a label of its own
}

TEST(PartitionLabels, PartitionPathNamesTheNtDevice) {
  EXPECT_EQ(PartitionPath(0, 1), L"\\Device\\Harddisk0\\Partition1");
  // The largest 32-bit disk number prints in full decimal.
  EXPECT_EQ(PartitionPath(4294967295u, 128), L"\\Device\\Harddisk4294967295\\Partition128");
}

TEST(InstalledOs, ReleaseFromKernelVersion) {
  const std::vector<std::pair<std::optional<std::wstring>, std::wstring>> cases = {
      {L"5.1.2600.5512", L"WinXP"}, {L"5.2.3790.0", L"Win2003"},           {L"6.0.6002.18005", L"Vista"},
      {L"6.1.7601.17514", L"Win7"}, {L"6.2.9200.16384", L"Win8"},          {L"6.3.9600.17031", L"Win8.1"},
      {L"10.0.19041.1", L"Win10"},  {L"10.0.22621.1", L"Win10"},           {L"4.0.1381.1", L"WinOther"},
      {L"", L"WinOther"},           {std::nullopt, UnknownVersionLabel()},
  };
  // Each row puts its version text on D:'s kernel file. Builds 19041 and 22621 of 10.0 both give
  // Win10. 4.0 and an empty text give WinOther, and a file with no version gives
  // UnknownVersionLabel.
  for (const auto& [version, label] : cases) {
    FakeStorage s;
    s.files[L"D:\\Windows\\System32\\ntoskrnl.exe"] = version;
    CDiskManager m(s);
    EXPECT_EQ(m.DetectInstalledOs(L"D:"), label) << (version ? *version : L"none").c_str();
  }
  FakeStorage empty;
  CDiskManager m(empty);
  // With no kernel file at all, the answer is NoSystemLabel.
  EXPECT_EQ(m.DetectInstalledOs(L"D:"), NoSystemLabel());
  // Only the releases before Win7 count as older.
  EXPECT_TRUE(IsOlderSystemLabel(L"WinXP"));
  EXPECT_TRUE(IsOlderSystemLabel(L"Vista"));
  EXPECT_FALSE(IsOlderSystemLabel(L"Win7"));
}

namespace {

// Builds a lettered partition that has no temporary letter. The default bus of 11 is the non-USB
// bus the cases use.
total_partition_info Part(std::uint32_t disk, const wchar_t* letter, double freeMB, std::int32_t bus = 11,
                          const wchar_t* fs = L"NTFS") {
  total_partition_info p;
  p.m_nDiskNumber = disk;
  p.m_nBusType = bus;
  p.m_strDriveLetter = letter;
  p.m_strTempLetter = NoTempLetterText();
  p.m_strFileSystem = fs;
  p.m_dFreeMB = freeMB;
  return p;
}

// One storage folder case. sysIndex is the system partition's place in `parts`, or a value outside
// it. `uncreatable` lists folders whose creation fails. The outcomes used below are 1 for the
// system disk, 2 for another disk, 3 for falling back to the system drive, and 0 when nothing
// could be made.
struct FolderCase {
  const char* name;
  std::vector<total_partition_info> parts;
  int sysIndex;
  std::set<std::wstring> uncreatable;
  std::wstring folder;
  int outcome;
};

}  // namespace

// Returns a copy with its encryption set, protected unless told otherwise.
static total_partition_info Encrypted(total_partition_info p, VolumeEncryption e = VolumeEncryption::kProtected) {
  p.m_encryption = e;
  return p;
}

TEST(StorageFolder, ChoosesByDiskLetterFileSystemAndRoom) {
  const double need = 8192.0;
  total_partition_info temp = Part(0, L"T:", 1e6);
  temp.m_strTempLetter = L"T:";
  // A partition has room when its free space is at least `need`: F: with exactly 8192 qualifies,
  // D: with 8191.5 does not. Among qualifying partitions of the system disk the last one listed
  // wins, as E: over D: shows.
  const std::vector<FolderCase> cases = {
      // The boot manager cannot read a data volume with BitLocker protection on.
      {"a protected data volume yields to a readable one on another disk",
       {Encrypted(Part(0, L"C:", 1e6)), Encrypted(Part(0, L"D:", 1e6)), Part(1, L"F:", 1e6)},
       0,
       {},
       L"F:\\Down",
       2},
      {"a suspended data volume is readable",
       {Encrypted(Part(0, L"C:", 1e6)), Encrypted(Part(0, L"D:", 1e6), VolumeEncryption::kSuspended),
        Part(1, L"F:", 1e6)},
       0,
       {},
       L"D:\\Down",
       1},
      {"only protected volumes have room: the last of the system disk, before the system drive",
       {Part(0, L"C:", 1e6), Encrypted(Part(0, L"D:", 1e6)), Encrypted(Part(0, L"E:", 1e6)), Part(1, L"F:", 100)},
       0,
       {},
       L"E:\\Down",
       1},
      {"only a protected volume of another disk has room",
       {Part(0, L"C:", 1e6), Part(0, L"D:", 100), Encrypted(Part(1, L"F:", 1e6))},
       0,
       {},
       L"F:\\Down",
       2},
      {"a protected volume without room is no choice either",
       {Encrypted(Part(0, L"C:", 1e6)), Encrypted(Part(0, L"D:", 100))},
       0,
       {},
       L"C:\\Down",
       3},
      {"last roomy partition of the system disk",
       {Part(0, L"C:", 1e6), Part(0, L"D:", 1e5), Part(0, L"E:", 9000), Part(1, L"F:", 1e6)},
       0,
       {},
       L"E:\\Down",
       1},
      {"system partition itself is skipped", {Part(0, L"C:", 1e6), Part(1, L"F:", need)}, 0, {}, L"F:\\Down", 2},
      {"too little room, FAT32, no letter, temporary letter",
       {Part(0, L"C:", 1e6), Part(0, L"D:", need - 0.5), Part(0, L"E:", 1e6, 11, L"FAT32"),
        Part(0, NoLetterText(), 1e6), temp},
       0,
       {},
       L"C:\\Down",
       3},
      {"a USB disk is never chosen", {Part(0, L"C:", 1e6), Part(2, L"U:", 1e6, kBusTypeUsb)}, 0, {}, L"C:\\Down", 3},
      {"Windows on a USB disk: the other partitions of that disk serve, other USB disks do not",
       {Part(0, L"C:", 1e6, kBusTypeUsb), Part(0, L"D:", 1e6, kBusTypeUsb), Part(1, L"E:", 1e6, kBusTypeUsb)},
       0,
       {},
       L"D:\\Down",
       1},
      {"Windows on a USB disk without room beside it: a fixed disk, never another USB disk",
       {Part(0, L"C:", 1e6, kBusTypeUsb), Part(0, L"D:", 100, kBusTypeUsb), Part(1, L"E:", 1e6, kBusTypeUsb),
        Part(2, L"F:", 1e6)},
       0,
       {},
       L"F:\\Down",
       2},
      {"unknown system partition: only the second pass",
       {Part(0, L"D:", 1e6), Part(1, L"F:", 1e6)},
       -1,
       {},
       L"F:\\Down",
       2},
      {"index past the end", {Part(0, L"D:", 1e6)}, 5, {}, L"D:\\Down", 2},
      {"a folder that cannot be made moves the scan on",
       {Part(0, L"C:", 1e6), Part(0, L"D:", 1e6), Part(0, L"E:", 1e6)},
       0,
       {L"E:\\Down"},
       L"D:\\Down",
       1},
      {"no partitions", {}, -1, {}, L"C:\\Down", 3},
      {"nothing can be made",
       {Part(0, L"C:", 1e6), Part(0, L"D:", 1e6)},
       0,
       {L"D:\\Down", L"C:\\Down"},
       L"NoStorageFolder",
       0},
  };
  // Each case gets fresh storage, with the case's folders made uncreatable, and a manager whose
  // partitions are set by hand.
  for (const FolderCase& c : cases) {
    FakeStorage s;
    s.uncreatable = c.uncreatable;
    CDiskManager m(s);
    m.m_arrPartitions = c.parts;
    int outcome = -1;
    EXPECT_EQ(m.ChooseStorageFolder(L"Down", c.sysIndex, need, L"C:", outcome), c.folder) << c.name;
    EXPECT_EQ(outcome, c.outcome) << c.name;
  }
}

TEST(StorageFolder, ExistingFolderIsTakenWithoutCreating) {
  FakeStorage s;
  s.folders.insert(L"D:\\Down");
  CDiskManager m(s);
  m.m_arrPartitions = {Part(0, L"C:", 1e6), Part(0, L"D:", 1e6)};
  int outcome = -1;
  // The folder already exists on D:, so it counts as a system-disk choice and nothing is created.
  EXPECT_EQ(m.ChooseStorageFolder(L"Down", 0, 8192.0, L"C:", outcome), L"D:\\Down");
  EXPECT_EQ(outcome, 1);
  EXPECT_TRUE(s.createdFolders.empty());
}

namespace {

// The four 16-byte partition table entries begin at byte 446 of the sector, and this returns entry
// i.
std::uint8_t* Entry(std::uint8_t (&sector)[kSectorSize], int i) {
  return sector + 446 + 16 * i;
}
// Writes the start sector at byte 8 and the sector count at byte 12 of the entry, low byte first.
void SetEntry(std::uint8_t (&sector)[kSectorSize], int i, std::uint32_t start, std::uint32_t count) {
  for (int b = 0; b < 4; ++b) {
    Entry(sector, i)[8 + b] = static_cast<std::uint8_t>(start >> (8 * b));
    Entry(sector, i)[12 + b] = static_cast<std::uint8_t>(count >> (8 * b));
  }
}

}  // namespace

TEST(FirstSector, PartitionTableTests) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, std::uint32_t, std::uint32_t>> entries;  // index, start, count
    bool firstStartsFirst;
    double offsetMB;
  };
  // Offsets are start × 512 bytes in MB, so 2048 sectors give 1.0. With no entries the offset is
  // the one for start 0xFFFFFFFF. The first entry starts first only if it is in use and no entry
  // starts before it: ties keep it, and starts compare unsigned.
  const std::vector<Case> cases = {
      {"empty table", {}, false, 0xFFFFFFFFu * 512.0 / 1024 / 1024},
      {"first entry at 2048", {{0, 2048, 100}}, true, 1.0},
      {"second entry starts first", {{0, 4096, 10}, {1, 2048, 10}}, false, 1.0},
      {"equal starts keep the first", {{0, 63, 10}, {2, 63, 10}}, true, 63 * 512.0 / 1024 / 1024},
      {"unused first entry", {{0, 0, 0}, {1, 2048, 10}}, false, 1.0},
      {"first entry at 0xFFFFFFFF", {{0, 0xFFFFFFFFu, 10}}, false, 0xFFFFFFFFu * 512.0 / 1024 / 1024},
      {"unsigned comparison", {{0, 0x80000000u, 10}, {3, 0x7FFFFFFFu, 10}}, false, 0x7FFFFFFFu * 512.0 / 1024 / 1024},
  };
  for (const Case& c : cases) {
    std::uint8_t sector[kSectorSize] = {};
    for (const auto& [i, start, count] : c.entries) SetEntry(sector, i, start, count);
    EXPECT_EQ(FirstEntryStartsFirst(sector), c.firstStartsFirst) << c.name;
    EXPECT_DOUBLE_EQ(FirstPartitionOffsetMB(sector), c.offsetMB) << c.name;
  }
}

TEST(FirstSector, ReadGoesThroughTheStorage) {
  FakeStorage s;
  Bytes sector(kSectorSize, 0);
  sector[510] = 0x55;
  s.sectors[1] = sector;
  std::uint8_t buffer[kSectorSize] = {};
  // Disk 1 has a sector in the storage, so the read succeeds. Disk 0 has none, so it fails.
  EXPECT_TRUE(ReadFirstSector(s, 1, buffer));
  EXPECT_EQ(buffer[510], 0x55);
  EXPECT_FALSE(ReadFirstSector(s, 0, buffer));
}

TEST(VolumeFacts, FailuresLeaveOutputsAlone) {
  FakeStorage s;
  s.AddLetter(L"C:", 0, 1, FakeVolume{kDriveFixed, L"Sys", L"NTFS", 3 * kMiB / 2});
  CDiskManager m(s);
  std::wstring label = L"keep", fs = L"keep";
  double free = -1;
  // A failed read must leave the outputs untouched.
  EXPECT_FALSE(m.ReadVolumeNames(L"Q:", label, fs));
  EXPECT_FALSE(m.ReadFreeSpaceMB(L"Q:", free));
  EXPECT_EQ(label, L"keep");
  EXPECT_EQ(free, -1);
  EXPECT_TRUE(m.ReadVolumeNames(L"C:", label, fs));
  EXPECT_TRUE(m.ReadFreeSpaceMB(L"C:", free));
  EXPECT_EQ(label, L"Sys");
  EXPECT_EQ(fs, L"NTFS");
  // 3 * kMiB / 2 bytes free give 1.5, so free space is counted in units of 1,048,576 bytes.
  EXPECT_EQ(free, 1.5);
}

TEST(VolumeEncryption, TheProvidersAnswerAndWhatTheBootManagerReads) {
  struct Case {
    const char* name;
    EncryptionAnswer answer;
    VolumeEncryption expected;
  };
  const std::optional<std::uint32_t> none;
  const Case cases[] = {
      {"no answer: no provider, or access denied", {none, none}, VolumeEncryption::kNone},
      {"fully decrypted", {0u, 0u}, VolumeEncryption::kNone},
      {"fully encrypted, protection on", {1u, 1u}, VolumeEncryption::kProtected},
      {"fully encrypted, protection off", {1u, 0u}, VolumeEncryption::kSuspended},
      {"locked: protection unknown", {1u, 2u}, VolumeEncryption::kProtected},
      {"encryption in progress, protection not said", {2u, none}, VolumeEncryption::kProtected},
      {"decryption paused, protection off", {5u, 0u}, VolumeEncryption::kSuspended},
      {"no conversion property, protection on", {none, 1u}, VolumeEncryption::kProtected},
      {"no conversion property, protection off", {none, 0u}, VolumeEncryption::kNone},
  };
  // A conversion status of 0 gives kNone. Otherwise protection 0 gives kSuspended, while any other
  // protection value, or none, counts as protected. Without a conversion status only protection 1
  // counts.
  for (const Case& c : cases) EXPECT_EQ(EncryptionOf(c.answer), c.expected) << c.name;

  total_partition_info data;
  data.m_encryption = VolumeEncryption::kProtected;
  // A protected volume is readable only when it is the system volume, which the second argument
  // marks. A suspended one is always readable.
  EXPECT_FALSE(BootManagerCanRead(data, false));
  EXPECT_TRUE(BootManagerCanRead(data, true)) << "the boot manager unlocks the system volume";
  data.m_encryption = VolumeEncryption::kSuspended;
  EXPECT_TRUE(BootManagerCanRead(data, false));

  // Only unsigned decimal text within 32 bits parses. 99999999999 exceeds 4294967295, so it gives
  // nullopt like the empty, negative and non-digit texts.
  EXPECT_EQ(StatusNumber(L"1"), 1u);
  EXPECT_EQ(StatusNumber(L"0"), 0u);
  EXPECT_EQ(StatusNumber(L""), std::nullopt);
  EXPECT_EQ(StatusNumber(L"-1"), std::nullopt);
  EXPECT_EQ(StatusNumber(L"是"), std::nullopt);
  EXPECT_EQ(StatusNumber(L"99999999999"), std::nullopt);
}
