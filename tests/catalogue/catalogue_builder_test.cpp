// The catalogue builder's output, read back by the program's own parser.
#include "catalogue_builder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalogue/catalogue.h"
#include "catalogue/package_fetcher.h"
#include "util/md5.h"
#include "util/protected_text.h"

namespace brisane::catalogue {
namespace {

// Decodes UTF-8. The lead byte sets the count of continuation bytes (below 0x80: 0, below 0xE0: 1,
// below 0xF0: 2, otherwise 3), and 0x3F >> extra keeps its payload bits. For example, C3 A9 gives
// extra 1, cp 0x03, then (0x03 << 6) | 0x29 = 0xE9. The inner loop stops at the end of the string,
// so a cut-off sequence never reads past it.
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
    // The process id in the folder name keeps concurrent test runs apart.
    dir_ = std::filesystem::temp_directory_path() / ("brisane-builder-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // Files as large as the program takes a download to be (5 MiB): their start, then zeros.
    MakeFile("win10.iso", "image bytes");
    MakeFile("brs10pe.wim", "pe bytes");
    options_.folder = dir_.string();
    options_.baseUrl = "http://127.0.0.1:8080/files";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes the start bytes, then resize_file pads the file with zero bytes up to size, which by
  // default is the minimum size the fetcher accepts.
  void MakeFile(const std::string& name, const std::string& start, std::uintmax_t size = kFetchMinimumFileSize) {
    std::ofstream(dir_ / name, std::ios::binary) << start;
    std::filesystem::resize_file(dir_ / name, size);
  }
  // The MD5 of what MakeFile wrote, upper-case as the catalogue holds it.
  static std::wstring DigestOf(const std::string& start, std::uintmax_t size = kFetchMinimumFileSize) {
    // Builds the same bytes that MakeFile wrote (start, then zeros up to size), so the digest
    // matches the file's.
    std::string bytes = start;
    bytes.resize(size, '\0');
    std::wstring upper;
    for (char c : util::Md5::HexDigest(bytes)) upper += static_cast<wchar_t>(std::toupper(c));
    return upper;
  }

  // Reads the builder's output as the program would. The decrypt callback unprotects the stored
  // bytes with the same password and takes an empty result as failure. For the protected form, the
  // marker is "brisane-catalogue" protected with that password. The PE list is rebuilt into pe_ on
  // each call because ParseCatalogue fills the environment entries there.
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
    // The reader must detect the same form that was written before parsing.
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
    "# sample\n[image win10]\ntitle = Windows 10 专业版\nkind = x64\ncats = zhuangji\ncheck = 2\nfile = win10.iso\n"
    "[pe 10pe]\nfile = brs10pe.wim\n[options]\nretry = 12\n";

TEST_F(CatalogueBuilderTest, PlainAndProtectedFormsReadBackTheSame) {
  // An empty password selects the plain form, a non-empty one the protected form; both must read
  // back to the same item.
  for (const char* password : {"", "catalogue-pass"}) {
    options_.password = password;
    options_.encoding = "UTF-8";
    const CatalogueBuild built = BuildCatalogue(kDescription, options_);
    ASSERT_TRUE(built.ok) << built.error;
    // Three sections: the image, the environment and [options].
    EXPECT_EQ(built.sections, 3);
    const ParsedCatalogue cat = Read(built.text, *password != 0);
    ASSERT_EQ(cat.os.size(), 1u) << password;
    const COnlinefileinfo& w = cat.os[0];
    EXPECT_EQ(w.title, L"Windows 10 专业版");
    EXPECT_EQ(w.fileName, L"win10.iso");
    EXPECT_EQ(w.checkMode, 2);
    EXPECT_EQ(w.categoryMask, 0x90);
    EXPECT_EQ(w.expectedDigest, DigestOf("image bytes"));
    // The link is the base URL and the file name joined by "/".
    EXPECT_EQ(cat.links[w.linkIndex].url, L"http://127.0.0.1:8080/files/win10.iso");
    // pe_[2] is the environment entry that receives brs10pe.wim's link.
    EXPECT_EQ(cat.links[pe_[2].linkIndex].url, L"http://127.0.0.1:8080/files/brs10pe.wim");
    EXPECT_EQ(cat.options.maxRetry, 12);
  }
}

// The texts are converted to the chosen encoding before they are protected. ASCII cannot hold the
// title, so that build is refused.
TEST_F(CatalogueBuilderTest, ProtectedTextsAreWrittenInTheReadersCodePage) {
  options_.password = "pw";
  options_.encoding = "GBK";
  const char* description = "[image a]\ntitle = 中\nkind = x64\ncats = mini\nfile = win10.iso\n";
  const CatalogueBuild built = BuildCatalogue(description, options_);
  ASSERT_TRUE(built.ok) << built.error;
  EXPECT_NE(built.text.find(util::ProtectBytes("\xD6\xD0", "pw")), std::string::npos);  // 中 in GBK
  options_.password = "密";  // the key is made from the password in the same code page
  const CatalogueBuild withChinesePassword = BuildCatalogue(description, options_);
  ASSERT_TRUE(withChinesePassword.ok) << withChinesePassword.error;
  EXPECT_NE(withChinesePassword.text.find(util::ProtectBytes("\xD6\xD0", "\xC3\xDC")), std::string::npos);
  options_.encoding = "ASCII";
  EXPECT_FALSE(BuildCatalogue(description, options_).ok);
}

TEST_F(CatalogueBuilderTest, LinksAreListedInTheOrderTheyAreTried) {
  // In addresses, "{base}" is replaced by the base URL followed by "/", "main" stands for the base
  // URL plus the file name, and a full URL is taken as it is. The links keep the listed order.
  const CatalogueBuild built = BuildCatalogue(
      "[image win10]\ntitle = t\nkind = x64\ncats = mini\nfile = win10.iso\n"
      "addresses = {base}dead?status=404 | main | http://mirror/w.iso\n",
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
  // The expected error is matched as a substring. Line numbers count from 1, and file names with
  // folders, device names (even with an extension) or trailing dots are refused.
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
  MakeFile("extra.zip", "extra bytes");
  // Image a has no check key and gets 2, while image b's "check = 1" is kept. The environment and
  // the extra also get 2.
  const CatalogueBuild built = BuildCatalogue(
      "[image a]\ntitle = A\nkind = x64\ncats = mini\nfile = win10.iso\n"
      "[image b]\ntitle = B\nkind = x64\ncats = mini\ncheck = 1\nfile = win10.iso\n"
      "[pe 10pe]\nfile = brs10pe.wim\n[extra c]\nfile = extra.zip\n",
      options_);
  ASSERT_TRUE(built.ok) << built.error;
  const ParsedCatalogue cat = Read(built.text, false);
  ASSERT_EQ(cat.os.size(), 2u);
  EXPECT_EQ(cat.os[0].checkMode, 2);
  EXPECT_EQ(cat.os[1].checkMode, 1);
  EXPECT_EQ(pe_[2].checkMode, 2);
  EXPECT_EQ(cat.infoC.checkMode, 2);
}

// The program deletes an image or environment under 5 MiB, not an extra: a small extra is
// written like any other.
TEST_F(CatalogueBuilderTest, AnExtraMayBeSmallerThanTheImagesFloor) {
  // A 300 KiB extra: the build succeeds with no warnings, and its digest covers the padded bytes.
  MakeFile("drivers.zip", "driver bytes", 300 * 1024);
  const CatalogueBuild built = BuildCatalogue(
      "[image a]\ntitle = A\nkind = x64\ncats = mini\nfile = win10.iso\n[extra c]\nfile = drivers.zip\n", options_);
  ASSERT_TRUE(built.ok) << built.error;
  EXPECT_TRUE(built.warnings.empty());
  const ParsedCatalogue cat = Read(built.text, false);
  EXPECT_EQ(cat.infoC.fileName, L"drivers.zip");
  EXPECT_EQ(cat.infoC.expectedDigest, DigestOf("driver bytes", 300 * 1024));
}

// Each mistake an operator may make is named with its line and says what to write instead;
// an error refuses the catalogue, a warning does not.
TEST_F(CatalogueBuilderTest, MistakesAreRefusedOrWarnedAboutWithWhatToWrite) {
  // 5 * 1024 * 1024 - 1 = 5242879 bytes, one byte under the floor, which the expected message
  // quotes.
  MakeFile("tiny.iso", "short", 5 * 1024 * 1024 - 1);
  MakeFile("tiny.wim", "short", 4096);
  MakeFile("other.wim", "pe bytes");
  const std::string good = "[image win10]\ntitle = W\nkind = x64\ncats = zhuangji\nfile = win10.iso\n";
  struct Case {
    const char* name;
    std::string text;
    bool refused;
    std::vector<const char*> says;
  };
  // Rows marked true are refused outright. The others must still build, but only with at least one
  // warning.
  const Case cases[] = {
      {"unknown_key", good + "description = text\n", true, {"line 6: unknown key 'description'", "write desc = ..."}},
      {"missing_title",
       "[image a]\nkind = x64\ncats = mini\nfile = win10.iso\n",
       true,
       {"line 1: [image a] has no title", "write title = ..."}},
      {"missing_file",
       "[image a]\ntitle = A\nkind = x64\ncats = mini\n",
       true,
       {"line 1: [image a] has no file", "write file = NAME"}},
      {"missing_environment_file", good + "[pe 10pe]\ntitle = PE\n", true, {"line 6: [pe 10pe] has no file"}},
      {"missing_cats",
       "[image a]\ntitle = A\nkind = x64\nfile = win10.iso\n",
       true,
       {"listed under no tab", "write cats = zhuangji, guanfang, chunjing or mini"}},
      {"duplicate_section", good + good, true, {"line 6: [image win10] is already described on line 1"}},
      {"duplicate_key", good + "title = again\n", true, {"line 6: 'title' is given twice"}},
      {"image_under_5_mib",
       "[image a]\ntitle = A\nkind = x64\ncats = mini\nfile = tiny.iso\n",
       true,
       {"tiny.iso has 5242879 bytes", "under 5 MiB"}},
      {"environment_under_5_mib", good + "[pe 8pe]\nfile = tiny.wim\n", true, {"tiny.wim has 4096 bytes"}},
      {"unknown_entry_kind",
       "[disk x]\n" + good,
       true,
       {"line 1: unknown entry kind 'disk'", "[image NAME], [pe 7pe], [pe 8pe], [pe 10pe], [extra b], [extra c]"}},
      {"unknown_environment", good + "[pe 9pe]\nfile = brs10pe.wim\n", true, {"write [pe 7pe], [pe 8pe] or [pe 10pe]"}},
      {"hand_written_links", good + "url_l1 = http://x/w.iso\n", true, {"list them in addresses = ..."}},
      {"missing_kind", "[image a]\ntitle = A\ncats = mini\nfile = win10.iso\n", false, {"write kind = x64"}},
      {"other_kind",
       "[image a]\ntitle = A\nkind = x86\ncats = mini\nfile = win10.iso\n",
       false,
       {"kind = x86 is not listed", "only kind = x64"}},
      {"unknown_category",
       "[image a]\ntitle = A\nkind = x64\ncats = mini, zhuangjj\nfile = win10.iso\n",
       false,
       {"no tab is called zhuangjj"}},
      {"unknown_family", good + "family = vista\n", false, {"family = vista shows the \"?\" icon", "win11"}},
      {"environment_saved_under_fixed_name",
       good + "[pe 10pe]\nfile = other.wim\n",
       false,
       {"saves this environment as brs10pe.wim"}},
  };
  // For each row: ok must be the opposite of refused, and a refused build leaves the text empty.
  // The error and every warning are joined by newlines, and each expected phrase must appear
  // somewhere in that text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CatalogueBuild built = BuildCatalogue(c.text, options_);
    EXPECT_EQ(built.ok, !c.refused) << built.error;
    if (c.refused) {
      EXPECT_TRUE(built.text.empty());
    }
    std::string all = built.error;
    for (const std::string& w : built.warnings) all += "\n" + w;
    if (!c.refused) {
      EXPECT_FALSE(built.warnings.empty());
    }
    for (const char* text : c.says) EXPECT_NE(all.find(text), std::string::npos) << all;
  }
}

// The program itself, as an operator runs it.
struct BuilderRun {
  int status;
  std::string out, err;
};
// Runs the built program through the shell with stdout and stderr redirected into files in dir. It
// returns the exit status (-1 when the program did not exit normally) and both texts.
BuilderRun RunBuilder(const std::string& arguments, const std::filesystem::path& dir) {
  const auto out = dir / "stdout.txt", err = dir / "stderr.txt";
  const std::string command =
      std::string(CATALOGUE_BUILDER_EXE) + " " + arguments + " >" + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
}

// --help must exit 0, print nothing on stderr and name each key and section of the description
// format.
TEST_F(CatalogueBuilderTest, HelpPrintsTheDescriptionFormat) {
  const BuilderRun run = RunBuilder("--help", dir_);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.err.empty()) << run.err;
  for (const char* part : {"--password", "--encoding", "[image NAME]", "title = TEXT", "file = NAME",
                           "cats = zhuangji,guanfang,chunjing,mini", "kind = x64", "family = win10", "check = 2",
                           "addresses = A | main | B", "[pe 7pe] [pe 8pe] [pe 10pe]", "brs10pe.wim", "[extra b]",
                           "[options]", "[update]", "5 MiB", "IniPassword"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

TEST_F(CatalogueBuilderTest, AnErrorLeavesNoCatalogueAndAWarningStillWritesIt) {
  const auto description = dir_ / "description.txt", catalogue = dir_ / "catalogue.ini";
  const std::string args = "--dir " + dir_.string() + " --base-url http://127.0.0.1:8080/ --out " + catalogue.string() +
                           " " + description.string();
  std::ofstream(description) << "[image win10]\ntitle = W\ncats = mini\nfile = win10.iso\ndescription = d\n";
  BuilderRun run = RunBuilder(args, dir_);
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(std::filesystem::exists(catalogue));
  EXPECT_NE(run.err.find("error: line 5: unknown key 'description'"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("warning: line 1: [image win10] has no kind"), std::string::npos) << run.err;

  std::ofstream(description, std::ios::trunc) << "[image win10]\ntitle = W\ncats = mini\nfile = win10.iso\n";
  run = RunBuilder(args, dir_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("warning: line 1: [image win10] has no kind"), std::string::npos) << run.err;
  ASSERT_TRUE(std::filesystem::exists(catalogue));
  std::ifstream in(catalogue);
  EXPECT_EQ(Read(std::string(std::istreambuf_iterator<char>(in), {}), false).os.size(), 1u);
}

}  // namespace
}  // namespace brisane::catalogue
