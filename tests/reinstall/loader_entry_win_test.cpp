// The loader configuration of older systems on real files: the menu line, the backup and
// the attributes as the profile functions and the file system leave them.
#include <windows.h>

#include <gtest/gtest.h>

#include "inventory/disk_manager.h"
#include "reinstall/boot_redirection.h"
#include "reinstall/win_boot_actions.h"
#include "support/test_paths.h"

namespace brisane::reinstall {
namespace {

using brisane::test::MakeScratchFolder;
using brisane::test::ReadFileBytes;
using brisane::test::RemoveTree;
using brisane::test::WriteFileBytes;

// Keeps only the read-only, hidden and system bits, so a bit the file system adds on its own
// (archive, for one) cannot change a comparison: 7 means all three, 6 means hidden and system
// without read-only. A missing file yields INVALID_FILE_ATTRIBUTES, which masks to 7 as well.
DWORD Attributes(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

// No disk is looked at: the tests name the partition's root folder themselves.
class NoStorage : public inventory::StorageSystem {
 public:
  // Every query answers empty, false or null, so the disk manager finds no disk, drive or file by
  // itself. Only DriveType gives a real answer, reporting each root as fixed.
  std::vector<std::wstring> DiskInterfacePaths(std::size_t) override { return {}; }
  std::vector<std::wstring> LogicalDriveRoots() override { return {}; }
  unsigned DriveType(const std::wstring&) override { return inventory::kDriveFixed; }
  std::unique_ptr<inventory::StorageDevice> OpenDevice(const std::wstring&, inventory::DeviceAccess) override {
    return nullptr;
  }
  bool VolumeNames(const std::wstring&, std::wstring&, std::wstring&) override { return false; }
  bool FreeBytesAvailable(const std::wstring&, std::uint64_t&) override { return false; }
  bool FileExists(const std::wstring&) override { return false; }
  std::optional<std::wstring> ProductVersion(const std::wstring&) override { return std::nullopt; }
  bool PathExists(const std::wstring&) override { return false; }
  bool CreateFolder(const std::wstring&) override { return false; }
  bool DefineDosName(unsigned, const std::wstring&, const std::wstring&) override { return false; }
  bool ReadFirstSector(std::uint32_t, std::uint8_t (&)[inventory::kSectorSize]) override { return false; }
};

// One partition, and one loader entry written, checked and then removed. The return value is 0
// when nothing is written and 1 when the entry is written or removed.
TEST(LoaderEntryOnFiles, WriteThenRemove) {
  // "part" stands for the partition's root folder and "work" for the work folder that the loader
  // and menu files are copied from.
  const std::wstring root = MakeScratchFolder(L"loader entry");
  const std::wstring part = root + L"\\part";
  const std::wstring work = root + L"\\work";
  ::CreateDirectoryW(part.c_str(), nullptr);
  ::CreateDirectoryW(work.c_str(), nullptr);
  // The lines end in CRLF. The backup and the refused write are compared with these bytes exactly,
  // so any rewrite of line endings would show up.
  const std::string bootIni =
      "[boot loader]\r\ntimeout=30\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n"
      "[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"Microsoft Windows XP\" /fastdetect\r\n";
  ASSERT_TRUE(WriteFileBytes(part + L"\\ntldr", "NTLDR"));
  ASSERT_TRUE(WriteFileBytes(part + L"\\boot.ini", bootIni));
  ::SetFileAttributesW((part + L"\\boot.ini").c_str(), 7);

  NoStorage storage;
  inventory::CDiskManager disks(storage);
  WinBootActions actions;
  BootContext context;
  context.workDir = work;
  // This value becomes the menu title on the new boot.ini line, and bootTimeout replaces the
  // file's timeout=30.
  context.setting1 = L"Brisane PE";
  context.bootTimeout = L"5";
  BootRedirection boot(disks, actions, context);

  // Neither brsldr nor brsmenu.lst is in the work folder yet, so the write is refused and boot.ini
  // keeps every byte.
  EXPECT_EQ(boot.WriteLoaderEntry(part, false), 0) << "our loader is not in the work folder";
  EXPECT_EQ(ReadFileBytes(part + L"\\boot.ini"), bootIni);

  ASSERT_TRUE(WriteFileBytes(work + L"\\brsldr", "LOADER"));
  ASSERT_TRUE(WriteFileBytes(work + L"\\brsmenu.lst", "MENU"));
  // With both files in the work folder, the same call now writes the entry.
  EXPECT_EQ(boot.WriteLoaderEntry(part, false), 1);
  const std::string written = ReadFileBytes(part + L"\\boot.ini");
  EXPECT_NE(written.find("timeout=5"), std::string::npos) << written;
  EXPECT_NE(written.find("default=C:\\brsldr"), std::string::npos) << written;
  EXPECT_NE(written.find("C:\\brsldr=\"Brisane PE\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"Microsoft Windows XP\" /fastdetect"), std::string::npos) << "the old line stays";
  // boot.ini is rewritten but ends with the read-only, hidden and system bits it had before.
  EXPECT_EQ(Attributes(part + L"\\boot.ini"), 7u);
  // The backup holds the bytes from before the write and carries the same three attribute bits.
  EXPECT_EQ(ReadFileBytes(part + L"\\boot.ini.brs.bak"), bootIni);
  EXPECT_EQ(Attributes(part + L"\\boot.ini.brs.bak"), 7u);
  EXPECT_EQ(ReadFileBytes(part + L"\\brsldr"), "LOADER");
  EXPECT_EQ(Attributes(part + L"\\brsldr"), 7u);
  // The menu file is left hidden and system but not read-only, unlike the loader copy.
  EXPECT_EQ(Attributes(part + L"\\brsmenu.lst"), 6u);

  // Removal drops the added line and deletes the loader copy. boot.ini ends as 6, which clears
  // read-only.
  EXPECT_EQ(boot.RemoveLoaderEntry(part), 1);
  const std::string removed = ReadFileBytes(part + L"\\boot.ini");
  EXPECT_EQ(removed.find("C:\\brsldr="), std::string::npos) << removed;
  // The raw call is needed because the masked helper would report 7 for a file that no longer
  // exists.
  EXPECT_EQ(::GetFileAttributesW((part + L"\\brsldr").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Attributes(part + L"\\boot.ini"), 6u);

  ::SetFileAttributesW((part + L"\\boot.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
  ::SetFileAttributesW((part + L"\\boot.ini.brs.bak").c_str(), FILE_ATTRIBUTE_NORMAL);
  ::SetFileAttributesW((part + L"\\brsmenu.lst").c_str(), FILE_ATTRIBUTE_NORMAL);
  // The attributes were cleared first so that no read-only file remains under the tree being
  // removed.
  RemoveTree(root);
}

}  // namespace
}  // namespace brisane::reinstall
