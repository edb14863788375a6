// Names, extensions, the system-drive refusal and the instruction entries of the image page.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "backup/image_rules.h"

namespace {

TEST(ImageExtension, TwoFourCharacterExtensions) {
  const std::wstring first = ImageExtension(kImageFormatFirst), second = ImageExtension(kImageFormatSecond);
  EXPECT_EQ(first.size(), 4u);
  EXPECT_EQ(second.size(), 4u);
  EXPECT_EQ(first[0], L'.');
  EXPECT_NE(first, second);
}

// Worked example from the expectations: folder "d:\Brisane\SystemImage", name "Brisane", system
// "Win10" and true give "D:\BRISANE\SYSTEMIMAGE\BRISANE_WIN10_X64" plus the first extension. The
// whole path is upper-cased, and the name and system are joined by underscores.
TEST(DefaultImageTarget, IsUpperCasedAndCarriesTheBitnessAndExtension) {
  const std::wstring target =
      DefaultImageTarget(L"d:\\Brisane\\SystemImage", L"Brisane", L"Win10", true, kImageFormatFirst);
  EXPECT_EQ(target, L"D:\\BRISANE\\SYSTEMIMAGE\\BRISANE_WIN10_X64" + ImageExtension(kImageFormatFirst));
  // The folder here ends in a backslash, yet the result has a single separator before the file
  // name; false selects the X86 suffix.
  const std::wstring x86 = DefaultImageTarget(L"E:\\img\\", L"b", L"win7", false, kImageFormatSecond);
  EXPECT_EQ(x86, L"E:\\IMG\\B_WIN7_X86" + ImageExtension(kImageFormatSecond));
}

// Switching to the second format and back must give the exact starting text, so the switch swaps
// only the extension and leaves the stem as it was.
TEST(SwitchImageFormat, TwoSwitchesReturnToTheFirstExtension) {
  const std::wstring start = L"D:\\IMG\\SYS" + ImageExtension(kImageFormatFirst);
  const std::wstring switched = SwitchImageFormat(start, kImageFormatFirst, kImageFormatSecond);
  EXPECT_EQ(switched, L"D:\\IMG\\SYS" + ImageExtension(kImageFormatSecond));
  EXPECT_EQ(SwitchImageFormat(switched, kImageFormatSecond, kImageFormatFirst), start);
}

// When the name ends in some other extension (.BAK), nothing is replaced and the new extension is
// appended after it.
TEST(SwitchImageFormat, AnotherExtensionGetsTheNewOneAppended) {
  EXPECT_EQ(SwitchImageFormat(L"D:\\IMG\\SYS.BAK", kImageFormatFirst, kImageFormatSecond),
            L"D:\\IMG\\SYS.BAK" + ImageExtension(kImageFormatSecond));
  // Any letter case of the old extension counts as that extension.
  std::wstring lower = ImageExtension(kImageFormatFirst);
  // Lower-cases the old extension in place to show that the match ignores case. The result carries
  // the new extension as ImageExtension spells it, while the stem keeps its own case.
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  EXPECT_EQ(SwitchImageFormat(L"D:\\sys" + lower, kImageFormatFirst, kImageFormatSecond),
            L"D:\\sys" + ImageExtension(kImageFormatSecond));
}

// An existing ".txt" does not count as the image extension, so it is kept and the image extension
// is appended. A name that already ends in the extension comes back unchanged.
TEST(WithImageExtension, AppendsOnlyWhenMissing) {
  const std::wstring ext = ImageExtension(kImageFormatFirst);
  EXPECT_EQ(WithImageExtension(L"D:\\my backup", kImageFormatFirst), L"D:\\my backup" + ext);
  EXPECT_EQ(WithImageExtension(L"D:\\a" + ext, kImageFormatFirst), L"D:\\a" + ext);
  EXPECT_EQ(WithImageExtension(L"D:\\a.txt", kImageFormatFirst), L"D:\\a.txt" + ext);
}

// Rows pair a path with a system drive. Letter case on either side does not matter, and a "\\?\"
// prefix is looked through. An empty path, an empty drive or a UNC share is never on the system
// drive.
TEST(IsOnSystemDrive, AnyLetterCase) {
  const struct {
    const wchar_t* path;
    const wchar_t* drive;
    bool expected;
  } cases[] = {
      {L"C:\\a.gho", L"C:", true},  {L"c:\\a.gho", L"C:", true},          {L"C:\\a.gho", L"c:", true},
      {L"D:\\a.gho", L"C:", false}, {L"\\\\?\\c:\\x", L"C:", true},       {L"", L"C:", false},
      {L"C:\\a.gho", L"", false},   {L"\\\\server\\share", L"C:", false},
  };
  // Both wide strings are streamed into the failure message, so a failing row names itself.
  for (const auto& c : cases) EXPECT_EQ(IsOnSystemDrive(c.path, c.drive), c.expected) << c.path << L" " << c.drive;
}

TEST(PathWithoutDrive, DropsTheDriveOnly) {
  // Only the "D:" is cut; a path without a drive letter is returned as it is.
  EXPECT_EQ(PathWithoutDrive(L"D:\\SystemImage\\A.GHO"), L"\\SystemImage\\A.GHO");
  EXPECT_EQ(PathWithoutDrive(L"\\a"), L"\\a");
}

TEST(CompanionPathFor, ReplacesTheExtension) {
  const std::wstring companion = CompanionPathFor(L"D:\\IMG\\SYS.GHO");
  EXPECT_EQ(companion.rfind(L"D:\\IMG\\SYS", 0), 0u);
  EXPECT_EQ(companion.find(L".GHO"), std::wstring::npos);
  EXPECT_NE(companion, L"D:\\IMG\\SYS.GHO");
}

TEST(ImageInstructionEntries, RestoreAndBackupWriteTheirOwnEntries) {
  const auto restore = ImageInstructionEntries(ImageOperation::kRestore, true, L"\\IMG\\A.GHO");
  const auto backup = ImageInstructionEntries(ImageOperation::kBackup, false, L"\\IMG\\B.GHO");
  // The restore list has exactly one entry more than the backup list.
  EXPECT_EQ(restore.size(), backup.size() + 1);  // restore names its target as well
  auto value = [](const auto& entries, const std::wstring& key) {
    for (const auto& [k, v] : entries)
      if (k == key) return v;
    return std::wstring(L"<none>");
  };
  EXPECT_EQ(value(restore, L"ImageFile"), L"\\IMG\\A.GHO");
  EXPECT_EQ(value(backup, L"ImageFile"), L"\\IMG\\B.GHO");
  EXPECT_NE(value(restore, L"ImageTask"), value(backup, L"ImageTask"));
  EXPECT_NE(value(restore, L"ImageFinish"), value(backup, L"ImageFinish"));  // the option differs
}

// The question names what the restart will do: a restore names the drive it overwrites (the
// machine's own letter) and the image; a backup names the drive and the file it writes.
TEST(RestartQuestionText, NamesTheDriveAndTheImage) {
  // The system drive is given as "D:", so the text must use the letter it is passed and not assume
  // C.
  const std::wstring restore = RestartQuestionText(ImageOperation::kRestore, L"D:", L"E:\\IMG\\SYS.GHO");
  EXPECT_NE(restore.find(L"电脑将重启并把备份还原到 D 盘，D 盘现有内容会被覆盖"), std::wstring::npos) << restore;
  EXPECT_NE(restore.find(L"E:\\IMG\\SYS.GHO"), std::wstring::npos);
  // With D: as the system drive, no mention of C may appear.
  EXPECT_EQ(restore.find(L"C 盘"), std::wstring::npos);
  const std::wstring backup = RestartQuestionText(ImageOperation::kBackup, L"C:", L"E:\\IMG\\NEW.WIM");
  EXPECT_NE(backup.find(L"C 盘备份到"), std::wstring::npos) << backup;
  EXPECT_NE(backup.find(L"E:\\IMG\\NEW.WIM"), std::wstring::npos);
  // The backup text must not contain the word for overwriting.
  EXPECT_EQ(backup.find(L"覆盖"), std::wstring::npos) << "a backup overwrites nothing of the system";
}

}  // namespace
