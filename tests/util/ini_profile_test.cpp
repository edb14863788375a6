// The INI reading table against the system: the profile functions reading the text from a
// UTF-16 file, and CIni reading it from a UTF-8 file (through our reader).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini_reading_cases.h"
#include "support/test_paths.h"
#include "util/code_page.h"
#include "util/ini_file.h"

using brisane::test::IniReadingCases;
using brisane::test::kIniValueBuffer;

namespace {

const wchar_t kMissing[] = L"<missing>";

std::string Utf16WithMark(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return bytes;
}

std::vector<std::wstring> ListedNames(const std::wstring& file, std::size_t textLength) {
  std::vector<wchar_t> buffer(textLength + 2);
  const DWORD n = ::GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
  std::vector<std::wstring> names;
  for (const wchar_t* name = buffer.data(); name < buffer.data() + n && *name; name += std::wcslen(name) + 1)
    names.emplace_back(name);
  return names;
}

class IniReadingTable : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = brisane::test::MakeScratchFolder(L"ini-table"); }
  void TearDown() override { brisane::test::RemoveTree(folder_); }
  std::wstring folder_;
};

TEST_F(IniReadingTable, IsWhatTheProfileFunctionsAnswer) {
  int n = 0;
  for (const auto& c : IniReadingCases()) {
    SCOPED_TRACE(c.what);
    const std::wstring file = folder_ + L"\\profile" + std::to_wstring(n++) + L".ini";
    ASSERT_TRUE(brisane::test::WriteFileBytes(file, Utf16WithMark(c.text)));
    EXPECT_EQ(ListedNames(file, c.text.size()), c.sectionNames);
    std::vector<std::wstring> names;  // CIni reads the list through the profile functions too
    CIni(file).GetSectionNames(names);
    EXPECT_EQ(names, c.sectionNames);
    for (const auto& lookup : c.lookups) {
      std::vector<wchar_t> buffer(kIniValueBuffer);
      const DWORD got = ::GetPrivateProfileStringW(lookup.section.c_str(), lookup.key.c_str(), kMissing, buffer.data(),
                                                   static_cast<DWORD>(buffer.size()), file.c_str());
      EXPECT_EQ(std::wstring(buffer.data(), got), lookup.value.value_or(kMissing))
          << "[" << brisane::util::ToNarrow(lookup.section, CP_UTF8) << "] "
          << brisane::util::ToNarrow(lookup.key, CP_UTF8);
    }
  }
}

TEST_F(IniReadingTable, IsWhatCIniReadsFromUtf8Files) {
  int n = 0;
  for (const auto& c : IniReadingCases()) {
    SCOPED_TRACE(c.what);
    const std::wstring file = folder_ + L"\\utf8-" + std::to_wstring(n++) + L".ini";
    ASSERT_TRUE(brisane::test::WriteFileBytes(file, brisane::util::ToNarrow(c.text, CP_UTF8)));
    CIni ini(file);
    ini.SetUtf8(true);
    std::vector<std::wstring> names;
    ini.GetSectionNames(names);
    EXPECT_EQ(names, c.sectionNames);
    for (const auto& lookup : c.lookups) {
      ini.SetSection(lookup.section);
      EXPECT_EQ(ini.GetString(lookup.key, kMissing), lookup.value.value_or(kMissing))
          << "[" << brisane::util::ToNarrow(lookup.section, CP_UTF8) << "] "
          << brisane::util::ToNarrow(lookup.key, CP_UTF8);
    }
  }
}

}  // namespace
