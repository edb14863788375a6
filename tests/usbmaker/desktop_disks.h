// The desktop the USB maker tests stand on, as the fake storage shows it: Windows on a SATA
// disk (C:), a USB stick (E:) and a USB hard disk (F:, G:).
#pragma once

#include <cstdint>

#include "inventory/disk_records.h"
#include "support/fake_storage.h"

namespace usbmaker_test {

using brisane::inventory::testing::FakeDevice;
using brisane::inventory::testing::FakeStorage;

// A disk of `bytes` on `bus`, its device number `number`.
inline FakeDevice Disk(std::uint32_t number, std::int32_t bus, bool removable, const char* vendor, const char* product,
                       std::uint64_t bytes) {
  using namespace brisane::inventory;
  using namespace brisane::inventory::testing;
  FakeDevice d;
  d.descriptor = DescriptorBytes(bus, removable, vendor, product);
  d.media = MediaOfSize(bytes);
  d.number = StorageDeviceNumber{7, number, 0};
  return d;
}

inline constexpr std::int32_t kBusSata = 11;
inline const wchar_t* const kStick = L"\\\\?\\usbstor#stick";
inline const wchar_t* const kUsbHdd = L"\\\\?\\usbstor#hdd";

inline void AddDesktopDisks(FakeStorage& s) {
  using namespace brisane::inventory;
  using namespace brisane::inventory::testing;
  s.AddDisk(L"\\\\?\\ide#sata", Disk(0, kBusSata, false, "Samsung", " SSD", 500 * kGiB));
  s.AddDisk(kStick, Disk(1, kBusTypeUsb, true, "SanDisk", " Ultra", 16 * kGiB));
  s.AddDisk(kUsbHdd, Disk(2, kBusTypeUsb, false, "WD", " Elements", 1000 * kGiB));
  s.AddLetter(L"C:", 0, 2);
  s.AddLetter(L"E:", 1, 1, FakeVolume{kDriveRemovable});
  s.AddLetter(L"F:", 2, 1);
  s.AddLetter(L"G:", 2, 2);
}

}  // namespace usbmaker_test
