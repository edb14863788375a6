// The disk inventory on each simulated machine, with the storage the program gets on it:
// disks, styles, letters, installed systems, and the download place each fixture implies,
// made through the letter the harness linked into the machine's partition folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/driver/sim_driver.h"
#include "inventory/disk_manager.h"
#include "sim/sim_storage.h"

namespace {

using brisane::inventory::CDiskManager;

struct Expected {
  const wchar_t* machine;
  std::size_t disks;
  const wchar_t* systemModel;
  std::int32_t systemStyle;
  const wchar_t* installedOs;
  const wchar_t* downloadFolder;
  int outcome;
};
const Expected kMachines[] = {
    {L"uefi-laptop", 2, L"Samsung SSD 970 EVO Plus 500GB", brisane::inventory::kStyleGpt, L"Win10", L"D:\\BrisaneDown",
     brisane::inventory::kStorageSystemDisk},
    {L"bios-desktop", 3, L"WDC WD5000AAKX-08U6AA0", brisane::inventory::kStyleMbr, L"Win7", L"E:\\BrisaneDown",
     brisane::inventory::kStorageOtherDisk},
    {L"small-disk", 2, L"eMMC HAG4a", brisane::inventory::kStyleGpt, L"Win10", L"C:\\BrisaneDown",
     brisane::inventory::kStorageSystemDrive},
};

const Expected* ExpectedOfRun() {
  for (const Expected& e : kMachines) {
    if (brisane::e2e::RunNameEndsWith(e.machine)) return &e;
  }
  return nullptr;
}

TEST(SimulatedInventory, TheFixtureIsTheMachineTheProgramSees) {
  const std::wstring folder = brisane::e2e::PreparedRunFolder();
  const Expected* expected = ExpectedOfRun();
  ASSERT_TRUE(expected) << "run folder names no known machine";
  std::wstring text = brisane::e2e::ReadUtf8(folder + L"\\machine.ini"), error;
  auto machine = brisane::sim::ParseMachineDescription(text, error);
  ASSERT_TRUE(machine);
  brisane::sim::SimStorageSystem storage(std::move(*machine), folder);
  CDiskManager inventory(storage);
  inventory.Refresh();

  ASSERT_EQ(inventory.m_arrDisks.size(), expected->disks);
  int sysIndex = -1;
  for (std::size_t i = 0; i < inventory.m_arrPartitions.size(); ++i) {
    if (inventory.m_arrPartitions[i].m_strDriveLetter == L"C:") {
      sysIndex = static_cast<int>(i);
      break;
    }
  }
  ASSERT_GE(sysIndex, 0);
  const auto& system = inventory.m_arrPartitions[static_cast<std::size_t>(sysIndex)];
  EXPECT_EQ(system.m_strDiskModel, expected->systemModel);
  EXPECT_EQ(system.m_nPartitionStyle, expected->systemStyle);
  EXPECT_EQ(system.m_strInstalledOs, expected->installedOs);
  EXPECT_EQ(system.m_strFileSystem, L"NTFS");

  // The removable stick: on the USB bus, its layout read from its image file.
  const auto& stick = inventory.m_arrDisks.back();
  EXPECT_EQ(stick.m_nBusType, brisane::inventory::kBusTypeUsb);
  EXPECT_EQ(stick.m_nRemovable, 1);
  EXPECT_EQ(stick.m_strStyleLabel, L"MBR");

  int outcome = -1;
  const std::wstring place = inventory.ChooseStorageFolder(L"BrisaneDown", sysIndex, 8192.0, L"C:", outcome);
  EXPECT_EQ(place, expected->downloadFolder);
  EXPECT_EQ(outcome, expected->outcome);

  // Files written through the letter land in the partition's folder of the run.
  const std::wstring probe = place + L"\\probe.txt";
  HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);
  if (place[0] != L'C') {
    const std::wstring inFolder = folder + L"\\" + place.substr(0, 1) + L"\\BrisaneDown\\probe.txt";
    EXPECT_NE(::GetFileAttributesW(inFolder.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  ::DeleteFileW(probe.c_str());
}

}  // namespace
