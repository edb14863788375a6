// Boot redirection on machines made of data: the boot stores (edited by the store
// simulator) must hold an entry that starts the environment image at the next boot.
#include "reinstall/boot_redirection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "boot_machine.h"
#include "inventory/disk_texts.h"
#include "reinstall/boot_commands.h"
#include "reinstall/boot_texts.h"

namespace brisane::reinstall {
namespace {

using inventory::kStyleGpt;
using inventory::kStyleMbr;
using inventory::PartitionPath;
using testing::Element;
using testing::StoreOf;

// Identifiers the tests expect on the objects the redirection creates: the main loader and its
// ramdisk options, the system-drive loader and its options, and the local entry's loader. The ids
// are compared as exact text in the stores.
const std::string kLoader = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a61}";
const std::string kOptions = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a62}";
const std::string kSysLoader = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a63}";
const std::string kSysOptions = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a64}";
const std::string kLocalLoader = "{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a65}";

// The store of a machine's boot partition before we touch it.
const char* const kBootStore = R"(
[{bootmgr}]
type = bootmgr
description = Windows Boot Manager
default = {c0000000-0000-0000-0000-000000000001}
displayorder = {c0000000-0000-0000-0000-000000000001}
timeout = 30

[{c0000000-0000-0000-0000-000000000001}]
type = osloader
description = Windows 10
osdevice = partition=C:
)";

// A machine made of data. Partitions go into the disk inventory, files and letters go into the
// simulated volumes, and bcdedit runs go through the recorded machine actions. Call Make* or
// Add/Put first, then Redirection(), so the BootRedirection sees the finished layout.
class BootMachine {
 public:
  // These context values drive what the tests expect. `systemToolDir` is where bcdedit is run
  // from, `setting1` is the entry title, `bootTimeout` becomes the menu time-out "5", and
  // `workDir` is where the old-system loader is looked for.
  BootMachine() {
    context.workDir = L"C:\\Temp\\brs1234";
    context.downloadDir = L"D:\\BrisaneDown";
    context.sysDrive = L"C:";
    context.winDir = L"C:\\Windows";
    context.systemToolDir = L"C:\\Windows\\System32";
    context.setting1 = L"Brisane 系统安装环境";
    context.bootTimeout = L"5";
    context.namePrefix = L"brs";
    context.osShortName = L"Win10";
  }

  // Adds a partition; `letter` empty: none. Returns its index.
  std::size_t Add(std::uint32_t disk, std::uint32_t number, int style, const std::wstring& typeLabel, bool active,
                  const std::wstring& letter, std::int32_t bus = 11) {
    // The fields mirror an inventory record, so the code under test reads this partition like one
    // found on a real disk.
    inventory::total_partition_info p;
    p.m_nDiskNumber = disk;
    p.m_nPartitionNumber = number;
    p.m_nPartitionStyle = style;
    p.m_nBusType = bus;
    p.m_strPartitionPath = PartitionPath(disk, number);
    p.m_strTypeLabel = typeLabel;
    // Only MBR partitions carry an active or inactive label. GPT ones get "GUID", so `active` has
    // no effect on them.
    p.m_strBootOrId = style == kStyleGpt ? L"GUID" : (active ? inventory::ActiveLabel() : inventory::NotActiveLabel());
    // An empty letter becomes the inventory's no-letter text, so letterless partitions look like
    // real letterless ones.
    p.m_strDriveLetter = letter.empty() ? std::wstring(inventory::NoLetterText()) : letter;
    p.m_strTempLetter = inventory::NoTempLetterText();
    // Only lettered volumes enter the letter map. A letterless partition can be reached only
    // through a temporary letter or a device path.
    if (!letter.empty()) volumes.letters[letter] = p.m_strPartitionPath;
    // operator[] creates an empty file map, so the volume exists even with no files.
    volumes.files[p.m_strPartitionPath];  // the volume exists, empty
    disks.m_arrPartitions.push_back(p);
    // The index is the partition's position in m_arrPartitions, which is what `sysPartIndex`
    // expects.
    return disks.m_arrPartitions.size() - 1;
  }
  void Put(std::uint32_t disk, std::uint32_t number, const std::wstring& path, const std::string& bytes) {
    volumes.files[PartitionPath(disk, number)][testing::LowerPath(path)] = bytes;
  }
  bool Has(std::uint32_t disk, std::uint32_t number, const std::wstring& path) {
    // The count is 0 when the partition has no file map yet; operator[] then creates an empty one.
    return volumes.files[PartitionPath(disk, number)].count(testing::LowerPath(path)) > 0;
  }
  bcdsim::BcdStore Store(std::uint32_t disk, std::uint32_t number, int style) {
    // StorePath picks the store's place by partition style. Going by the backup names, that is
    // \EFI\Microsoft\Boot on GPT and \Boot on MBR.
    return StoreOf(volumes, PartitionPath(disk, number), StorePath(style));
  }
  std::string StoreText(std::uint32_t disk, std::uint32_t number, int style) {
    // Returns an empty string if the store file is absent, since operator[] inserts an empty
    // entry.
    return volumes.files[PartitionPath(disk, number)][testing::LowerPath(StorePath(style))];
  }

