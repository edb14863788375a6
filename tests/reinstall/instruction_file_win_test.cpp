// The instruction file as the installer environment finds it: plain section and keys,
// values that decrypt with the INI password to the table's entries, hidden.
#include "reinstall/instruction_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruction_cases.h"
#include "support/test_paths.h"
#include "util/ini_file.h"

namespace brisane::reinstall {
namespace {

using brisane::test::MakeScratchFolder;
using brisane::test::RemoveTree;

const wchar_t kPassword[] = L"Brisane#Ini!2024";

// Every key of the section with its decrypted value, "key=value;" in file order.
std::wstring Decrypted(const std::wstring& path) {
  wchar_t keys[4096] = {};
  ::GetPrivateProfileStringW(InstructionSection(), nullptr, L"", keys, 4096, path.c_str());
  std::wstring listing;
  for (const wchar_t* key = keys; *key; key += wcslen(key) + 1) {
    wchar_t stored[1024] = {};
    ::GetPrivateProfileStringW(InstructionSection(), key, L"", stored, 1024, path.c_str());
    listing += std::wstring(key) + L"=" + DecryptText(stored, kPassword) + L";";
  }
  return listing;
}

TEST(InstructionFile, DecryptsToTheEntriesOfEachTabAndOption) {
  const std::wstring folder = MakeScratchFolder(L"instructions");
  std::vector<std::wstring> written;
  std::wstring optionCOff;  // a file whose entries include OptionCOff
  for (const test::InstructionCase& c : test::kInstructionCases) {
    const std::wstring path = folder + L"\\task" + std::to_wstring(written.size() + 1) + L".ini";
    written.push_back(path);
    EXPECT_TRUE(WriteReinstallInstructions(path, test::InputsOf(c), kPassword)) << c.name;
    EXPECT_EQ(Decrypted(path), c.expected) << c.name;
    EXPECT_TRUE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) << c.name;
    if (std::wstring(c.expected).find(L"OptionCOff=Yes;") != std::wstring::npos) optionCOff = path;
  }
  ASSERT_FALSE(optionCOff.empty());

  // A second preparation over the hidden file replaces it whole: nothing of the first stays.
  const std::wstring& path = optionCOff;
  InstructionInputs again;
  again.osSelectOption = 1;
  again.flags = {1, 1, 1, 1, 1, 1};
  again.imageFileName = L"win11.gho";
  EXPECT_TRUE(WriteReinstallInstructions(path, again, kPassword));
  EXPECT_EQ(Decrypted(path),
            L"Task=Reinstall;OptionA=Yes;OptionB=Yes;ImageKind=Standard;AutoInstall=Yes;"
            L"ImageFile=win11.gho;Source=BrisaneOneKey;ImageOption=1;");
  EXPECT_TRUE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(::GetFileAttributesW((path + L".new").c_str()), INVALID_FILE_ATTRIBUTES) << "no leftover";

  // Values are protected: the plain words are not in the file.
  char raw[4096] = {};
  DWORD got = 0;
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ::ReadFile(file, raw, sizeof raw - 1, &got, nullptr);
  ::CloseHandle(file);
  const std::string bytes(raw, got);
  EXPECT_NE(bytes.find("[BrisaneTask]"), std::string::npos);
  EXPECT_EQ(bytes.find("Reinstall"), std::string::npos);
  EXPECT_EQ(bytes.find("win1"), std::string::npos);

  EXPECT_TRUE(WriteReinstallMarker(folder));
  EXPECT_NE(::GetFileAttributesW((folder + ReinstallMarkerPath()).c_str()), INVALID_FILE_ATTRIBUTES);
  for (const std::wstring& file : written) ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveTree(folder);
}

// A file the preparation may not replace: the write fails, names the file, and leaves what
// was there; the marker likewise when its place is taken.
TEST(InstructionFile, UnwritablePlaceFailsAndNamesTheFile) {
  const std::wstring folder = MakeScratchFolder(L"unwritable");
  InstructionInputs inputs;
  inputs.imageFileName = L"win10.iso";

  const std::wstring readOnly = folder + L"\\task.ini";
  ASSERT_TRUE(WriteReinstallInstructions(readOnly, inputs, kPassword));
  const std::wstring before = Decrypted(readOnly);
  ::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  const std::wstring inFolder = folder + L"\\taken.ini";
  ASSERT_TRUE(::CreateDirectoryW(inFolder.c_str(), nullptr));
  for (const std::wstring& path : {readOnly, inFolder}) {
    std::wstring failure;
    InstructionInputs other = inputs;
    other.imageFileName = L"win11.gho";
    EXPECT_FALSE(WriteReinstallInstructions(path, other, kPassword, &failure));
    EXPECT_NE(failure.find(path), std::wstring::npos) << "names the file";
    EXPECT_EQ(::GetFileAttributesW((path + L".new").c_str()), INVALID_FILE_ATTRIBUTES) << "no leftover";
  }
  EXPECT_EQ(Decrypted(readOnly), before) << "the read-only file as it was";
  EXPECT_TRUE(::GetFileAttributesW(inFolder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);

  const std::wstring drive = folder;
  ASSERT_TRUE(::CreateDirectoryW((drive + ReinstallMarkerPath()).c_str(), nullptr));
  std::wstring failure;
  EXPECT_FALSE(WriteReinstallMarker(drive, &failure));
  EXPECT_NE(failure.find(drive + ReinstallMarkerPath()), std::wstring::npos);

  ::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveTree(folder);
}

}  // namespace
}  // namespace brisane::reinstall
