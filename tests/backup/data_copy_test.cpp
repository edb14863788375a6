// The personal-data copy against real files on the test prefix's own drive.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "backup/data_copy.h"
#include "framework/handles.h"
#include "framework/system_error.h"
#include "support/test_paths.h"
#include "util/file_helpers.h"

namespace {

using brisane::fw::UniqueFile;

// Every path goes through ExtendedLengthPath so that the helpers below can reach the tree deeper
// than MAX_PATH that PathsBeyond260CharactersAreCopied builds.
std::wstring Long(const std::wstring& path) {
  return ExtendedLengthPath(path);
}

// A path counts as existing when its attributes can be read at all, so this answers for folders as
// well as files, as the check on target_ in MissingSourceFolderCopiesNothing needs.
bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD AttributesOf(const std::wstring& path) {
  return ::GetFileAttributesW(Long(path).c_str());
}

std::string Read(const std::wstring& path) {
  return brisane::test::ReadFileBytes(Long(path));
}

// Gives the same fixed day and hour for a given year, so times can be compared exactly; Write uses
// three different years so creation, last write and last access stay distinguishable.
FILETIME TimeOf(int year) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = 3;
  st.wDay = 14;
  st.wHour = 9;
  FILETIME ft;
  ::SystemTimeToFileTime(&st, &ft);
  return ft;
}

// Each test gets its own scratch root with the source and target folders under it; TearDown
// removes the lookup override and the whole tree.
class DataCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name of its own each time: a tree deeper than MAX_PATH left by a failed run stays.
    root_ = brisane::test::MakeScratchFolder(L"data-copy-" + MakeRandomName());
    ASSERT_TRUE(Exists(root_));
    // Non-ASCII folder names make each test also check that such names pass through the copy
    // unchanged.
    source_ = JoinPath(root_, L"我的资料");
    target_ = JoinPath(root_, L"备份");
  }
  void TearDown() override {
    // Resets the lookup installed by KindsAreBackedUpIntoTheirSubfoldersAndRestored so no later
    // test sees the folders of a deleted tree.
    SetUserFolderLookup(nullptr);
    // The long form is needed because the deep test's folders cannot be deleted through a plain
    // path.
    DeleteDirectoryTree(Long(root_).c_str());
  }

  // Writes `bytes` to source\relative with the folders on the way, old times and `attributes`.
  std::wstring Write(const std::wstring& relative, const std::string& bytes, DWORD attributes = 0,
                     const std::wstring& base = L"") {
    // An empty base means source_; the user-folder test passes its own folders as base.
    const std::wstring path = JoinPath(base.empty() ? source_ : base, relative);
    // CreateDirectoryW simply fails for a folder that already exists, and the result is ignored,
    // so writing again into an existing tree works.
    for (const std::wstring& folder : FolderChain(ParentDirectory(Long(path))))
      ::CreateDirectoryW(folder.c_str(), nullptr);
    {
      // The inner scope closes the handle before the attributes are set and before any copy opens
      // the file.
      UniqueFile file(
          ::CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      EXPECT_TRUE(file) << relative;
      DWORD written = 0;
      // An empty string skips WriteFile, so empty.dat stays at zero bytes.
      if (!bytes.empty()) ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      const FILETIME created = TimeOf(2011), written_at = TimeOf(2019), accessed = TimeOf(2020);
      ::SetFileTime(file.Get(), &created, &accessed, &written_at);
    }
    // Zero leaves the attributes as created; they are set only after the handle is closed.
    if (attributes) ::SetFileAttributesW(Long(path).c_str(), attributes);
    return path;
  }

  // Copies source_ into target_ as a backup of the documents kind and returns that run's tally;
  // with failIfExists true, files already in the target are kept and counted as skipped.
  CopyTally CopyTree(bool failIfExists, const DataCopyControl& control = {}) {
    CopyTally tally;
    CopyDataTree(source_, target_, DataOperation::kBackup, L"我的文档", failIfExists, control, tally);
    return tally;
  }

  std::wstring root_, source_, target_;
};