  // A UEFI laptop: ESP and MSR without letters, C: the system, D: the download place.
  void MakeUefiLaptop() {
    Add(0, 1, kStyleGpt, inventory::EfiSystemPartitionLabel(), false, L"");
    Add(0, 2, kStyleGpt, inventory::MicrosoftReservedLabel(), false, L"");
    // C: is partition index 2, the third one added.
    context.sysPartIndex = static_cast<int>(Add(0, 3, kStyleGpt, L"Basic Data", false, L"C:"));
    Add(0, 4, kStyleGpt, L"Basic Data", false, L"D:");
    // The store is written in canonical form, so after an undo the raw text can be compared byte
    // for byte with Canonical(kBootStore).
    Put(0, 1, StorePath(kStyleGpt), Canonical(kBootStore));
    Put(0, 3, L"\\Windows\\Boot\\DVD\\EFI\\boot.sdi", "SDI");
    Put(0, 4, L"\\BrisaneDown\\brs10pe.wim", "WIM");
  }

  // A BIOS desktop with the download place on its second disk: disk 0 has an active
  // "System Reserved" partition without a letter and C:; disk 1 has D:, active too.
  void MakeBiosDesktopWithSecondDisk() {
    context.downloadPlace = 2;
    // The letterless active partition on disk 0 holds the system disk's boot store.
    Add(0, 1, kStyleMbr, L"NTFS/exFAT", true, L"");
    context.sysPartIndex = static_cast<int>(Add(0, 2, kStyleMbr, L"NTFS/exFAT", false, L"C:"));
    // D: is active too, so its store on disk 1 is also edited. That gives completePartitions of 2.
    Add(1, 1, kStyleMbr, L"NTFS/exFAT", true, L"D:");
    Put(0, 1, StorePath(kStyleMbr), Canonical(kBootStore));
    Put(1, 1, StorePath(kStyleMbr), Canonical(kBootStore));
    // BIOS machines take the PCAT boot.sdi, not the EFI one.
    Put(0, 2, L"\\Windows\\Boot\\DVD\\PCAT\\boot.sdi", "SDI");
    Put(1, 1, L"\\BrisaneDown\\brs10pe.wim", "WIM");
  }

  // Parses and formats again, so every comparison uses the simulator's own layout. A parse error
  // fails the calling test with the parser's message, but the format of whatever was parsed is
  // still returned.
  static std::string Canonical(const char* text) {
    bcdsim::BcdStore store;
    std::string error;
    EXPECT_TRUE(bcdsim::ParseStore(text, store, error)) << error;
    return bcdsim::FormatStore(store);
  }

  // Each call builds a fresh BootRedirection over the same disks, actions and context. Context
  // edits must therefore come before this call.
  BootRedirection Redirection() { return BootRedirection(disks, actions, context); }

  // Members are initialised in declaration order. `volumes` must come first because storage and
  // actions are built on it, and disks on storage.
  testing::Volumes volumes;
  testing::LetterStorage storage{volumes};
  inventory::CDiskManager disks{storage};
  testing::MachineActions actions{volumes};
  BootContext context;
};

// Our loader in `store`: a ramdisk of `image` with its options at `support`, the entry started next.
void ExpectEntry(const bcdsim::BcdStore& store, const std::string& loader, const std::string& options,
                 const std::string& image, const std::string& supportDrive, const std::string& supportPath,
                 const std::string& loaderPath, const std::string& title) {
  // Example: image "[D:]\BrisaneDown\brs10pe.wim" with options kOptions gives
  // "ramdisk=[D:]\BrisaneDown\brs10pe.wim," followed by kOptions. Both device and osdevice must
  // hold that same text.
  const std::string ramdisk = "ramdisk=" + image + "," + options;
  EXPECT_EQ(Element(store, loader, "description"), title);
  EXPECT_EQ(Element(store, loader, "device"), ramdisk);
  EXPECT_EQ(Element(store, loader, "osdevice"), ramdisk);
  EXPECT_EQ(Element(store, loader, "path"), loaderPath);
  EXPECT_EQ(Element(store, loader, "systemroot"), "\\Windows");
  EXPECT_EQ(Element(store, loader, "detecthal"), "Yes");
  EXPECT_EQ(Element(store, loader, "winpe"), "Yes");
  EXPECT_EQ(Element(store, options, "ramdisksdidevice"), "partition=" + supportDrive);
  EXPECT_EQ(Element(store, options, "ramdisksdipath"), supportPath);
  // Only membership in the display order is checked, not the entry's position in it.
  const std::string order = Element(store, "{bootmgr}", "displayorder");
  EXPECT_NE(order.find(loader), std::string::npos) << order;
}

