/*
 * Checks that IniDocument::Parse reads the shared cases from IniReadingCases the same way the
 * profile functions do, comparing section names and each lookup, and that malformed input parses
 * without failing.
 */
#include "util/ini_document.h"

#include <gtest/gtest.h>

#include "ini_reading_cases.h"

using brisane::test::IniReadingCases;
using brisane::util::IniDocument;

TEST(IniDocument, ReadsLikeTheProfileFunctions) {
  for (const auto& c : IniReadingCases()) {
    // Labels every failure inside this iteration with the case's description, since one loop
    // covers all cases.
    SCOPED_TRACE(c.what);
    const IniDocument doc = IniDocument::Parse(c.text);
    EXPECT_EQ(doc.SectionNames(), c.sectionNames);
    for (const auto& lookup : c.lookups)
      EXPECT_EQ(doc.Get(lookup.section, lookup.key), lookup.value)
          << "[" << std::string(lookup.section.begin(), lookup.section.end()) << "] "
          << std::string(lookup.key.begin(), lookup.key.end());
  }
}

TEST(IniDocument, OddInputDoesNotFail) {
  EXPECT_TRUE(IniDocument::Parse(L"").SectionNames().empty());
  EXPECT_TRUE(IniDocument::Parse(L"[").SectionNames().empty());
  EXPECT_EQ(IniDocument::Parse(L"\uFEFF[A]\nk=v").Get(L"A", L"k"), L"v");  // a byte-order mark is no text
  // The explicit length of 13 keeps the embedded null in the string; the key on the line after it
  // must still be found.
  EXPECT_EQ(IniDocument::Parse(std::wstring(L"[a]\nk=v\0w\nj=1", 13)).Get(L"a", L"j"), L"1");
}
