// Counting, reporting and path rules of the personal-data copy.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "backup/data_copy_rules.h"

namespace {

// One case: the source root, the target root, a file, and the target path expected for it, which
// is empty when the file does not lie below the source root.
struct TargetCase {
  const wchar_t* source;
  const wchar_t* target;
  const wchar_t* file;
  const wchar_t* expected;
};

TEST(TargetPathFor, KeepsTheNestingBelowTheTargetRoot) {
  const TargetCase cases[] = {
      {L"C:\\Users\\u\\Documents", L"D:\\Backup\\Documents", L"C:\\Users\\u\\Documents\\a.txt",
       L"D:\\Backup\\Documents\\a.txt"},
      {L"C:\\Users\\u\\Documents", L"D:\\Backup\\Documents", L"C:\\Users\\u\\Documents\\x\\y\\z.doc",
       L"D:\\Backup\\Documents\\x\\y\\z.doc"},
      // Trailing separators on either root do not double or drop one.
      {L"C:\\Docs\\", L"D:\\B\\", L"C:\\Docs\\a", L"D:\\B\\a"},
      {L"\\\\?\\C:\\Docs", L"\\\\?\\D:\\B", L"\\\\?\\C:\\Docs\\报告\\年度总结.docx",
       L"\\\\?\\D:\\B\\报告\\年度总结.docx"},
      // The source root's text appearing again further down is left alone.
      {L"C:\\Docs", L"D:\\B", L"C:\\Docs\\C:\\Docs\\f", L"D:\\B\\C:\\Docs\\f"},
      // Not below the source root: a sibling with a longer name, another folder, the root itself.
      {L"C:\\Docs", L"D:\\B", L"C:\\Docs2\\f", L""},
      {L"C:\\Docs", L"D:\\B", L"C:\\Other\\f", L""},
      {L"C:\\Docs", L"D:\\B", L"C:\\Docs", L""},
      {L"", L"D:\\B", L"C:\\Docs\\f", L""},
  };
  // The file is printed on failure, so a failing row can be found among the cases.
  for (const TargetCase& c : cases) {
    EXPECT_EQ(TargetPathFor(c.source, c.target, c.file), c.expected) << c.file;
  }
}

// Only full drive and UNC paths get the prefix. Separators are made backslashes and doubled or
// trailing ones dropped, except after a bare drive root. A UNC path becomes the UNC form, an
// already prefixed path stays as it is, and relative or empty text is returned unchanged.
TEST(ExtendedLengthPath, AddsThePrefixOnlyToFullPaths) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\Users\\u\\Documents", L"\\\\?\\C:\\Users\\u\\Documents"},
      {L"c:/Users//u/", L"\\\\?\\c:\\Users\\u"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"C:", L"C:"},  // drive-relative: left as it is
      {L"\\\\server\\share\\dir\\f.txt", L"\\\\?\\UNC\\server\\share\\dir\\f.txt"},
      {L"\\\\?\\D:\\already", L"\\\\?\\D:\\already"},
      {L"relative\\f", L"relative\\f"},
      {L"", L""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(ExtendedLengthPath(input), expected) << input;
  }
}

// DisplayPath undoes ExtendedLengthPath for drive, UNC and root paths, and leaves text without a
// prefix alone.
TEST(ExtendedLengthPath, DisplayPathGivesBackTheUsersForm) {
  for (const wchar_t* path : {L"C:\\Users\\u\\桌面\\a.txt", L"\\\\server\\share\\f", L"D:\\"}) {
    EXPECT_EQ(DisplayPath(ExtendedLengthPath(path)), path);
  }
  EXPECT_EQ(DisplayPath(L"plain"), L"plain");
}

// A path of over 400 characters, past the old 260-character limit, gets only the prefix; nothing
// in it is shortened.
TEST(ExtendedLengthPath, KeepsPathsBeyondTheOldLimit) {
  std::wstring path = L"C:\\Backup";
  while (path.size() < 400) path += L"\\很长的文件夹名称很长的文件夹名称";
  const std::wstring extended = ExtendedLengthPath(path);
  EXPECT_EQ(extended, L"\\\\?\\" + path);
}

