// What the Windows profile functions answer for INI texts, one table for both sides: the
// native test runs it against our reader (util::IniDocument), the Wine test against
// GetPrivateProfileStringW and GetPrivateProfileSectionNamesW on the same text written to a
// file, and against CIni reading that file as UTF-8. A row the system answers otherwise fails
// there, so the table is the system's behaviour, not our idea of it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brisane::test {

struct IniLookup {
  std::wstring section;
  std::wstring key;
  std::optional<std::wstring> value;  // none: not found (the caller's default comes back)
};

struct IniReadingCase {
  const char* what;
  std::wstring text;
  std::vector<std::wstring> sectionNames;  // as listed, in file order
  std::vector<IniLookup> lookups;
};

// Values are read through a buffer of this many characters, terminator included (CIni's).
inline constexpr std::size_t kIniValueBuffer = 1024;

inline std::vector<IniReadingCase> IniReadingCases() {
  const std::wstring longValue(1100, L'x');
  std::wstring manySections;
  std::vector<std::wstring> manyNames;
  for (int i = 0; i < 5000; ++i) {
    manyNames.push_back(L"OS_image_" + std::to_wstring(i));  // about 69,000 characters of names
    manySections += L"[" + manyNames.back() + L"]\r\ntitle=t" + std::to_wstring(i) + L"\r\n";
  }
  return {
      {"names compare without regard to case; names and values are trimmed",
       L"[Main]\r\n  Title = 中文 \r\n\tSize\t=\t12\t\r\nKey=a=b\r\nempty=\r\n",
       {L"Main"},
       {{L"main", L"TITLE", L"中文"},
        {L"MAIN", L"size", L"12"},
        {L"Main", L"key", L"a=b"},
        {L"Main", L"empty", L""},
        {L"Main", L"missing", std::nullopt},
        {L"Other", L"Title", std::nullopt}}},
      {"one pair of enclosing quotes is removed",
       L"[Q]\r\nquoted=\"  padded  "
       L"\"\r\nsingle='x'\r\nhalf=\"open\r\nmixed=\"x'\r\ninner=a\"b\"\r\ntwo=\"\"\r\none=\"\r\n",
       {L"Q"},
       {{L"Q", L"quoted", L"  padded  "},
        {L"Q", L"single", L"x"},
        {L"Q", L"half", L"\"open"},
        {L"Q", L"mixed", L"\"x'"},
        {L"Q", L"inner", L"a\"b\""},
        {L"Q", L"two", L""},
        {L"Q", L"one", L"\""}}},
      {"comment lines are no keys",
       L"[C]\r\n; hidden=1\r\n;also=2\r\nshown=3\r\n",
       {L"C"},
       {{L"C", L"hidden", std::nullopt}, {L"C", L"also", std::nullopt}, {L"C", L"shown", L"3"}}},
      {"the first section and the first key of a name win",
       L"[Main]\r\nTitle=first\r\nTITLE=second\r\n[main]\r\nTitle=later\r\nextra=late\r\n",
       {L"Main", L"main"},
       {{L"Main", L"title", L"first"}, {L"MAIN", L"extra", std::nullopt}}},
      {"a header without its bracket starts no section",
       L"[A]\r\nk=1\r\n[B\r\nk2=2\r\n[C=3\r\n",
       {L"A"},
       {{L"A", L"k2", L"2"}, {L"B", L"k2", std::nullopt}, {L"[B", L"k2", std::nullopt}, {L"A", L"[C", L"3"}}},
      {"a line without '=' is no value",
       L"[A]\r\nflag\r\nk=v\r\n",
       {L"A"},
       {{L"A", L"flag", std::nullopt}, {L"A", L"k", L"v"}}},
      {"a long value is cut to the buffer",
       L"[A]\r\nlong=" + longValue + L"\r\nquoted=\"" + longValue + L"\"\r\nafter=1\r\n",
       {L"A"},
       {{L"A", L"long", longValue.substr(0, kIniValueBuffer - 1)}, {L"A", L"after", L"1"}}},
      {"lines before the first section belong to none",
       L"orphan=1\r\n[A]\r\nk=v\r\n",
       {L"A"},
       {{L"A", L"orphan", std::nullopt}, {L"A", L"k", L"v"}}},
      {"a carriage return alone ends a line", L"[A]\rk=1\rj=2\r\n", {L"A"}, {{L"A", L"k", L"1"}, {L"A", L"j", L"2"}}},
      {"text after the closing bracket",
       L"[S] ; note\r\nk=1\r\n[a]b]\r\nk=2\r\n[ spaced ]\r\nk=3\r\n",
       {L"S", L"a]b", L"spaced"},
       {{L"S", L"k", L"1"}, {L"a]b", L"k", L"2"}, {L"spaced", L"k", L"3"}, {L" spaced ", L"k", L"3"}}},
      {"empty section names are not listed", L"[]\r\nk=v\r\n[A]\r\n", {L"A"}, {}},
      {"letters beyond ASCII keep their case",
       L"[Ä]\r\nk=1\r\nÉ=2\r\n",
       {L"Ä"},
       {{L"Ä", L"K", L"1"}, {L"ä", L"k", std::nullopt}, {L"Ä", L"É", L"2"}, {L"Ä", L"é", std::nullopt}}},
      {"full-width blanks are kept",
       L"[A]\r\nk=\u3000中文\u3000\r\n\u3000j\u3000=1\r\n",
       {L"A"},
       {{L"A", L"k", L"\u3000中文\u3000"}, {L"A", L"j", std::nullopt}, {L"A", L"\u3000j\u3000", L"1"}}},
      {"every section of a large catalogue is listed",
       manySections,
       manyNames,
       {{L"OS_image_0", L"title", L"t0"}, {L"os_IMAGE_4999", L"TITLE", L"t4999"}}},
  };
}

}  // namespace brisane::test
