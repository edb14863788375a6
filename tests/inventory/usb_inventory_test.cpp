/*
 * Runs CUsbDiskManager against FakeStorage, a scripted machine of disks and drive letters. A
 * refresh must keep only USB disks, open every device read-only and close each one it opened. The
 * lookups by interface path, disk number and partition path then work on the refreshed lists.
 * LetterOfPartitionPath sees letters added later only when asked to refresh. The last test pins
 * FormatDiskSize's decimal units and rounding.
 */
#include <gtest/gtest.h>

#include "inventory/disk_texts.h"
#include "inventory/usb_disk_manager.h"
#include "support/fake_storage.h"

using namespace brisane::inventory;
using namespace brisane::inventory::testing;

namespace {

// Builds a fake disk from a bus type, removability, product and media size, with a fixed vendor
// string. The first and last parts of the device number are fixed, and the layout holds no
// partitions.
FakeDevice UsbDisk(std::uint32_t number, std::int32_t bus, bool removable, const char* product, std::uint64_t bytes) {
  FakeDevice d;
  d.descriptor = DescriptorBytes(bus, removable, "Kingston", product);
  d.media = MediaOfSize(bytes);
  d.number = StorageDeviceNumber{7, number, 0};
  d.layout = LayoutBytes(0, {});
  return d;
}

// Five interfaces: a disk on bus 11 (not USB), three USB disks added out of number order (3, 2,
// 4), and a device that answers nothing. Disk 4 is a removable card slot without media.
void BuildMachine(FakeStorage& s) {
  s.AddDisk(L"sata0", UsbDisk(0, 11, false, "SATA", 500 * kGiB));
  s.AddDisk(L"usb3", UsbDisk(3, kBusTypeUsb, false, " HDD", 1000 * kGiB));
  s.AddDisk(L"usb2", UsbDisk(2, kBusTypeUsb, true, " Stick", 16 * kGiB));
  FakeDevice cardSlot = UsbDisk(4, kBusTypeUsb, true, " Card", 0);
  cardSlot.media = std::nullopt;  // no media: the geometry query fails
  s.AddDisk(L"usb4", cardSlot);
  s.AddDisk(L"mute", FakeDevice{});  // opens, answers nothing: not known to be USB
  s.AddLetter(L"C:", 0, 1);
  s.AddLetter(L"E:", 2, 1);
  s.AddLetter(L"F:", 2, 2);
  s.AddLetter(L"G:", 3, 1);
}

}  // namespace

TEST(UsbInventory, KeepsOnlyUsbDisksOpenedForReading) {
  FakeStorage s;
  BuildMachine(s);
  CUsbDiskManager m(s);
  m.RefreshUsb();
  // Disks 2, 3 and 4 are kept and sorted by number. The model joins vendor and product as given,
  // so the product's leading space acts as the separator. The card slot stays, with size 0. The
  // interface count includes all five interfaces, and all four letters are kept.
  ASSERT_EQ(m.m_arrDisks.size(), 3u);
  EXPECT_EQ(m.m_arrDisks[0].m_nNumber, 2u);
  EXPECT_EQ(m.m_arrDisks[0].m_strModel, L"Kingston Stick");
  EXPECT_EQ(m.m_arrDisks[0].m_nSize, 16 * kGiB);
  EXPECT_EQ(m.m_arrDisks[0].m_strStyleLabel, L"");
  EXPECT_EQ(m.m_arrDisks[1].m_nNumber, 3u);
  EXPECT_EQ(m.m_arrDisks[2].m_nSize, 0u);
  for (const auto& d : m.m_arrDisks) EXPECT_EQ(d.m_nBusType, kBusTypeUsb);
  EXPECT_EQ(m.m_arrLetters.size(), 4u);
  EXPECT_EQ(m.m_nInterfaceCount, 5);
  for (const auto& [path, access] : s.opens) EXPECT_EQ(access, DeviceAccess::ReadOnly) << path;
  EXPECT_EQ(s.opened, s.closed);
}