TEST(PrepareReinstallBoot, UefiMachineGetsTheEntryOnTheEspOnly) {
  BootMachine m;
  m.MakeUefiLaptop();
  BootRedirection boot = m.Redirection();
  boot.SetEnvironmentImage(L"D:\\BrisaneDown\\brs10pe.wim");
  const ReinstallBootResult result = boot.PrepareReinstallBoot();

  // On UEFI only the ESP holds a store, so exactly one partition is complete.
  EXPECT_EQ(result.completePartitions, 1);
  const bcdsim::BcdStore store = m.Store(0, 1, kStyleGpt);
  ExpectEntry(store, kLoader, kOptions, "[D:]\\BrisaneDown\\brs10pe.wim", "D:", "\\BrisaneDown\\boot.sdi",
              "\\Windows\\System32\\Boot\\winload.efi", "Brisane 系统安装环境");
  // bootsequence names our loader while the default stays the old system's entry. Only the next
  // boot is redirected.
  EXPECT_EQ(Element(store, "{bootmgr}", "bootsequence"), kLoader);
  EXPECT_EQ(Element(store, "{bootmgr}", "timeout"), "5");
  EXPECT_EQ(Element(store, "{bootmgr}", "default"), "{c0000000-0000-0000-0000-000000000001}") << "default kept";

  EXPECT_EQ(m.actions.runs.size(), 16u) << "the GPT pattern";
  for (const std::wstring& program : m.actions.programs) EXPECT_EQ(program, L"C:\\Windows\\System32\\bcdedit.exe");
  // The copy lands beside the image, at the path the options' ramdisksdipath names on D:.
  EXPECT_TRUE(m.Has(0, 4, L"\\BrisaneDown\\boot.sdi")) << "support file beside the image";
  EXPECT_TRUE(m.Has(0, 1, L"\\EFI\\Microsoft\\Boot\\BCD.brs-gpt-12151030.bak")) << "time-stamped backup";
  EXPECT_EQ(m.volumes.files[PartitionPath(0, 1)][L"\\efi\\microsoft\\boot\\bcd.brs-gpt-12151030.bak"],
            BootMachine::Canonical(kBootStore))
      << "the backup is the store before the edits";
  EXPECT_TRUE(m.Has(0, 1, L"\\EFI\\Microsoft\\Boot\\BCD.brs-gpt-done.bak")) << "second copy";
  EXPECT_TRUE(m.actions.profileWrites.empty()) << "no loader configuration on a current system";
  EXPECT_FALSE(m.Has(0, 3, L"\\brs10pe.wim")) << "no system copy when the download place is not 2";

  // The ESP had a letter for a while; it is taken back and the MSR never got one.
  ASSERT_EQ(m.storage.defines.size(), 2u);
  // C: and D: are taken, so the first free letter, E:, is defined for the ESP's device path.
  EXPECT_EQ(m.storage.defines[0].name, L"E:");
  EXPECT_EQ(m.storage.defines[0].target, L"\\Device\\Harddisk0\\Partition1");
  // The second define is expected to carry flags 7. Together with E: missing from the letter map
  // below, this shows the temporary letter was taken back.
  EXPECT_EQ(m.storage.defines[1].flags, 7u);
  EXPECT_EQ(m.volumes.letters.count(L"E:"), 0u);
  EXPECT_EQ(m.disks.m_arrPartitions[0].m_strDriveLetter, inventory::NoLetterText());
  EXPECT_FALSE(m.disks.m_bTempLetters);
}

TEST(PrepareReinstallBoot, BiosMachineWithTheDownloadPlaceOnTheSecondDisk) {
  BootMachine m;
  m.MakeBiosDesktopWithSecondDisk();

  BootRedirection boot = m.Redirection();
  boot.SetEnvironmentImage(L"D:\\BrisaneDown\\brs10pe.wim");
  const ReinstallBootResult result = boot.PrepareReinstallBoot();
  EXPECT_EQ(result.completePartitions, 2);

  // Download place 2 puts a copy of the image at the root of the system drive.
  EXPECT_EQ(m.volumes.files[PartitionPath(0, 2)][L"\\brs10pe.wim"], "WIM") << "image copied to the system drive";
  EXPECT_TRUE(m.Has(0, 2, L"\\BrisaneBoot\\boot.sdi"));

  // The system disk's boot partition: both entries, the system-disk copy started next.
  const bcdsim::BcdStore system = m.Store(0, 1, kStyleMbr);
  ExpectEntry(system, kLoader, kOptions, "[D:]\\BrisaneDown\\brs10pe.wim", "D:", "\\BrisaneDown\\boot.sdi",
              "\\Windows\\System32\\Boot\\winload.exe", "Brisane 系统安装环境");
  // The second entry boots the system-drive copy, with its support file in C:\BrisaneBoot. Its
  // title adds a suffix to setting1.
  ExpectEntry(system, kSysLoader, kSysOptions, "[C:]\\brs10pe.wim", "C:", "\\BrisaneBoot\\boot.sdi",
              "\\Windows\\System32\\Boot\\winload.exe", "Brisane 系统安装环境 (系统盘)");
  // On the system disk's store the next boot goes to the system-drive copy, not to the D: image.
  EXPECT_EQ(Element(system, "{bootmgr}", "bootsequence"), kSysLoader);
  EXPECT_EQ(Element(system, "{bootmgr}", "timeout"), "5");

  // The other disk's active partition: the main entry only.
  const bcdsim::BcdStore other = m.Store(1, 1, kStyleMbr);
  ExpectEntry(other, kLoader, kOptions, "[D:]\\BrisaneDown\\brs10pe.wim", "D:", "\\BrisaneDown\\boot.sdi",
              "\\Windows\\System32\\Boot\\winload.exe", "Brisane 系统安装环境");
  // The other disk's store never gets the system-drive loader.
  EXPECT_EQ(other.Find(kSysLoader), nullptr);
  EXPECT_EQ(Element(other, "{bootmgr}", "bootsequence"), kLoader);

  // The total is two "reinstall MBR" patterns of 15 runs each, one per store, plus one "system
  // disk MBR" pattern of 14. Both figures come from the plan table.
  EXPECT_EQ(m.actions.runs.size(), 15u + 14u + 15u) << "MBR pattern, system-disk runs with the closing run";
  EXPECT_TRUE(m.Has(0, 1, L"\\Boot\\BCD.brs-mbr-12151030.bak"));
  EXPECT_TRUE(m.Has(0, 1, L"\\Boot\\BCD.brs-sys-12151030.bak"));
  EXPECT_TRUE(m.Has(1, 1, L"\\Boot\\BCD.brs-mbr-done.bak"));
}

