#include "util/ini_text.h"

#include <gtest/gtest.h>

using brisane::util::IniText;

TEST(IniText, ReadsSectionsAndKeysLikeTheProfileFunctions) {
  const IniText ini = IniText::Parse(
      "\xEF\xBB\xBF"
      "orphan=1\r\n"
      "[Main]\r\n"
      "  Title = \xE4\xB8\xAD\xE6\x96\x87 \r\n"
      "quoted=\"  padded  \"\n"
      "single='x'\n"
      "half=\"open\n"
      "; comment=no\n"
      "empty=\n"
      "flag\n"
      "[ second ]\n"
      "key=a=b\n"
      "[main]\n"
      "Title=later\n"
      "extra=late\n");
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Main", "second"}));
  EXPECT_EQ(ini.Value("main", "TITLE"), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(ini.Value("Main", "quoted"), "  padded  ");
  EXPECT_EQ(ini.Value("Main", "single"), "x");
  EXPECT_EQ(ini.Value("Main", "half"), "\"open");
  EXPECT_EQ(ini.Value("Main", "; comment"), std::nullopt);
  EXPECT_EQ(ini.Value("Main", "empty"), "");
  EXPECT_EQ(ini.Value("Main", "flag"), "");
  EXPECT_EQ(ini.Value("second", "key"), "a=b");
  EXPECT_EQ(ini.Value("Main", "extra"), std::nullopt);  // only the first section of a name is read
  EXPECT_EQ(ini.Value("Main", "orphan"), std::nullopt);
  EXPECT_EQ(ini.Value("none", "Title"), std::nullopt);
}

TEST(IniText, OddInputDoesNotFail) {
  EXPECT_TRUE(IniText::Parse("").SectionNames().empty());
  EXPECT_EQ(IniText::Parse("[unclosed\nk=v").Value("unclosed", "k"), "v");
  EXPECT_EQ(IniText::Parse("[]\n=v").Value("", ""), "v");
  EXPECT_EQ(IniText::Parse(std::string("[a]\nk=v\0w", 9)).Value("a", "k"), std::string("v\0w", 3));
}

TEST(IniText, ManySectionsListedOnceInFileOrder) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "[Sec" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  for (int i = 0; i < 40000; i += 1000) text += "[sEC" + std::to_string(i) + "]\nk=late\n";  // repeats
  const IniText ini = IniText::Parse(text);
  const auto names = ini.SectionNames();
  ASSERT_EQ(names.size(), 40000u);
  EXPECT_EQ(names.front(), "Sec0");
  EXPECT_EQ(names[39999], "Sec39999");
  EXPECT_EQ(ini.Value("SEC39000", "k"), "39000");
}