TEST(UsbInventory, LetterLookups) {
  FakeStorage s;
  BuildMachine(s);
  CUsbDiskManager m(s);
  m.RefreshUsb();

  // Lookup is by exact interface path and finds only USB disks; anything else gives -1.
  EXPECT_EQ(m.DiskNumberOfInterface(L"usb3"), 3);
  EXPECT_EQ(m.DiskNumberOfInterface(L"sata0"), -1);  // not a USB disk
  EXPECT_EQ(m.DiskNumberOfInterface(L"USB3"), -1);   // exact comparison

  int count = -1;
  std::wstring letter;
  // Disk 2 has E: and F:: the count is 2, and `letter` ends up holding the last one, F:. A disk
  // without letters returns 0 and the default letter text.
  EXPECT_EQ(m.LettersOfDisk(2, count, letter), 2);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(letter, L"F:");
  EXPECT_EQ(m.LettersOfDisk(9, count, letter), 0);
  EXPECT_EQ(letter, DefaultLetterText());

  std::wstring text = L"(";
  // Letters are appended with no separator. An unknown interface returns 0 and leaves the text
  // unchanged.
  EXPECT_EQ(m.AppendLettersOfDisk(L"usb2", text), 1);
  EXPECT_EQ(text, L"(E:F:");
  EXPECT_EQ(m.AppendLettersOfDisk(L"none", text), 0);
  EXPECT_EQ(text, L"(E:F:");

  EXPECT_EQ(m.LetterOfPartitionPath(PartitionPath(3, 1), letter, false), 1);
  EXPECT_EQ(letter, L"G:");
  EXPECT_EQ(m.LetterOfPartitionPath(PartitionPath(3, 2), letter, false), 0);
  EXPECT_EQ(letter, DefaultLetterText());

  // A letter that appears while the disk is repartitioned is found after a refresh.
  s.AddLetter(L"H:", 3, 2);
  // Without a refresh the lookup uses the letter list from the last RefreshUsb, so H: is not found
  // until the `true` call re-reads letters.
  EXPECT_EQ(m.LetterOfPartitionPath(PartitionPath(3, 2), letter, false), 0);
  EXPECT_EQ(m.LetterOfPartitionPath(PartitionPath(3, 2), letter, true), 1);
  EXPECT_EQ(letter, L"H:");

  EXPECT_EQ(m.FirstLetterOfDisk(2, letter), 1);
  EXPECT_EQ(letter, L"E:");
  EXPECT_EQ(m.FirstLetterOfDisk(7, letter), 1);
  EXPECT_EQ(letter, DefaultLetterText());

  // Disk 3 is a non-removable USB disk and disk 2 is removable; an unknown disk number counts as
  // not fixed.
  EXPECT_TRUE(m.IsFixedMediaDisk(3));
  EXPECT_FALSE(m.IsFixedMediaDisk(2));
  EXPECT_FALSE(m.IsFixedMediaDisk(99));
}

// Units step by 1000. Up to GB the value is rounded up: 1001 gives 2 KB, and 999001 is 999.001 KB,
// which rounds to 1000 KB and so becomes 1 MB; 15500000000 gives 16 GB. Above GB it is rounded
// down: 1999999999999 gives 1 TB. The largest uint64 gives 18 EB.
TEST(DiskSizeText, DecimalUnitsCeilingUpToGbFloorAbove) {
  const std::vector<std::pair<std::uint64_t, std::wstring>> cases = {
      {0, L"0 bytes"},           {999, L"999 bytes"},
      {1000, L"1 KB"},           {1001, L"2 KB"},
      {999000, L"999 KB"},       {999001, L"1 MB"},
      {2000000000, L"2 GB"},     {3000000000, L"3 GB"},
      {15500000000, L"16 GB"},   {16008609792, L"17 GB"},
      {999000000000, L"999 GB"}, {999000000001, L"1 TB"},
      {1500000000000, L"1 TB"},  {1999999999999, L"1 TB"},
      {4000787030016, L"4 TB"},  {18446744073709551615ull, L"18 EB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatDiskSize(bytes), text) << bytes;
}
