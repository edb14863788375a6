// The disk-writing actions refuse the disks that hold the program or the system, and (fixed
// disks shown by the box) installed systems and page files; the re-check before the first
// write notices a swapped or vanished disk.
#include <gtest/gtest.h>

#include <functional>

#include "desktop_disks.h"
#include "usbmaker/disk_guard.h"

using namespace brisane::inventory;
using namespace brisane::inventory::testing;
using namespace brisane::usbmaker;
using namespace usbmaker_test;

namespace {

// The desktop of desktop_disks.h with an installed system and a page file on C:.
void BuildMachine(FakeStorage& s) {
  // Keys present in files count as existing files, and their value is the version that can be
  // read. Inserting a key alone, as operator[] does later, leaves nullopt, which the guard still
  // treats as a file that is there.
  AddDesktopDisks(s);
  s.files[L"C:\\Windows\\System32\\ntoskrnl.exe"] = L"10.0.19041.1";
  s.files[L"C:\\pagefile.sys"] = std::nullopt;
}

// Describes one machine. change edits the storage or the protected places before the inventory is
// built, disk is the interface path to judge, includeFixed goes to StrictCheckFor, and letter is
// the partition the verdict must name, which is empty when nothing is refused.
struct Case {
  const char* name;
  std::function<void(FakeStorage&, ProtectedPlaces&)> change;
  const wchar_t* disk;
  bool includeFixed;
  DiskRefusal expected;
  const wchar_t* letter;
};

// Puts the program, the system drive and the Windows folder all on C:, the SATA disk, so by
// default neither USB disk is protected.
ProtectedPlaces DefaultPlaces() {
  return {L"C:\\Users\\me\\Downloads\\brisane.exe", L"C:", L"C:\\Windows"};
}

}  // namespace