// A complete redirection taken back (the restart did not follow): every store is as before,
// the menu time-out the entry changed included; the copies made are gone, the backups stay.
TEST(UndoReinstallBoot, ACompleteRedirectionLeavesEveryStoreAsBefore) {
  BootMachine m;
  m.MakeBiosDesktopWithSecondDisk();
  BootRedirection boot = m.Redirection();
  boot.SetEnvironmentImage(L"D:\\BrisaneDown\\brs10pe.wim");
  const ReinstallBootResult result = boot.PrepareReinstallBoot();
  ASSERT_EQ(result.completePartitions, 2);
  ASSERT_EQ(Element(m.Store(0, 1, kStyleMbr), "{bootmgr}", "timeout"), "5");

  boot.UndoReinstallBoot(result);
  // The whole store text is compared, so every added object, the display order, bootsequence and
  // time-out must all be restored.
  EXPECT_EQ(m.StoreText(0, 1, kStyleMbr), BootMachine::Canonical(kBootStore)) << "system disk's store as before";
  EXPECT_EQ(m.StoreText(1, 1, kStyleMbr), BootMachine::Canonical(kBootStore)) << "other disk's store as before";
  EXPECT_FALSE(m.Has(0, 2, L"\\brs10pe.wim")) << "the system copy is taken back";
  EXPECT_FALSE(m.Has(0, 2, L"\\BrisaneBoot\\boot.sdi"));
  EXPECT_TRUE(m.Has(0, 1, L"\\Boot\\BCD.brs-mbr-12151030.bak")) << "backups stay";
  EXPECT_FALSE(m.disks.m_bTempLetters) << "letters taken back";
}

// The boot manager's time-out as the tool prints it, in either language of the system; a
// print without one (or no print at all) leaves the time-out unknown.
TEST(ManagerTimeoutFrom, ReadsTheTimeoutLine) {
  // Each case pairs a bcdedit print with whether a time-out is expected and its value.
  struct Case {
    const wchar_t* print;
    bool known;
    const wchar_t* value;
  };
  const Case cases[] = {
      {L"\r\nWindows Boot Manager\r\n--------------------\r\nidentifier              {bootmgr}\r\n"
       L"displayorder            {current}\r\ntimeout                 30\r\n",
       true, L"30"},
      {L"Windows 启动管理器\n--------------------\n标识符                  {bootmgr}\n超时                    7  \n",
       true, L"7"},
      {L"identifier              {bootmgr}\ntimeoutx                3\ndescription             timeout 9\n", false,
       L""},
      {L"", false, L""},
  };
  for (const Case& c : cases) {
    // `known` starts opposite to the expected result, so the second check proves the function set
    // it rather than leaving it alone.
    bool known = !c.known;
    EXPECT_EQ(ManagerTimeoutFrom(c.print, known), c.value) << testing::Utf8(c.print);
    EXPECT_EQ(known, c.known) << testing::Utf8(c.print);
  }
}

// An old system has ntldr and boot.ini but no BCD store. With no loader of ours in the work
// folder, the menu line cannot be written either.
TEST(PrepareReinstallBoot, OldSystemWithoutOurLoaderGetsNoLoaderLine) {
  BootMachine m;
  m.context.oldSystem = true;
  m.context.sysPartIndex = static_cast<int>(m.Add(0, 1, kStyleMbr, L"NTFS/exFAT", true, L"C:"));
  m.Add(0, 2, kStyleMbr, L"NTFS/exFAT", false, L"D:");
  m.Put(0, 1, L"\\ntldr", "NTLDR");
  m.Put(0, 1, L"\\boot.ini", "[boot loader]\r\ntimeout=30\r\n");
  m.Put(0, 1, L"\\Windows\\Boot\\DVD\\PCAT\\boot.sdi", "SDI");
  m.Put(0, 2, L"\\BrisaneDown\\brs10pe.wim", "WIM");

  BootRedirection boot = m.Redirection();
  boot.SetEnvironmentImage(L"D:\\BrisaneDown\\brs10pe.wim");
  const ReinstallBootResult result = boot.PrepareReinstallBoot();

  EXPECT_EQ(result.completePartitions, 0) << "no boot store, and no loader of ours to put in the menu";
  EXPECT_TRUE(m.actions.profileWrites.empty());
  // boot.ini must stay byte for byte as it was.
  EXPECT_EQ(m.volumes.files[PartitionPath(0, 1)][L"\\boot.ini"], "[boot loader]\r\ntimeout=30\r\n");
  EXPECT_FALSE(m.Has(0, 1, L"\\Boot\\BCD.brs-mbr-12151030.bak")) << "an old system's MBR store is not backed up";
  EXPECT_FALSE(m.Has(0, 1, L"\\Boot\\BCD.brs-mbr-done.bak"));

  // The support file is still copied beside the image even though no entry was made. The undo must
  // remove it.
  EXPECT_TRUE(m.Has(0, 2, L"\\BrisaneDown\\boot.sdi"));
  boot.UndoReinstallBoot(result);
  EXPECT_FALSE(m.Has(0, 2, L"\\BrisaneDown\\boot.sdi")) << "the copy is taken back";
}

