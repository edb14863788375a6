// The catalogue builder's output, read back by the program's own parser.
#include "catalogue_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalogue/catalogue.h"
#include "util/md5.h"
#include "util/protected_text.h"

namespace brisane::catalogue {
namespace {

std::wstring FromUtf8(const std::string& s) {
  std::wstring out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    out += static_cast<wchar_t>(cp);
    i += 1 + extra;
  }
  return out;
}

class CatalogueBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("brisane-builder-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "win10.iso", std::ios::binary) << "image bytes";
    std::ofstream(dir_ / "brs10pe.wim", std::ios::binary) << "pe bytes";
    options_.folder = dir_.string();
    options_.baseUrl = "http://127.0.0.1:8080/files";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  ParsedCatalogue Read(const std::string& text, bool protectedForm) {
    const std::string password = options_.password;
    auto decrypt = [&](std::wstring_view stored) -> std::optional<std::wstring> {
      std::string narrow(stored.begin(), stored.end());
      std::string plain = util::UnprotectBytes(narrow, password);
      if (plain.empty()) return std::nullopt;
      return FromUtf8(plain);
    };
    const std::wstring wide = FromUtf8(text);
    std::wstring marker;
    if (protectedForm) {
      const std::string m = util::ProtectBytes("brisane-catalogue", password);
      marker.assign(m.begin(), m.end());
    }
    EXPECT_EQ(DetectCatalogueForm(wide, marker), protectedForm ? CatalogueForm::kProtected : CatalogueForm::kPlain);
    ParsedCatalogue out;
    pe_ = BuildPeList(L"brs", L"/work");
    ParseCatalogue(wide, protectedForm, decrypt, L"brs", pe_, out);
    return out;
  }

  std::filesystem::path dir_;
  CatalogueBuildOptions options_;
  std::vector<COnlinefileinfo> pe_;
};

const char kDescription[] =
    "# sample\n[image win10]\ntitle = Windows 10 专业版\ncats = zhuangji\ncheck = 2\nfile = win10.iso\n"
    "[pe 10pe]\nfile = brs10pe.wim\n[options]\nretry = 12\n";

TEST_F(CatalogueBuilderTest, PlainAndProtectedFormsReadBackTheSame) {
  for (const char* password : {"", "catalogue-pass"}) {
    options_.password = password;
    options_.encoding = "UTF-8";
    const CatalogueBuild built = BuildCatalogue(kDescription, options_);
    ASSERT_TRUE(built.ok) << built.error;
    EXPECT_EQ(built.sections, 3);
    const ParsedCatalogue cat = Read(built.text, *password != 0);
    ASSERT_EQ(cat.os.size(), 1u) << password;
    const COnlinefileinfo& w = cat.os[0];
    EXPECT_EQ(w.title, L"Windows 10 专业版");
    EXPECT_EQ(w.fileName, L"win10.iso");
    EXPECT_EQ(w.checkMode, 2);
    EXPECT_EQ(w.categoryMask, 0x90);
    const std::string md5 = util::Md5::HexDigest("image bytes");
    std::wstring upper;
    for (char c : md5) upper += static_cast<wchar_t>(std::toupper(c));
    EXPECT_EQ(w.expectedDigest, upper);
    EXPECT_EQ(cat.links[w.linkIndex].url, L"http://127.0.0.1:8080/files/win10.iso");
    EXPECT_EQ(cat.links[pe_[2].linkIndex].url, L"http://127.0.0.1:8080/files/brs10pe.wim");
    EXPECT_EQ(cat.options.maxRetry, 12);
  }
}

TEST_F(CatalogueBuilderTest, ProtectedTextsAreWrittenInTheReadersCodePage) {
  options_.password = "pw";
  options_.encoding = "GBK";
  const CatalogueBuild built = BuildCatalogue("[image a]\ntitle = 中\n", options_);
  ASSERT_TRUE(built.ok) << built.error;
  EXPECT_NE(built.text.find(util::ProtectBytes("\xD6\xD0", "pw")), std::string::npos);  // 中 in GBK
  options_.encoding = "ASCII";
  EXPECT_FALSE(BuildCatalogue("[image a]\ntitle = 中\n", options_).ok);
}

TEST_F(CatalogueBuilderTest, LinksAreListedInTheOrderTheyAreTried) {
  const CatalogueBuild built = BuildCatalogue(
      "[image win10]\ntitle = t\nfile = win10.iso\naddresses = {base}dead?status=404 | main | http://mirror/w.iso\n",
      options_);
  ASSERT_TRUE(built.ok) << built.error;
  EXPECT_EQ(built.text.find("addresses"), std::string::npos);  // not a catalogue key
  const ParsedCatalogue cat = Read(built.text, false);
  ASSERT_EQ(cat.os.size(), 1u);
  const COnlinefileinfo& w = cat.os[0];
  ASSERT_EQ(w.linkCount, 3);
  EXPECT_EQ(cat.links[w.linkIndex].url, L"http://127.0.0.1:8080/files/dead?status=404");
  EXPECT_EQ(cat.links[w.linkIndex + 1].url, L"http://127.0.0.1:8080/files/win10.iso");
  EXPECT_EQ(cat.links[w.linkIndex + 2].url, L"http://mirror/w.iso");
}

TEST_F(CatalogueBuilderTest, MistakesInTheDescriptionAreNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c :
       {Case{"[disk x]\n", "line 1: unknown entry kind"}, Case{"[image]\n", "line 1: [image] needs"},
        Case{"title = x\n", "line 1: expected key"}, Case{"[image a]\nfile = missing.iso\n", "cannot read"},
        Case{"[image a]\nfile = ../etc/passwd\n", "no folders"}, Case{"[extra z]\n", "'b' and 'c'"},
        Case{"[image a]\nfile = NUL\n", "device names"}, Case{"[image a]\nfile = COM1.iso\n", "device names"},
        Case{"[image a]\nfile = win10.iso.\n", "trailing dots"}}) {
    const CatalogueBuild built = BuildCatalogue(c.text, options_);
    EXPECT_FALSE(built.ok) << c.text;
    EXPECT_NE(built.error.find(c.error), std::string::npos) << built.error;
  }
}

// Without a check mode of its own, every item with a file gets the strict digest check, so
// the digests the builder writes are always compared after a download.
TEST_F(CatalogueBuilderTest, ItemsWithDigestsAreCheckedStrictlyUnlessTheDescriptionSaysOtherwise) {
  std::ofstream(dir_ / "extra.zip", std::ios::binary) << "extra bytes";
  const CatalogueBuild built = BuildCatalogue(
      "[image a]\ntitle = A\nfile = win10.iso\n[image b]\ntitle = B\ncheck = 1\nfile = win10.iso\n"
      "[image c]\ntitle = C\n[pe 10pe]\nfile = brs10pe.wim\n[extra c]\nfile = extra.zip\n",
      options_);
  ASSERT_TRUE(built.ok) << built.error;
  const ParsedCatalogue cat = Read(built.text, false);
  ASSERT_EQ(cat.os.size(), 3u);
  EXPECT_EQ(cat.os[0].checkMode, 2);
  EXPECT_EQ(cat.os[1].checkMode, 1);
  EXPECT_EQ(cat.os[2].checkMode, 0);  // no file, no digest: the program's own default
  EXPECT_EQ(pe_[2].checkMode, 2);
  EXPECT_EQ(cat.infoC.checkMode, 2);
}

}  // namespace
}  // namespace brisane::catalogue