TEST(DiskGuard, TableOfMachines) {
  auto none = [](FakeStorage&, ProtectedPlaces&) {};
  const Case cases[] = {
      {"stick, program on the system disk", none, kStick, false, DiskRefusal::kNone, L""},
      {"program runs from the stick", [](FakeStorage&, ProtectedPlaces& p) { p.programPath = L"E:\\brisane.exe"; },
       kStick, false, DiskRefusal::kHoldsProgram, L"E:"},
      {"program path in lower case", [](FakeStorage&, ProtectedPlaces& p) { p.programPath = L"e:\\tools\\b.exe"; },
       kStick, false, DiskRefusal::kHoldsProgram, L"E:"},
      {"program path with the long-path prefix",
       [](FakeStorage&, ProtectedPlaces& p) { p.programPath = L"\\\\?\\E:\\b.exe"; }, kStick, false,
       DiskRefusal::kHoldsProgram, L"E:"},
      {"program on a network share", [](FakeStorage&, ProtectedPlaces& p) { p.programPath = L"\\\\srv\\s\\b.exe"; },
       kStick, false, DiskRefusal::kNone, L""},
      {"program on the second partition of the USB hard disk",
       [](FakeStorage&, ProtectedPlaces& p) { p.programPath = L"G:\\b.exe"; }, kUsbHdd, true,
       DiskRefusal::kHoldsProgram, L"G:"},
      {"Windows runs from the USB hard disk",
       [](FakeStorage&, ProtectedPlaces& p) {
         // Moves both the system drive and the Windows folder to F:, the first partition of the
         // USB hard disk.
         p.systemDrive = L"F:";
         p.windowsDir = L"F:\\Windows";
       },
       kUsbHdd, true, DiskRefusal::kHoldsSystem, L"F:"},
      {"Windows folder on the disk though the system drive is elsewhere",
       [](FakeStorage&, ProtectedPlaces& p) { p.windowsDir = L"G:\\Windows"; }, kUsbHdd, false,
       DiskRefusal::kHoldsSystem, L"G:"},
      {"the running Windows is the reason named before the program",
       [](FakeStorage&, ProtectedPlaces& p) {
         // Puts the program and the running system on two partitions of the same disk. The
         // expected verdict is kHoldsSystem on F:, which shows that the system check comes before
         // the program check.
         p.programPath = L"G:\\b.exe";
         p.systemDrive = L"F:";
       },
       kUsbHdd, true, DiskRefusal::kHoldsSystem, L"F:"},
      {"fixed disk with an installed Windows",
       [](FakeStorage& s, ProtectedPlaces&) { s.files[L"G:\\Windows\\System32\\ntoskrnl.exe"] = L"6.1.7601.1"; },
       kUsbHdd, true, DiskRefusal::kHoldsInstalledSystem, L"G:"},
      {"installed Windows without a readable version",
       [](FakeStorage& s, ProtectedPlaces&) { s.files[L"F:\\Windows\\System32\\ntoskrnl.exe"] = std::nullopt; },
       kUsbHdd, true, DiskRefusal::kHoldsInstalledSystem, L"F:"},
      {"fixed disk with a page file", [](FakeStorage& s, ProtectedPlaces&) { s.files[L"G:\\pagefile.sys"]; }, kUsbHdd,
       true, DiskRefusal::kHoldsPageFile, L"G:"},
      {"fixed disk with a swap file", [](FakeStorage& s, ProtectedPlaces&) { s.files[L"F:\\swapfile.sys"]; }, kUsbHdd,
       true, DiskRefusal::kHoldsPageFile, L"F:"},
      {"an installed Windows on a removable stick is the user's to erase",
       [](FakeStorage& s, ProtectedPlaces&) { s.files[L"E:\\Windows\\System32\\ntoskrnl.exe"] = L"10.0.1"; }, kStick,
       true, DiskRefusal::kNone, L""},
      {"plain fixed data disk", none, kUsbHdd, true, DiskRefusal::kNone, L""},
  };
  // Each case builds its own storage and places, so a change made by one row never reaches the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStorage s;
    BuildMachine(s);
    ProtectedPlaces places = DefaultPlaces();
    // Applies the change before the inventory is built and refreshed, so the disk list and the
    // judge both see the changed machine.
    c.change(s, places);
    CUsbDiskManager disks(s);
    disks.RefreshUsb();
    // An ASSERT failure here ends the whole test, not just this row.
    const std::optional<DiskIdentity> disk = DescribeDisk(disks, c.disk);
    ASSERT_TRUE(disk);
    // Takes the drive letters from the inventory and probes files through the storage.
    // StrictCheckFor decides whether installed systems and page files count, which is why the
    // stick row with an installed Windows still passes.
    const DiskVerdict verdict = JudgeDisk(*disk, places, disks.m_arrLetters, StrictCheckFor(*disk, c.includeFixed), s);
    EXPECT_EQ(verdict.refusal, c.expected);
    EXPECT_EQ(verdict.letter, c.letter);
    // Checks the message only when there is a refusal: it must name both the refused partition and
    // the disk model.
    if (c.expected != DiskRefusal::kNone) {
      const std::wstring message = RefusalMessage(verdict, *disk);
      EXPECT_NE(message.find(c.letter), std::wstring::npos) << "the message names the partition";
      EXPECT_NE(message.find(disk->model), std::wstring::npos) << "the message names the disk";
    }
  }
}

TEST(DiskGuard, StricterChecksOnlyForFixedDisksTheBoxShows) {
  FakeStorage s;
  BuildMachine(s);
  // A page file on G: of the USB hard disk, a fixed disk, which is refused only when the strict
  // check is on.
  s.files[L"G:\\pagefile.sys"];
  CUsbDiskManager disks(s);
  disks.RefreshUsb();
  const DiskIdentity hdd = *DescribeDisk(disks, kUsbHdd);
  const DiskIdentity stick = *DescribeDisk(disks, kStick);
  EXPECT_TRUE(StrictCheckFor(hdd, true));
  EXPECT_FALSE(StrictCheckFor(hdd, false));
  // The stick is removable, so the strict check stays off even when fixed disks are shown.
  EXPECT_FALSE(StrictCheckFor(stick, true));
  EXPECT_EQ(JudgeDisk(hdd, DefaultPlaces(), disks.m_arrLetters, false, s).refusal, DiskRefusal::kNone);
  EXPECT_EQ(JudgeDisk(hdd, DefaultPlaces(), disks.m_arrLetters, true, s).refusal, DiskRefusal::kHoldsPageFile);
}