TEST(WriteLoaderEntry, WritesTheMenuLineWhenOurLoaderIsThere) {
  BootMachine m;
  m.context.oldSystem = true;
  m.context.sysPartIndex = static_cast<int>(m.Add(0, 1, kStyleMbr, L"NTFS/exFAT", true, L"C:"));
  m.Put(0, 1, L"\\ntldr", "NTLDR");
  m.Put(0, 1, L"\\boot.ini", "[boot loader]\r\ntimeout=30\r\n");
  // The loader is placed in context.workDir, C:\Temp\brs1234, where WriteLoaderEntry looks for it.
  m.Put(0, 1, L"\\Temp\\brs1234\\brsldr", "LOADER");
  BootRedirection boot = m.Redirection();

  EXPECT_EQ(boot.WriteLoaderEntry(L"C:", false), 1);
  // The loader is copied to the root of C:, the path the menu line points to.
  EXPECT_EQ(m.volumes.files[PartitionPath(0, 1)][L"\\brsldr"], "LOADER");
  EXPECT_EQ(m.volumes.files[PartitionPath(0, 1)][L"\\boot.ini.brs.bak"], "[boot loader]\r\ntimeout=30\r\n");
  // Profile writes are recorded as "section|key=value". The default, the time-out from bootTimeout
  // and the title from setting1 are written in this order.
  const std::vector<std::wstring> expected = {L"boot loader|Default=C:\\brsldr", L"boot loader|timeout=5",
                                              L"operating systems|C:\\brsldr=\"Brisane 系统安装环境\""};
  EXPECT_EQ(m.actions.profileWrites, expected);

  m.actions.profileWrites.clear();
  // With keep-old set, the first write is the time-out: no Default line and no backup step.
  EXPECT_EQ(boot.WriteLoaderEntry(L"C:", true), 1) << "keep-old: no new default, no backup";
  EXPECT_EQ(m.actions.profileWrites.front(), L"boot loader|timeout=5");

  m.actions.profileWrites.clear();
  EXPECT_EQ(boot.RemoveLoaderEntry(L"C:"), 1);
  // Removing the entry records the key as "<removed>" and deletes the copied loader.
  EXPECT_EQ(m.actions.profileWrites, std::vector<std::wstring>{L"operating systems|C:\\brsldr=<removed>"});
  EXPECT_FALSE(m.Has(0, 1, L"\\brsldr"));

  // With neither ntldr nor our loader on C:, both calls return 0 and do nothing.
  BootMachine bare;
  bare.Add(0, 1, kStyleMbr, L"NTFS/exFAT", true, L"C:");
  BootRedirection none = bare.Redirection();
  EXPECT_EQ(none.WriteLoaderEntry(L"C:", false), 0) << "no old-system loader on the partition";
  EXPECT_EQ(none.RemoveLoaderEntry(L"C:"), 0);
}

TEST(PrepareReinstallBoot, LoaderCreationRefusedLeavesTheStoreAsItWas) {
  BootMachine m;
  m.MakeUefiLaptop();
  // failRun receives each run's arguments; returning true refuses that run. Here only the loader's
  // creation is refused.
  m.actions.failRun = [](const std::wstring& args) {
    return args.find(L"/application osloader") != std::wstring::npos;
  };
  BootRedirection boot = m.Redirection();
  boot.SetEnvironmentImage(L"D:\\BrisaneDown\\brs10pe.wim");
  const ReinstallBootResult result = boot.PrepareReinstallBoot();

  EXPECT_FALSE(result.Redirected());
  EXPECT_EQ(m.actions.runs.size(), 6u) << "nothing after run 6";
  EXPECT_FALSE(m.Has(0, 1, L"\\EFI\\Microsoft\\Boot\\BCD.brs-gpt-done.bak")) << "no second copy";
  EXPECT_NE(m.Store(0, 1, kStyleGpt).Find(kOptions), nullptr) << "runs 3 to 5 made the options object";

  boot.UndoReinstallBoot(result);
  EXPECT_EQ(m.StoreText(0, 1, kStyleGpt), BootMachine::Canonical(kBootStore)) << "store as before";
  EXPECT_FALSE(m.Has(0, 4, L"\\BrisaneDown\\boot.sdi")) << "the support file we copied is gone";
  EXPECT_TRUE(m.Has(0, 1, L"\\EFI\\Microsoft\\Boot\\BCD.brs-gpt-12151030.bak")) << "backups stay";
  EXPECT_TRUE(m.volumes.letters.count(L"E:") == 0 && !m.disks.m_bTempLetters) << "letters taken back";
}

