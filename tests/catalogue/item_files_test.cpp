// The item checks on real files in the prefix's temporary folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/item_files.h"
#include "download_folder.h"
#include "support/test_paths.h"
#include "util/ini_file.h"

namespace brisane::catalogue {
namespace {

namespace fs = std::filesystem;

class ItemFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // dl is used as the download folder, second as the second folder and own as the item's folder.
    // SetUpFileStore sets these for the free functions called below, which take no store argument.
    root_ = brisane::test::MakeScratchFolder(L"items");
    for (const wchar_t* d : {L"\\dl", L"\\second", L"\\own"}) fs::create_directories(fs::path(root_ + d));
    SetUpFileStore(root_ + L"\\dl", L"digest-pass", L"bri_md5.ini", L"bri_digests", root_ + L"\\second");
    item_.key = L"OS_demo";
    item_.fileName = L"demo.iso";
    // The expected digest comes from writing the good bytes elsewhere, so any file later written
    // with "the good image" matches it.
    item_.expectedDigest = FileMd5Hex(Write(L"\\own\\reference", "the good image").c_str());
    ASSERT_EQ(item_.expectedDigest.size(), 32u);
  }
  void TearDown() override {
    // Handles held by the checks are closed first, so the scratch folder can then be removed.
    test::CloseItemFiles({&item_, &other_});
    fs::remove_all(fs::path(root_));
  }
  std::wstring Write(const std::wstring& relative, const std::string& bytes) {
    const std::wstring path = root_ + relative;
    std::ofstream(fs::path(path), std::ios::binary) << bytes;
    return path;
  }
  bool Exists(const std::wstring& relative) { return fs::exists(fs::path(root_ + relative)); }

  std::wstring root_;
  COnlinefileinfo item_, other_;
};

TEST_F(ItemFilesTest, ValidCopyIsHeldOpenAgainstChanges) {
  Write(L"\\dl\\demo.iso", "the good image");
  DigestProgress progress;
  EXPECT_FALSE(FindValidCopy(item_, &progress));
  EXPECT_EQ(item_.state, 2);
  EXPECT_EQ(item_.digest, item_.expectedDigest);
  // "the good image" is 14 bytes. The progress counter reaches that total by the time the check
  // returns.
  EXPECT_EQ(item_.fileSize, 14u);
  EXPECT_EQ(progress.done.load(), 14u);  // another thread could have watched it
  ASSERT_NE(item_.fileHandle, kNoFileHandle);
  // This opens the file for writing with full sharing. It must fail, because the held handle does
  // not share write access.
  HANDLE writer = ::CreateFileW((root_ + L"\\dl\\demo.iso").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);  // nobody can change it before the reinstall
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
}

TEST_F(ItemFilesTest, GoodCopyInTheOwnFolderIsCopiedIntoTheDownloadFolder) {
  item_.folder = root_ + L"\\own";
  Write(L"\\own\\demo.iso", "the good image");
  EXPECT_FALSE(FindValidCopyQuiet(item_));
  EXPECT_TRUE(Exists(L"\\dl\\demo.iso"));
  // The start-up twin records the copy's digest, protected, for later runs.
  CIni ini(root_ + L"\\dl\\bri_md5.ini");
  ini.SetSection(L"bri_digests");
  EXPECT_EQ(DecryptText(ini.GetString(L"OS_demo", L""), L"digest-pass"), item_.expectedDigest);
}

TEST_F(ItemFilesTest, StrictModeDeletesOnlyTheDownloadFolderCopy) {
  item_.checkMode = 2;
  Write(L"\\dl\\demo.iso", "damaged");
  Write(L"\\second\\demo.iso", "damaged too");
  EXPECT_TRUE(FindValidCopy(item_, nullptr));
  EXPECT_FALSE(Exists(L"\\dl\\demo.iso"));
  EXPECT_TRUE(Exists(L"\\second\\demo.iso"));
}

TEST_F(ItemFilesTest, DownloadedFileIsVerifiedRecordedAndRecognisedLater) {
  // A file the catalogue does not know, but an earlier run recorded: accepted in mode 1.
  const std::wstring odd = FileMd5Hex(Write(L"\\dl\\demo.iso", "an older build").c_str());
  item_.state = 1;
  item_.linkCount = 1;
  // Here linkCount is 1; the file matches neither the catalogue digest nor any record, so it is
  // rejected and deleted.
  EXPECT_EQ(VerifyDownloaded(item_, nullptr), 0);  // neither expected nor recorded: deleted
  EXPECT_FALSE(Exists(L"\\dl\\demo.iso"));

  Write(L"\\dl\\demo.iso", "an older build");
  RecordDigest(item_, root_ + L"\\dl\\bri_md5.ini");
  // The copy has its record list cleared, so the next check reads the record just written back
  // from disk.
  other_ = item_;
  other_.storedDigests.clear();
  other_.state = 1;
  EXPECT_TRUE(StoredDigestMatches(other_, odd));
  EXPECT_EQ(VerifyDownloaded(other_, nullptr), 1);
  EXPECT_EQ(other_.state, 3);
  EXPECT_NE(other_.fileHandle, kNoFileHandle);
}

TEST_F(ItemFilesTest, ItemPathFollowsTheStore) {
  // With no folder of its own, the item's path is in the download folder given in SetUp.
  EXPECT_EQ(ItemPath(item_), root_ + L"\\dl\\demo.iso");
  item_.folder = L"C:\\x";
  EXPECT_EQ(ItemPath(item_), L"C:\\x\\demo.iso");
}

}  // namespace
}  // namespace brisane::catalogue