TEST(DiskGuard, TitleAndQuestionNameModelSizeAndLetters) {
  FakeStorage s;
  BuildMachine(s);
  CUsbDiskManager disks(s);
  disks.RefreshUsb();
  const DiskIdentity hdd = *DescribeDisk(disks, kUsbHdd);
  // The title joins model, size and every letter of the disk in full-width parentheses, with F:
  // and G: given in partition order.
  EXPECT_EQ(DiskTitle(hdd), L"WD Elements 1 TB（F: G:）");
  const std::wstring question = EraseQuestion(*DescribeDisk(disks, kStick));
  EXPECT_NE(question.find(L"SanDisk Ultra 18 GB（E:）"), std::wstring::npos)
      << std::string(question.begin(), question.end());
  // A default identity with only a size set: the title falls back to "unknown model" and "no drive
  // letter", and 8'000'000'000 bytes show as 8 GB.
  DiskIdentity bare;
  bare.size = 8'000'000'000;
  EXPECT_EQ(DiskTitle(bare), L"未知型号 8 GB（无盘符）");
}

TEST(DiskGuard, RecheckBeforeTheFirstWrite) {
  FakeStorage s;
  BuildMachine(s);
  CUsbDiskManager disks(s);
  disks.RefreshUsb();
  const DiskIdentity chosen = *DescribeDisk(disks, kStick);
  const ProtectedPlaces places = DefaultPlaces();

  DiskIdentity current;
  // Looks the chosen disk up again and writes what it finds into current, which here is the same
  // stick, device number 1.
  EXPECT_TRUE(RecheckDisk(chosen, places, false, s, &current).Allowed());
  EXPECT_EQ(current.number, 1u);
  bool openedForWriting = false;
  // Opening the stick's path for reading and writing is part of the recheck, and the storage
  // records each open with its access.
  for (const auto& [path, access] : s.opens) openedForWriting |= path == kStick && access == DeviceAccess::ReadWrite;
  EXPECT_TRUE(openedForWriting);

  {  // another stick in the same port: same interface path, another model and size
    FakeStorage swapped;
    BuildMachine(swapped);
    // Keeps the same interface path and device number but changes the model and size, so the
    // recheck sees another disk in place of the chosen one.
    swapped.devices[kStick] = Disk(1, kBusTypeUsb, true, "Kingston", " DataTraveler", 32 * kGiB);
    const DiskVerdict v = RecheckDisk(chosen, places, false, swapped, &current);
    EXPECT_EQ(v.refusal, DiskRefusal::kChanged);
    // The message is built from current, the disk now present, so it names the new model rather
    // than the chosen one.
    EXPECT_NE(RefusalMessage(v, current).find(L"Kingston DataTraveler"), std::wstring::npos);
  }
  {  // the stick was pulled out
    FakeStorage pulled;
    BuildMachine(pulled);
    pulled.interfaces.erase(pulled.interfaces.begin() + 1);
    EXPECT_EQ(RecheckDisk(chosen, places, false, pulled).refusal, DiskRefusal::kGone);
  }
  {  // it cannot be opened for writing
    FakeStorage locked;
    BuildMachine(locked);
    locked.devices[kStick].opens = false;
    // A disk that cannot be opened for writing is reported the same way as one that has vanished.
    EXPECT_EQ(RecheckDisk(chosen, places, false, locked).refusal, DiskRefusal::kGone);
  }
  {  // the program was started from the stick since it was chosen
    ProtectedPlaces moved = places;
    moved.programPath = L"E:\\brisane.exe";
    // Runs the program check again against the places passed in now, not the places from when the
    // disk was chosen.
    EXPECT_EQ(RecheckDisk(chosen, moved, false, s).refusal, DiskRefusal::kHoldsProgram);
  }
  // An empty identity, meaning no disk was chosen, gives kNotSelected.
  EXPECT_EQ(RecheckDisk(DiskIdentity{}, places, false, s).refusal, DiskRefusal::kNotSelected);
}