TEST(PrepareReinstallBoot, ALaterRefusalMakesTheEntryIncompleteAndNotStartedNext) {
  BootMachine m;
  m.MakeUefiLaptop();
  // The blanks around "winpe" match only the run that sets that element. That run comes after run
  // 6, so it does not stop the sequence.
  m.actions.failRun = [](const std::wstring& args) { return args.find(L" winpe ") != std::wstring::npos; };
  BootRedirection boot = m.Redirection();
  boot.SetEnvironmentImage(L"D:\\BrisaneDown\\brs10pe.wim");
  const ReinstallBootResult result = boot.PrepareReinstallBoot();
  EXPECT_FALSE(result.Redirected());
  // "<unset>" is what Element gives for a missing element. No bootsequence was written because the
  // entry was never completed.
  EXPECT_EQ(Element(m.Store(0, 1, kStyleGpt), "{bootmgr}", "bootsequence"), "<unset>")
      << "the next boot is not sent to an incomplete entry";
  boot.UndoReinstallBoot(result);
  // The undo removes the half-made loader and takes it back out of the display order.
  EXPECT_EQ(m.Store(0, 1, kStyleGpt).Find(kLoader), nullptr);
  EXPECT_EQ(Element(m.Store(0, 1, kStyleGpt), "{bootmgr}", "displayorder"), "{c0000000-0000-0000-0000-000000000001}");
}

TEST(PrepareReinstallBoot, MissingSupportFileIsNotACompleteEntry) {
  BootMachine m;
  m.MakeUefiLaptop();
  // Clearing C:'s files removes the boot.sdi source, so no support file can be placed beside the
  // image.
  m.volumes.files[PartitionPath(0, 3)].clear();  // no boot files below the Windows folder
  BootRedirection boot = m.Redirection();
  boot.SetEnvironmentImage(L"D:\\BrisaneDown\\brs10pe.wim");
  EXPECT_FALSE(boot.PrepareReinstallBoot().Redirected());
}

TEST(AssignTemporaryLetters, SkipsTheExcludedTypeUsbAndLetteredPartitions) {
  BootMachine m;
  // Debug mode is expected to produce exactly one message, for the one letter assigned.
  m.context.debugMode = true;
  // Of the four partitions, only the letterless Windows Recovery one qualifies. The MSR has the
  // excluded type, C: already has a letter, and disk 1 sits on a USB bus.
  m.Add(0, 1, kStyleGpt, inventory::MicrosoftReservedLabel(), false, L"");
  m.Add(0, 2, kStyleGpt, L"Basic Data", false, L"C:");
  m.Add(1, 1, kStyleMbr, L"FAT32 (LBA)", false, L"", inventory::kBusTypeUsb);
  m.Add(0, 3, kStyleGpt, L"Windows Recovery", false, L"");
  BootRedirection boot = m.Redirection();
  boot.AssignTemporaryLetters();

  const auto& parts = m.disks.m_arrPartitions;
  EXPECT_EQ(parts[0].m_strDriveLetter, inventory::NoLetterText()) << "the excluded type label";
  EXPECT_EQ(parts[1].m_strTempLetter, inventory::NoTempLetterText());
  EXPECT_EQ(parts[2].m_strDriveLetter, inventory::NoLetterText()) << "USB";
  // D: is the first free letter because C: is taken. It is recorded both as the drive letter and
  // as the temporary letter.
  EXPECT_EQ(parts[3].m_strDriveLetter, L"D:");
  EXPECT_EQ(parts[3].m_strTempLetter, L"D:");
  EXPECT_EQ(parts[3].m_strFileSystem, L"FAT32") << "volume fields read again";
  EXPECT_EQ(m.actions.debugMessages.size(), 1u);

  boot.AssignTemporaryLetters();
  // A second call while the letters are assigned defines nothing more, so one define remains.
  EXPECT_EQ(m.storage.defines.size(), 1u) << "a second assignment does nothing";
  boot.RemoveTemporaryLetters();
  // Removal clears the letter both in the inventory and in the volumes' letter map.
  EXPECT_EQ(parts[3].m_strDriveLetter, inventory::NoLetterText());
  EXPECT_EQ(m.volumes.letters.count(L"D:"), 0u);
}

TEST(DefineTemporaryLetter, DeviceTargets) {
  BootMachine m;
  m.Add(0, 1, kStyleGpt, L"Basic Data", false, L"C:");
  BootRedirection boot = m.Redirection();
  // A device path is used as given. D: is free because only C: is taken.
  EXPECT_EQ(boot.DefineTemporaryLetter(L"\\Device\\Harddisk2\\Partition3"), L"D:");
  EXPECT_EQ(m.storage.defines.back().target, L"\\Device\\Harddisk2\\Partition3");
  // The "disk:partition" form is turned into a device path: "1:2" becomes Harddisk1\Partition2.
  EXPECT_EQ(boot.DefineTemporaryLetter(L"1:2"), L"E:");
  EXPECT_EQ(m.storage.defines.back().target, L"\\Device\\Harddisk1\\Partition2");
  // Partition 0 refers to the whole disk, so it is refused. Text that is neither form is refused
  // too.
  EXPECT_EQ(boot.DefineTemporaryLetter(L"1:0"), L"") << "partition 0 is the whole disk";
  EXPECT_EQ(boot.DefineTemporaryLetter(L"nonsense"), L"");
  // With C:, D: and E: already taken and F: to Z: filled here, no letter is left and the result is
  // empty.
  for (wchar_t c = L'F'; c <= L'Z'; ++c) m.volumes.letters[std::wstring(1, c) + L":"] = L"x";
  EXPECT_EQ(boot.DefineTemporaryLetter(L"\\Device\\Harddisk2\\Partition4"), L"") << "no free letter";
}