// Each folder below the root comes in its prefixed form, outermost first. A trailing separator
// adds no empty entry, and a root alone or a relative path gives an empty chain.
TEST(FolderChain, ListsEveryFolderBelowTheRootOutermostFirst) {
  EXPECT_EQ(FolderChain(L"C:\\a\\b\\c"),
            (std::vector<std::wstring>{L"\\\\?\\C:\\a", L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\a\\b\\c"}));
  EXPECT_EQ(FolderChain(L"\\\\?\\D:\\备份\\桌面\\"),
            (std::vector<std::wstring>{L"\\\\?\\D:\\备份", L"\\\\?\\D:\\备份\\桌面"}));
  // For a UNC path the share itself counts as the root, so only folders below it are listed.
  EXPECT_EQ(FolderChain(L"\\\\srv\\share\\x"), (std::vector<std::wstring>{L"\\\\?\\UNC\\srv\\share\\x"}));
  EXPECT_TRUE(FolderChain(L"C:\\").empty());
  EXPECT_TRUE(FolderChain(L"\\\\srv\\share").empty());
  EXPECT_TRUE(FolderChain(L"relative\\x").empty());
}

// Case is ignored and a trailing separator is allowed, but the match must end at a whole folder
// name. Documents2 is not inside Documents, and an empty folder contains nothing.
TEST(IsSameOrInsideFolder, ComparesWholeFoldersInAnyCase) {
  EXPECT_TRUE(IsSameOrInsideFolder(L"C:\\Users\\u\\Documents\\Backup", L"c:\\users\\U\\documents"));
  EXPECT_TRUE(IsSameOrInsideFolder(L"C:\\Users\\u\\Documents", L"C:\\Users\\u\\Documents\\"));
  EXPECT_TRUE(IsSameOrInsideFolder(L"D:\\x", L"D:\\"));
  EXPECT_FALSE(IsSameOrInsideFolder(L"C:\\Users\\u\\Documents2", L"C:\\Users\\u\\Documents"));
  EXPECT_FALSE(IsSameOrInsideFolder(L"D:\\Backup", L"C:\\Users\\u\\Documents"));
  EXPECT_FALSE(IsSameOrInsideFolder(L"D:\\Backup", L""));
}

// Of eight failures, only five are named, f0 through f4 in the order added; the rest are only
// counted.
TEST(CopyTally, CountsEachOutcomeAndNamesOnlyTheFirstFailures) {
  CopyTally tally;
  tally.Add(CopyOutcome::kCopied);
  tally.Add(CopyOutcome::kSkipped);
  for (int i = 0; i < 8; ++i) tally.Add(CopyOutcome::kFailed, L"f" + std::to_wstring(i), L"denied");
  tally.Add(CopyOutcome::kCopied);
  EXPECT_EQ(tally.Copied(), 2u);
  EXPECT_EQ(tally.Skipped(), 1u);
  EXPECT_EQ(tally.Failed(), 8u);
  // 11 is 2 copied, 1 skipped and 8 failed.
  EXPECT_EQ(tally.Total(), 11u);
  ASSERT_EQ(tally.FirstFailures().size(), CopyTally::kNamedFailures);
  EXPECT_EQ(tally.FirstFailures().front().path, L"f0");
  EXPECT_EQ(tally.FirstFailures().back().path, L"f4");
}

// The counts add up, and failures are 1 plus 6, giving 7. The names keep the receiving tally's own
// failure first, then the merged ones in order, cut at the cap.
TEST(CopyTally, MergeAddsCountsAndKeepsTheEarlierFailuresFirst) {
  CopyTally documents, desktop;
  documents.Add(CopyOutcome::kFailed, L"doc-a", L"");
  documents.Add(CopyOutcome::kCopied);
  for (int i = 0; i < 6; ++i) desktop.Add(CopyOutcome::kFailed, L"desk" + std::to_wstring(i), L"");
  desktop.Add(CopyOutcome::kSkipped);
  documents.Merge(desktop);
  EXPECT_EQ(documents.Copied(), 1u);
  EXPECT_EQ(documents.Skipped(), 1u);
  EXPECT_EQ(documents.Failed(), 7u);
  ASSERT_EQ(documents.FirstFailures().size(), CopyTally::kNamedFailures);
  EXPECT_EQ(documents.FirstFailures()[0].path, L"doc-a");
  EXPECT_EQ(documents.FirstFailures()[1].path, L"desk0");
}

// A run without failures or skips mentions neither; a mixed run names every outcome, each failed
// path and its reason.
TEST(CopyReportText, TellsWhatHappenedToTheFiles) {
  CopyTally clean;
  for (int i = 0; i < 12; ++i) clean.Add(CopyOutcome::kCopied);
  const std::wstring ok = CopyReportText(DataOperation::kBackup, clean);
  EXPECT_NE(ok.find(L"12"), std::wstring::npos);
  EXPECT_EQ(ok.find(L"未能复制"), std::wstring::npos);
  EXPECT_EQ(ok.find(L"跳过"), std::wstring::npos);

  CopyTally mixed;
  mixed.Add(CopyOutcome::kCopied);
  mixed.Add(CopyOutcome::kSkipped);
  mixed.Add(CopyOutcome::kSkipped);
  mixed.Add(CopyOutcome::kFailed, L"C:\\Docs\\锁定.xlsx", L"另一个程序正在使用此文件，进程无法访问。");
  const std::wstring text = CopyReportText(DataOperation::kRestore, mixed);
  EXPECT_NE(text.find(L"还原"), std::wstring::npos);
  EXPECT_NE(text.find(L"已复制 1 个"), std::wstring::npos);
  EXPECT_NE(text.find(L"跳过 2 个"), std::wstring::npos);
  EXPECT_NE(text.find(L"1 个未能复制"), std::wstring::npos);
  EXPECT_NE(text.find(L"C:\\Docs\\锁定.xlsx"), std::wstring::npos);
  EXPECT_NE(text.find(L"另一个程序正在使用此文件"), std::wstring::npos);
  EXPECT_EQ(text.find(L"……"), std::wstring::npos);  // every failure is named

  CopyTally many;
  // Seven failures over a cap of five: bad4 is the last named, bad5 is not, and an ellipsis says
  // more failed.
  for (int i = 0; i < 7; ++i) many.Add(CopyOutcome::kFailed, L"bad" + std::to_wstring(i), L"");
  const std::wstring long_text = CopyReportText(DataOperation::kBackup, many);
  EXPECT_NE(long_text.find(L"bad4"), std::wstring::npos);
  EXPECT_EQ(long_text.find(L"bad5"), std::wstring::npos);
  EXPECT_NE(long_text.find(L"……"), std::wstring::npos);  // and says that more failed than it names
}

// The progress text holds the kind's label and the count written as done/total.
TEST(CopyProgressText, ShowsTheKindAndTheCount) {
  const std::wstring text = CopyProgressText(DataOperation::kBackup, DataKindOf(kDataDesktop).label, 7, 100000);
  EXPECT_NE(text.find(L"桌面"), std::wstring::npos);
  EXPECT_NE(text.find(L"7/100000"), std::wstring::npos);
}

// The interval is 100 ms. Here 100000 files at ten per millisecond take 10000 ms, about 100
// intervals, plus the first and the last file, hence bounds of 99 to 102.
TEST(ProgressPacer, ShowsFirstAndLastAndAtMostOncePerInterval) {
  ProgressPacer pacer(100);
  constexpr std::uint64_t n = 100000;
  std::uint64_t shown = 0;
  bool first = false, last = false;
  for (std::uint64_t i = 1; i <= n; ++i) {
    const std::uint64_t now = i / 10;  // ten files a millisecond
    if (pacer.ShouldShow(i, n, now)) {
      ++shown;
      if (i == 1) first = true;
      if (i == n) last = true;
    }
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(last);
  EXPECT_LE(shown, 102u);  // 10 s of copying: about one text per 100 ms
  EXPECT_GE(shown, 99u);
}

// Each of the three kinds has its own subfolder, label and id, so none two can overwrite or be
// mistaken for each other.
TEST(DataKindOf, EachKindHasItsOwnFolderAndLabel) {
  std::set<std::wstring> subfolders, labels;
  std::set<int> ids;
  for (int kind = 0; kind < kDataKindCount; ++kind) {
    subfolders.insert(DataKindOf(kind).subfolder);
    labels.insert(DataKindOf(kind).label);
    ids.insert(DataKindOf(kind).csidl);
  }
  EXPECT_EQ(subfolders.size(), 3u);
  EXPECT_EQ(labels.size(), 3u);
  // The ids are compared as a set, so the order of the kinds does not matter.
  EXPECT_EQ(ids, (std::set<int>{5, 16, 6}));
}

}  // namespace
