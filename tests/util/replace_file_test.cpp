// Files the program rewrites are replaced whole: a crash between writing the new content and
// putting it in place leaves the old file as it was.
#include "util/replace_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "catalogue/item_files.h"
#include "reinstall/instruction_file.h"
#include "reinstall/reinstall_instructions.h"
#include "reinstall/win_boot_actions.h"
#include "support/test_paths.h"
#include "util/ini_file.h"

using brisane::test::MakeScratchFolder;
using brisane::test::ReadFileBytes;
using brisane::test::RemoveTree;

namespace {

void WriteAll(const std::wstring& path, const std::string& bytes) {
  std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The program dies after the new content is written, before it replaces the old file.
bool CrashBeforeTheRename(const std::wstring&, const std::wstring&) {
  return false;
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder(L"replace_file"); }
  void TearDown() override {
    SetReplaceFileSeam(nullptr);
    RemoveTree(folder_);
  }
  std::wstring folder_;
};

TEST_F(ReplaceFileTest, ANewFileReplacesTheOldOneAndKeepsItHidden) {
  const std::wstring path = folder_ + L"\\settings.ini";
  WriteAll(path, "old");
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(ReplaceFileWhole(path, [](const std::wstring& temporary) {
    WriteAll(temporary, "new");
    return true;
  }));
  EXPECT_EQ(ReadFileBytes(path), "new");
  EXPECT_TRUE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(Exists(path + L".new"));
}

TEST_F(ReplaceFileTest, AFailedFillOrAReadOnlyFileLeavesTheOldOne) {
  const std::wstring path = folder_ + L"\\settings.ini";
  WriteAll(path, "old");
  unsigned long error = 0;
  EXPECT_FALSE(ReplaceFileWhole(
      path,
      [](const std::wstring& temporary) {
        WriteAll(temporary, "half");
        return false;
      },
      false, &error));
  EXPECT_EQ(ReadFileBytes(path), "old");
  EXPECT_FALSE(Exists(path + L".new"));
  EXPECT_NE(error, 0u);
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(ReplaceFileWhole(path, [](const std::wstring& temporary) {
    WriteAll(temporary, "new");
    return true;
  }));
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFileBytes(path), "old");
}

// A temporary file a crash left behind is not taken for this run's content.
TEST_F(ReplaceFileTest, ALeftOverTemporaryFileIsNotTaken) {
  const std::wstring path = folder_ + L"\\task.ini";
  WriteAll(path, "[S]\r\nold=1\r\n");
  WriteAll(path + L".new", "[S]\r\nstale=1\r\n");
  EXPECT_TRUE(ReplaceFileWhole(
      path,
      [](const std::wstring& temporary) {
        return ::WritePrivateProfileStringW(L"S", L"fresh", L"1", temporary.c_str()) != FALSE;
      },
      true));
  const std::string text = ReadFileBytes(path);
  EXPECT_NE(text.find("old=1"), std::string::npos) << text;
  EXPECT_NE(text.find("fresh=1"), std::string::npos) << text;
  EXPECT_EQ(text.find("stale"), std::string::npos) << text;
}

// Every writer of a file the program rewrites, with the program dying between writing and
// renaming: the old file is found as it was (and the writer says it failed).
TEST_F(ReplaceFileTest, EveryWriterLeavesTheOldFileWhenTheProgramDiesBeforeTheRename) {
  const std::string oldIni = "[BrisaneSetup]\r\nMenuTitle=old\r\n[S]\r\nk=old\r\n[BrisanePE]\r\nPEImageFile=old\r\n";
  struct Writer {
    const char* name;
    std::wstring file;
    std::function<bool()> write;
  };
  const std::wstring settings = folder_ + L"\\brisane_setting.ini";
  const std::wstring digests = folder_ + L"\\brs_md5.ini";
  const std::wstring instructions = folder_ + L"\\brisane_task.ini";
  const std::wstring marker = folder_ + brisane::reinstall::ReinstallMarkerPath();
  const std::wstring loader = folder_ + L"\\boot.ini";
  const std::wstring menu = folder_ + L"\\menu.lst";
  brisane::reinstall::WinBootActions boot;
  brisane::catalogue::WinItemFileSystem files;
  InstallSettings install;
  install.downloadDir = folder_;
  install.settingsName = L"brisane_setting.ini";
  install.settingsKey = L"key";
  install.setting1 = L"new";
  const Writer writers[] = {
      {"install_settings", settings, [&] { return WriteInstallSettings(install); }},
      {"environment_choice", settings,
       [&] { return WritePeChoice(folder_, L"brisane_setting.ini", L"key", L"brs10pe.wim"); }},
      {"settings_entry", settings,
       [&] {
         CIni ini(settings);
         ini.SetSection(L"S");
         return ini.WriteString(L"k", L"new");
       }},
      {"settings_entry_removed", settings,
       [&] {
         CIni ini(settings);
         ini.SetSection(L"S");
         return ini.DeleteKey(L"k");
       }},
      {"digest_record", digests, [&] { return files.WriteProfile(digests, L"S", L"k", L"new"); }},
      {"instructions", instructions,
       [&] {
         return brisane::reinstall::WriteReinstallInstructions(instructions, brisane::reinstall::InstructionInputs{},
                                                               L"password");
       }},
      {"marker", marker, [&] { return brisane::reinstall::WriteReinstallMarker(folder_); }},
      {"loader_entry", loader, [&] { return boot.WriteIniValue(loader, L"S", L"k", L"new"); }},
      {"loader_text", menu, [&] { return boot.WriteTextFile(menu, L"title new\r\n"); }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    WriteAll(w.file, oldIni);
    SetReplaceFileSeam(&CrashBeforeTheRename);
    EXPECT_FALSE(w.write());
    SetReplaceFileSeam(nullptr);
    EXPECT_EQ(ReadFileBytes(w.file), oldIni) << "the old file, whole";
    // Without the crash the same writer does change the file.
    ::DeleteFileW((w.file + L".new").c_str());
    EXPECT_TRUE(w.write());
    EXPECT_NE(ReadFileBytes(w.file), oldIni);
    EXPECT_FALSE(Exists(w.file + L".new"));
  }
}

}  // namespace