TEST(SetEnvironmentImage, SplitsDriveFolderAndName) {
  struct Case {
    const wchar_t* path;
    const wchar_t* drive;
    const wchar_t* folder;
    const wchar_t* name;
  };
  const Case kCases[] = {
      {L"D:\\BrisaneDown\\brs10pe.wim", L"D:", L"BrisaneDown", L"brs10pe.wim"},
      {L"E:/a/b/pe.wim", L"E:", L"a/b", L"pe.wim"},
      {L"D:\\pe.wim", L"D:", L"", L"pe.wim"},
      {L"D:\\\\deep\\\\pe.wim", L"D:", L"deep", L"pe.wim"},
      {L"brs10pe.wim", L"D:", L"BrisaneDown", L"brs10pe.wim"},  // relative to the download folder
      {L"sub\\brs10pe.wim", L"D:", L"BrisaneDown\\sub", L"brs10pe.wim"},
  };
  for (const Case& c : kCases) {
    const EnvironmentImage image = SplitEnvironmentImage(c.path, L"D:\\BrisaneDown");
    EXPECT_EQ(image.drive, c.drive) << c.path;
    EXPECT_EQ(image.folder, c.folder) << c.path;
    EXPECT_EQ(image.name, c.name) << c.path;
  }
}

TEST(PrepareReinstallBoot, RelativeImagePathLandsInTheDownloadFolder) {
  BootMachine m;
  m.MakeUefiLaptop();
  BootRedirection boot = m.Redirection();
  boot.SetEnvironmentImage(L"brs10pe.wim");
  EXPECT_TRUE(boot.PrepareReinstallBoot().Redirected());
  // The relative name is resolved against context.downloadDir, so the entry points into
  // D:\BrisaneDown.
  EXPECT_EQ(Element(m.Store(0, 1, kStyleGpt), kLoader, "device"), "ramdisk=[D:]\\BrisaneDown\\brs10pe.wim," + kOptions);
}

TEST(LocalBootEntry, InstallThenRemove) {
  BootMachine m;
  m.MakeUefiLaptop();
  BootRedirection boot = m.Redirection();
  boot.SetEnvironmentImage(L"D:\\BrisaneDown\\brs10pe.wim");
  EXPECT_TRUE(boot.InstallLocalBootEntry());
  const bcdsim::BcdStore store = m.Store(0, 1, kStyleGpt);
  EXPECT_EQ(Element(store, kLocalLoader, "description"), "Brisane 系统安装环境");
  EXPECT_EQ(Element(store, kLocalLoader, "device"), "ramdisk=[C:]\\brs10pe.wim,{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a66}");
  // The local entry only joins the menu: the next boot is not redirected, though the time-out is
  // still set.
  EXPECT_EQ(Element(store, "{bootmgr}", "bootsequence"), "<unset>") << "a menu entry, not the next boot";
  EXPECT_EQ(Element(store, "{bootmgr}", "timeout"), "5");
  EXPECT_EQ(m.volumes.files[PartitionPath(0, 3)][L"\\brs"], "2026-12-15 10:30\r\n") << "marker file";
  EXPECT_TRUE(m.Has(0, 3, L"\\brs10pe.wim"));
  EXPECT_EQ(m.volumes.letters.count(L"E:"), 0u);

  boot.RemoveLocalBootEntry();
  const bcdsim::BcdStore after = m.Store(0, 1, kStyleGpt);
  EXPECT_EQ(after.Find(kLocalLoader), nullptr);
  EXPECT_EQ(after.Find("{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a66}"), nullptr);
  // The removal takes back the marker and the system-drive copy, along with both store objects.
  EXPECT_FALSE(m.Has(0, 3, L"\\brs"));
  EXPECT_FALSE(m.Has(0, 3, L"\\brs10pe.wim"));
}