TEST_F(DataCopyTest, ReproducesANestedTreeWithNamesTimesAndAttributes) {
  Write(L"a.txt", "alpha");
  Write(L"工作\\2024\\年度总结.docx", "总结");
  Write(L"工作\\只读.txt", "read only", FILE_ATTRIBUTE_READONLY);
  Write(L"hidden.ini", "h", FILE_ATTRIBUTE_HIDDEN);
  Write(L"empty.dat", "");

  const CopyTally tally = CopyTree(false);
  // Five files are counted: a.txt, the .docx, the read-only file, the hidden file and the empty
  // one; folders are not counted.
  EXPECT_EQ(tally.Copied(), 5u);
  EXPECT_EQ(tally.Skipped(), 0u);
  EXPECT_EQ(tally.Failed(), 0u);

  EXPECT_EQ(Read(JoinPath(target_, L"a.txt")), "alpha");
  EXPECT_EQ(Read(JoinPath(target_, L"工作\\2024\\年度总结.docx")), "总结");
  EXPECT_EQ(Read(JoinPath(target_, L"empty.dat")), "");
  EXPECT_TRUE(AttributesOf(JoinPath(target_, L"工作\\只读.txt")) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(AttributesOf(JoinPath(target_, L"hidden.ini")) & FILE_ATTRIBUTE_HIDDEN);

  // The copy carries the source's times (a file system that cannot set a creation time
  // gives both the same one).
  WIN32_FILE_ATTRIBUTE_DATA copy, original;
  ASSERT_TRUE(::GetFileAttributesExW(Long(JoinPath(target_, L"工作\\2024\\年度总结.docx")).c_str(),
                                     GetFileExInfoStandard, &copy));
  ASSERT_TRUE(::GetFileAttributesExW(Long(JoinPath(source_, L"工作\\2024\\年度总结.docx")).c_str(),
                                     GetFileExInfoStandard, &original));
  const FILETIME written = TimeOf(2019);
  EXPECT_EQ(::CompareFileTime(&copy.ftLastWriteTime, &written), 0);
  EXPECT_EQ(::CompareFileTime(&copy.ftCreationTime, &original.ftCreationTime), 0);
}

TEST_F(DataCopyTest, SecondRunWithoutOverwritingCopiesOnlyNewFiles) {
  Write(L"a.txt", "first");
  Write(L"sub\\b.txt", "b");
  // The first run fills an empty target, so both files are copied.
  ASSERT_EQ(CopyTree(true).Copied(), 2u);

  Write(L"a.txt", "changed since");
  Write(L"sub\\new.txt", "new");
  const CopyTally second = CopyTree(true);
  // Only sub\new.txt is new; a.txt, though changed, and sub\b.txt already exist in the target and
  // are skipped, so a.txt keeps "first".
  EXPECT_EQ(second.Copied(), 1u);
  EXPECT_EQ(second.Skipped(), 2u);
  EXPECT_EQ(second.Failed(), 0u);
  EXPECT_EQ(Read(JoinPath(target_, L"a.txt")), "first");
  EXPECT_EQ(Read(JoinPath(target_, L"sub\\new.txt")), "new");
}

TEST_F(DataCopyTest, OverwritingReplacesReadOnlyAndHiddenCopies) {
  Write(L"r.txt", "old", FILE_ATTRIBUTE_READONLY);
  Write(L"h.txt", "old", FILE_ATTRIBUTE_HIDDEN);
  ASSERT_EQ(CopyTree(false).Copied(), 2u);

  Write(L"r.txt", "new", FILE_ATTRIBUTE_READONLY);
  Write(L"h.txt", "new", FILE_ATTRIBUTE_HIDDEN);
  const CopyTally again = CopyTree(false);
  // With overwriting on, target copies that are read-only or hidden are still replaced, and the
  // read-only bit is carried over again.
  EXPECT_EQ(again.Copied(), 2u);
  EXPECT_EQ(again.Failed(), 0u);
  EXPECT_EQ(Read(JoinPath(target_, L"r.txt")), "new");
  EXPECT_EQ(Read(JoinPath(target_, L"h.txt")), "new");
  EXPECT_TRUE(AttributesOf(JoinPath(target_, L"r.txt")) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(DataCopyTest, ALockedFileIsCountedAsFailedAndNamedNeverCopied) {
  Write(L"ok.txt", "fine");
  const std::wstring locked = Write(L"账本\\locked.xlsx", "secret");
  // Share mode 0 makes every other open of the file fail with a sharing violation while holder
  // lives, which lasts through the copy.
  UniqueFile holder(
      ::CreateFileW(Long(locked).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);

  const CopyTally tally = CopyTree(false);
  EXPECT_EQ(tally.Copied(), 1u);
  EXPECT_EQ(tally.Failed(), 1u);
  ASSERT_EQ(tally.FirstFailures().size(), 1u);
  EXPECT_EQ(tally.FirstFailures()[0].path, locked);
  // The system's own words for the sharing violation, as the page's report shows them.
  EXPECT_EQ(tally.FirstFailures()[0].reason, brisane::fw::SystemErrorText(ERROR_SHARING_VIOLATION));
  // A file that fails leaves no partial copy in the target.
  EXPECT_FALSE(Exists(JoinPath(target_, L"账本\\locked.xlsx")));

  const std::wstring report = CopyReportText(DataOperation::kBackup, tally);
  EXPECT_NE(report.find(locked), std::wstring::npos);
}

TEST_F(DataCopyTest, PathsBeyond260CharactersAreCopied) {
  // Each step adds 17 characters, so the loop stops at 307 characters (after 18 steps) and the
  // file name brings the relative path to 314.
  std::wstring relative = L"深";
  while (relative.size() < 300) relative += L"\\很长的文件夹名称很长的文件夹名称";
  relative += L"\\文件.txt";
  Write(relative, "deep");
  Write(L"flat.txt", "flat");
  ASSERT_GT(JoinPath(target_, relative).size(), 300u);

  const CopyTally tally = CopyTree(false);
  // The first failure's reason is printed when the check fails, to show why the deep file was not
  // copied.
  EXPECT_EQ(tally.Failed(), 0u) << (tally.FirstFailures().empty() ? std::wstring() : tally.FirstFailures()[0].reason);
  EXPECT_EQ(tally.Copied(), 2u);
  EXPECT_EQ(Read(JoinPath(target_, relative)), "deep");
}

TEST_F(DataCopyTest, MissingSourceFolderCopiesNothing) {
  std::vector<std::wstring> texts;
  DataCopyControl control;
  control.status = [&](const std::wstring& text) { texts.push_back(text); };
  const CopyTally tally = CopyTree(false, control);
  EXPECT_EQ(tally.Total(), 0u);
  // With nothing listed, the target folder is never created.
  EXPECT_FALSE(Exists(target_));
  ASSERT_EQ(texts.size(), 1u);  // the listing text, and no count for zero files
  // No slash means the text carries no "copied/total" count.
  EXPECT_EQ(texts[0].find(L'/'), std::wstring::npos);
}

TEST_F(DataCopyTest, StatusEndsWithTheFullCountAndStopEndsTheRun) {
  for (int i = 0; i < 30; ++i) Write(L"f" + std::to_wstring(i), "x");
  std::vector<std::wstring> texts;
  DataCopyControl control;
  control.status = [&](const std::wstring& text) { texts.push_back(text); };
  EXPECT_EQ(CopyTree(false, control).Copied(), 30u);
  ASSERT_FALSE(texts.empty());
  // The last status text holds the final count as "30/30" and the kind's display name.
  EXPECT_NE(texts.back().find(L"30/30"), std::wstring::npos) << texts.back();
  EXPECT_NE(texts.back().find(L"我的文档"), std::wstring::npos);

  // A stop that is requested from the start ends the run before anything is counted; the new
  // target keeps the first run's files out of the picture.
  control.stopRequested = [] { return true; };
  target_ = JoinPath(root_, L"second");
  EXPECT_EQ(CopyTree(false, control).Total(), 0u);
}

// The user's folders live under the test folder for these.
std::wstring g_userRoot;
// Each kind maps to "<subfolder>-user" under g_userRoot, and favorites maps to an empty path, as a
// kind that has no folder.
std::wstring TestUserFolder(int kind) {
  if (kind == kDataFavorites) return {};  // Windows does not know this one
  return JoinPath(g_userRoot, DataKindOf(kind).subfolder + std::wstring(L"-user"));
}

TEST_F(DataCopyTest, KindsAreBackedUpIntoTheirSubfoldersAndRestored) {
  g_userRoot = JoinPath(root_, L"user");
  // TearDown removes this override again.
  SetUserFolderLookup(&TestUserFolder);
  const std::wstring documents = TestUserFolder(kDataDocuments);
  const std::wstring desktop = TestUserFolder(kDataDesktop);
  Write(L"信.txt", "letter", 0, documents);
  Write(L"folder\\note.txt", "note", 0, documents);
  Write(L"shortcut.lnk", "lnk", 0, desktop);

  const std::wstring backup = JoinPath(root_, L"backup");
  // Favorites has no folder here and adds nothing, so only the two documents files are copied.
  const CopyTally saved = BackupDataKinds(DataKindBit(kDataDocuments) | DataKindBit(kDataFavorites), backup, true, {});
  EXPECT_EQ(saved.Copied(), 2u);
  EXPECT_EQ(Read(JoinPath(backup, std::wstring(DataKindOf(kDataDocuments).subfolder) + L"\\folder\\note.txt")), "note");
  EXPECT_FALSE(Exists(JoinPath(backup, DataKindOf(kDataDesktop).subfolder)));  // not ticked

  // The documents are lost, then restored; an existing file is kept when overwriting is off.
  DeleteDirectoryTree(documents.c_str());
  // After the deletion only note.txt exists again, with text that differs from the backup.
  Write(L"folder\\note.txt", "edited after the backup", 0, documents);
  const CopyTally restored =
      RestoreDataKinds(DataKindBit(kDataDocuments) | DataKindBit(kDataDesktop), backup, false, {});
  // With overwriting off, 信.txt is restored and the existing note.txt is skipped; desktop has no
  // backup subfolder and adds nothing.
  EXPECT_EQ(restored.Copied(), 1u);
  EXPECT_EQ(restored.Skipped(), 1u);
  EXPECT_EQ(Read(JoinPath(documents, L"信.txt")), "letter");
  EXPECT_EQ(Read(JoinPath(documents, L"folder\\note.txt")), "edited after the backup");
  EXPECT_EQ(Read(JoinPath(desktop, L"shortcut.lnk")), "lnk");  // no desktop backup: left alone
}

}  // namespace