// The Windows disk is refused for what it is: moving the program elsewhere would not make it
// erasable, and the tools that do not erase do not speak of erasing.
TEST(DiskGuard, RefusalsSayWhatTheActionWouldDo) {
  FakeStorage s;
  BuildMachine(s);
  CUsbDiskManager disks(s);
  disks.RefreshUsb();
  const DiskIdentity hdd = *DescribeDisk(disks, kUsbHdd);
  const DiskIdentity stick = *DescribeDisk(disks, kStick);
  // Windows and the program on the USB hard disk.
  const ProtectedPlaces onHdd{L"G:\\brisane.exe", L"F:", L"F:\\Windows"};
  // Both the program and the running system are on this disk, and the system is the refusal
  // reported.
  const DiskVerdict onSystem = JudgeDisk(hdd, onHdd, disks.m_arrLetters, true, s);
  ASSERT_EQ(onSystem.refusal, DiskRefusal::kHoldsSystem);
  const ProtectedPlaces fromStick{L"E:\\brisane.exe", L"C:", L"C:\\Windows"};
  const DiskVerdict onProgram = JudgeDisk(stick, fromStick, disks.m_arrLetters, false, s);
  ASSERT_EQ(onProgram.refusal, DiskRefusal::kHoldsProgram);

  struct Case {
    DiskVerdict verdict;
    const DiskIdentity* disk;
    DiskAction action;
    const wchar_t* says;
    const wchar_t* neverSays;
  };
  const Case cases[] = {
      {onSystem, &hdd, DiskAction::kErase, L"这个磁盘上有正在运行的 Windows，不能清除", L"复制"},
      {onSystem, &hdd, DiskAction::kModify, L"这个磁盘上有正在运行的 Windows", L"清除"},
      {onProgram, &stick, DiskAction::kErase, L"请把程序复制到其他磁盘后再试", L"Windows"},
      {onProgram, &stick, DiskAction::kModify, L"本程序正在从 E: 运行", L"清除"},
  };
  for (const Case& c : cases) {
    // Each row checks one phrase that must appear and one that must not. A system refusal never
    // suggests copying the program elsewhere, a program refusal never mentions Windows, and a
    // refusal for the action that does not erase never speaks of erasing.
    const std::wstring message = RefusalMessage(c.verdict, *c.disk, c.action);
    EXPECT_NE(message.find(c.says), std::wstring::npos) << std::string(message.begin(), message.end());
    EXPECT_EQ(message.find(c.neverSays), std::wstring::npos) << std::string(message.begin(), message.end());
    EXPECT_NE(message.find(c.disk->model), std::wstring::npos);
  }
}

// The list chooses by itself only a disk the page would write.
TEST(DiskGuard, TheListChoosesTheFirstDiskThePageWouldWrite) {
  FakeStorage s;
  BuildMachine(s);
  CUsbDiskManager disks(s);
  disks.RefreshUsb();
  const DiskIdentity hdd = *DescribeDisk(disks, kUsbHdd);
  const DiskIdentity stick = *DescribeDisk(disks, kStick);
  const DiskIdentity unknown;  // a row the inventory no longer knows
  const ProtectedPlaces systemOnHdd{L"C:\\brisane.exe", L"F:", L"F:\\Windows"};
  const ProtectedPlaces programOnStick{L"E:\\brisane.exe", L"F:", L"F:\\Windows"};
  struct Case {
    std::vector<DiskIdentity> listed;
    ProtectedPlaces places;
    int expected;
  };
  // Traces with the system on F:: hdd is refused, so [hdd, stick] gives 1 and [hdd] gives -1. An
  // identity the inventory does not know is passed over, and an empty list gives -1. With the
  // program on E: as well, both disks are refused.
  const Case cases[] = {
      {{hdd, stick}, systemOnHdd, 1},     {{stick, hdd}, systemOnHdd, 0},     {{hdd}, systemOnHdd, -1},
      {{stick, hdd}, programOnStick, -1}, {{unknown, stick}, systemOnHdd, 1}, {{}, systemOnHdd, -1},
      {{hdd, stick}, DefaultPlaces(), 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(FirstAllowedDisk(c.listed, c.places, disks.m_arrLetters, true, s), c.expected) << i;
  }
  // A fixed disk with an installed Windows is passed over when the fixed disks are shown.
  s.files[L"G:\\Windows\\System32\\ntoskrnl.exe"] = L"6.1.7601.1";
  // The strict check now refuses G:'s disk for its installed Windows, so the stick at index 1 is
  // chosen.
  EXPECT_EQ(FirstAllowedDisk({hdd, stick}, DefaultPlaces(), disks.m_arrLetters, true, s), 1);
}