// A local entry that cannot be completed leaves the machine as it was: no entry, no marker,
// no copy on the system drive, no support file.
TEST(LocalBootEntry, FailureTakesEverythingBack) {
  struct Case {
    const char* name;
    std::function<bool(const std::wstring&)> refuse;
    bool noBootPartition;
  };
  // Every case expects the install to fail and the machine to be left as it was. The refusals hit
  // all runs, the loader's creation or the ramdisk options; the last case has no boot partition at
  // all.
  const Case kCases[] = {
      {"every tool run refused", [](const std::wstring&) { return true; }, false},
      {"the loader's creation refused",
       [](const std::wstring& a) { return a.find(L"/application osloader") != std::wstring::npos; }, false},
      {"the ramdisk options refused",
       [](const std::wstring& a) { return a.find(L"ramdisksdipath") != std::wstring::npos; }, false},
      {"no boot partition on the system disk", nullptr, true},
  };
  for (const Case& c : kCases) {
    BootMachine m;
    m.MakeUefiLaptop();
    // Relabelling the ESP as basic data leaves the system disk without a boot partition, so the
    // store is never opened.
    if (c.noBootPartition) m.disks.m_arrPartitions[0].m_strTypeLabel = L"Basic Data";
    // The text is captured before any refusal is set, so it is the untouched store.
    const std::string before = m.StoreText(0, 1, kStyleGpt);
    m.actions.failRun = c.refuse;
    BootRedirection boot = m.Redirection();
    boot.SetEnvironmentImage(L"D:\\BrisaneDown\\brs10pe.wim");
    EXPECT_FALSE(boot.InstallLocalBootEntry()) << c.name;
    const bcdsim::BcdStore store = m.Store(0, 1, kStyleGpt);
    EXPECT_EQ(store.Find(kLocalLoader), nullptr) << c.name;
    EXPECT_EQ(store.Find("{7c1b2a90-4d3e-4f51-9a6b-0e2d3c4b5a66}"), nullptr) << c.name;
    EXPECT_EQ(Element(store, "{bootmgr}", "displayorder"), "{c0000000-0000-0000-0000-000000000001}") << c.name;
    // An exact text match is required only when no boot partition was found. The other cases are
    // checked only for the absence of the added objects.
    if (c.noBootPartition) {
      EXPECT_EQ(m.StoreText(0, 1, kStyleGpt), before) << c.name;
    }
    EXPECT_FALSE(m.Has(0, 3, L"\\brs")) << c.name << ": no marker";
    EXPECT_FALSE(m.Has(0, 3, L"\\brs10pe.wim")) << c.name << ": no copy";
    EXPECT_FALSE(m.Has(0, 3, L"\\BrisaneBoot\\boot.sdi")) << c.name << ": no support file";
    // The downloaded image must survive every failure; only the copies are removed.
    EXPECT_TRUE(m.Has(0, 4, L"\\BrisaneDown\\brs10pe.wim")) << c.name << ": the download stays";
    EXPECT_EQ(m.volumes.letters.count(L"E:"), 0u) << c.name;
  }
}

// The run patterns themselves: counts, the stop, the second copy's place.
TEST(PlanBootEntryRuns, PatternsOfTheBranches) {
  // Each row gives the runs expected and the index before which the second store copy is made. The
  // counts show the pieces' effect: a GPT plan with neither time-out nor closing run has 14 runs
  // and an MBR one 13. The time-out adds one run and the closing run adds one, while the second
  // copy adds none.
  struct Case {
    const char* name;
    int style;
    bool timeout, secondCopy, closing;
    std::size_t runs;
    std::size_t secondCopyBefore;
  };
  // The largest size_t stands for "no second copy".
  const std::size_t none = static_cast<std::size_t>(-1);
  const Case kCases[] = {
      {"reinstall GPT", kStyleGpt, true, true, true, 16, 15},
      {"reinstall MBR", kStyleMbr, true, true, true, 15, 14},
      {"reinstall MBR of an old system", kStyleMbr, true, false, true, 15, none},
      {"system disk GPT", kStyleGpt, false, false, true, 15, none},
      {"system disk MBR", kStyleMbr, false, false, true, 14, none},
      {"local entry GPT", kStyleGpt, true, false, false, 15, none},
  };
  for (const Case& c : kCases) {
    BootEntryPieces p;
    p.style = c.style;
    p.store = L"S:\\EFI\\Microsoft\\Boot\\BCD";
    p.loaderId = L"{a}";
    p.optionsId = L"{b}";
    p.imageDrive = L"D:";
    p.imageFolder = L"my folder";
    p.imageName = L"pe.wim";
    if (c.timeout) p.timeout = L"5";
    p.secondCopy = c.secondCopy;
    if (c.closing) {
      p.closingCommand = L"/bootsequence";
      p.closingId = L"{a}";
    }
    const BootEntryPlan plan = PlanBootEntryRuns(p);
    EXPECT_EQ(plan.runs.size(), c.runs) << c.name;
    EXPECT_EQ(plan.secondCopyBefore, c.secondCopyBefore) << c.name;
    // This guards the plan.runs[6] check below.
    ASSERT_GE(plan.runs.size(), 7u);
    for (std::size_t i = 0; i < plan.runs.size(); ++i) {
      // Run 6 (index 5) is the only one whose failure stops the plan.
      EXPECT_EQ(plan.runs[i].stopOnFailure, i == 5) << c.name << " run " << i + 1;
      // Every run begins with the quoted store path, so each edit targets that store and not the
      // system's default one.
      EXPECT_EQ(plan.runs[i].arguments.rfind(L"/store \"S:\\EFI\\Microsoft\\Boot\\BCD\" ", 0), 0u);
    }
    // The first two runs are not required, so their failure alone does not make the entry
    // incomplete.
    EXPECT_FALSE(plan.runs[0].required);
    EXPECT_FALSE(plan.runs[1].required);
    // The image path is quoted because its folder name contains a blank.
    EXPECT_EQ(plan.runs[6].arguments,
              L"/store \"S:\\EFI\\Microsoft\\Boot\\BCD\" /set {a} device \"ramdisk=[D:]\\my folder\\pe.wim,{b}\"")
        << "run 7, the full-path run, quoted for the blank";
  }
}

}  // namespace
}  // namespace brisane::reinstall
