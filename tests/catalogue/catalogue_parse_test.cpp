/*
 * Exercises the catalogue reader, an INI-like text of bracketed sections and key=value lines, in
 * both plain and hex-protected form. Each test builds text, passes it through Parse, and checks
 * the ParsedCatalogue and the support-package list that ParseCatalogue fills in place. Other tests
 * call the smaller helpers directly: head-line detection, tab codes, memory-based recommendation
 * and file-name checks. A seeded fuzz loop and a 5,000-image catalogue cover robustness and size.
 */
#include <gtest/gtest.h>

#include <random>

#include "catalogue/catalogue.h"

namespace brisane::catalogue {
namespace {

// A stand-in for the protection: upper-case hex of each (ASCII) character.
std::wstring Protect(std::wstring_view plain) {
  // Only the low eight bits of each character are encoded as two digits, so text round-trips only
  // for characters below 256; the tests feed it ASCII.
  static const wchar_t* kHex = L"0123456789ABCDEF";
  std::wstring out;
  for (wchar_t c : plain) {
    out += kHex[(c >> 4) & 15];
    out += kHex[c & 15];
  }
  return out;
}
std::optional<std::wstring> Unprotect(std::wstring_view stored) {
  std::wstring out;
  int nibbles = 0, value = 0;
  for (wchar_t c : stored) {
    // Any character that is not a hex digit maps to -1 and is skipped, so separators inside stored
    // text do not break a pair.
    int d = c >= L'0' && c <= L'9'   ? c - L'0'
            : c >= L'A' && c <= L'F' ? c - L'A' + 10
            : c >= L'a' && c <= L'f' ? c - L'a' + 10
                                     : -1;
    if (d < 0) continue;
    value = value * 16 + d;
    // Every second digit completes one character; for example "41" gives 4*16+1 = 65, which is
    // L'A', and the accumulator restarts at zero.
    if (++nibbles % 2 == 0) out += static_cast<wchar_t>(value), value = 0;
  }
  // An odd digit count cannot form whole characters, so the value is refused; "ZZ1" skips both
  // Z's, leaves one nibble, and yields nullopt.
  if (nibbles % 2) return std::nullopt;
  return out;
}

struct Parsed {
  ParsedCatalogue cat;
  // The support-package list is built before parsing because ParseCatalogue updates these entries
  // in place instead of creating them.
  std::vector<COnlinefileinfo> pe = BuildPeList(L"bri_", L"C:\\work");
};

Parsed Parse(std::wstring_view text, bool protectedForm = false) {
  Parsed p;
  // A parse that reports anything other than 1 fails the calling test, yet the partly filled
  // result is still returned for the remaining checks.
  EXPECT_EQ(ParseCatalogue(text, protectedForm, Unprotect, L"bri_", p.pe, p.cat), 1);
  return p;
}

const wchar_t* kSample =
    LR"(;brisane-catalogue
[OS_win10]
title=Windows 10 专业版
fmt=esd
check=2
cats=zhuangji,CHUNJING
kind=x64
md5=abc123,def456
urls=a|b|c
url_b=http://127.0.0.1/win10.esd
type_b=3
[os_nolinks]
title=No links
urlcount=1
url_1=http://never
[OS_notitle]
fmt=iso
[other]
title=Not an image
[OS_evil]
title=Path in the name
file=..\..\Windows\evil.dll
withextra=0
[pe_7pe]
urls=x
url_x=http://127.0.0.1/7pe.wim
md5=FEED
[extra_b]
enable=1
file=b.zip
urlcount=2
url_2=http://127.0.0.1/b.zip
[extra_c]
file=c.zip
[options]
link_a=http://a.example/
show_link_a=1
show_link_b=maybe
retry=35
tabs=gzmp,0110
usb_tabs=zzzz,1111
usb_hide_single_tab=1
[update]
latest=2.0.1
)";

TEST(CatalogueParseTest, ReadsImagesLinksExtrasAndOptions) {
  Parsed p = Parse(kSample);
  // OS_notitle has no title and [other] lacks the OS_ prefix; the prefix check ignores case, since
  // os_nolinks is kept.
  ASSERT_EQ(p.cat.os.size(), 3u);  // no title, no prefix: skipped
  const COnlinefileinfo& w = p.cat.os[0];
  EXPECT_EQ(w.key, L"OS_win10");
  EXPECT_EQ(w.title, L"Windows 10 专业版");
  // The file name is the section key plus the fmt extension.
  EXPECT_EQ(w.fileName, L"OS_win10.esd");
  EXPECT_EQ(w.checkMode, 2);
  EXPECT_EQ(w.categoryMask, 0x80 | 0x10 | 0x04);
  // Digests are upper-cased as they are read.
  EXPECT_EQ(w.expectedDigest, L"ABC123,DEF456");
  // Three named links, only the second has an address.
  EXPECT_EQ(w.linkCount, 1);
  ASSERT_GE(w.linkIndex, 0);
  EXPECT_EQ(p.cat.links[w.linkIndex].url, L"http://127.0.0.1/win10.esd");
  EXPECT_EQ(p.cat.links[w.linkIndex].type, 3);
  EXPECT_EQ(w.includeExtra, 1);
  // A count of 1 makes no link names.
  EXPECT_EQ(p.cat.os[1].linkCount, 0);
  // Without an md5 key the digest defaults to the upper-cased key followed by _MD5, and checkMode
  // stays 0.
  EXPECT_EQ(p.cat.os[1].expectedDigest, L"OS_NOLINKS_MD5");
  EXPECT_EQ(p.cat.os[1].checkMode, 0);
  // A file name with folders in it falls back to the section's default name.
  EXPECT_EQ(p.cat.os[2].fileName, L"OS_evil.iso");
  EXPECT_EQ(p.cat.os[2].includeExtra, 0);

  // The [pe_7pe] section updates the bri_7pe entry, matching on the part after each prefix; a
  // digest raises checkMode to 1.
  EXPECT_EQ(p.pe[0].expectedDigest, L"FEED");
  EXPECT_EQ(p.pe[0].checkMode, 1);
  EXPECT_EQ(p.cat.links[p.pe[0].linkIndex].url, L"http://127.0.0.1/7pe.wim");
  EXPECT_EQ(p.pe[1].linkCount, 0);
  EXPECT_EQ(p.pe[1].title, L"Win8PE 安装环境");  // no title in the catalogue: plain words, not its section

  EXPECT_EQ(p.cat.infoB.fileName, L"b.zip");
  EXPECT_EQ(p.cat.infoB.required, 0);
  EXPECT_EQ(p.cat.links[p.cat.infoB.linkIndex].url, L"http://127.0.0.1/b.zip");
  EXPECT_EQ(p.cat.infoC.fileName, L"c.zip");

  const CatalogueOptions& o = p.cat.options;
  EXPECT_EQ(o.linkA, L"http://a.example/");
  EXPECT_EQ(o.showLinkA, 1);
  // An unparsable number leaves the option at its previous value.
  EXPECT_EQ(o.showLinkB, 0);  // unchanged
  EXPECT_EQ(o.maxRetry, 35);
  EXPECT_EQ(o.tabOrder, L"gzmp");
  EXPECT_EQ(o.tabMask, L"0110");
  EXPECT_EQ(o.usbTabOrder, L"gzmp");  // the second pair was refused and takes the first
  EXPECT_EQ(o.usbHideSingleTab, 1);
  EXPECT_EQ(o.latestVersion, L"2.0.1");
}

TEST(CatalogueParseTest, AnUnreasonableRetryFallsBackToTheDefault) {
  const struct {
    const wchar_t* value;
    int expected;
  } cases[] = {
      {L"35", 35},  {L"1", 1},     {L"3600", 3600}, {L"0", 20},           {L"-1", 20},
      {L"-40", 20}, {L"3601", 20}, {L"abc", 20},    {L"99999999999", 20},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(std::wstring(L"[options]\nretry=") + c.value + L"\n");
    EXPECT_EQ(p.cat.options.maxRetry, c.expected) << c.value;
  }
  EXPECT_EQ(Parse(L"[options]\nlink_a=http://a/\n").cat.options.maxRetry, 20) << "no retry key";
}

TEST(CatalogueParseTest, ProtectedFormDecryptsNamesKeysAndValues) {
  std::wstring text = L";" + Protect(L"brisane-catalogue") + L"\n";
  text += L"[" + Protect(L"oS_x") + L"]\n";
  text += Protect(L"title") + L"=" + Protect(L"Protected") + L"\n";
  text += Protect(L"urls") + L"=" + Protect(L"m") + L"\n";
  text += Protect(L"url_m") + L"=" + Protect(L"http://h/x") + L"\n";
  // In protected form this key does not decode, because "title" contains a single hex digit, e,
  // and an odd count is refused.
  text += L"title=plain key is not read\n";
  // With its title refused, this section is dropped, which leaves one image.
  text += L"[" + Protect(L"OS_bad") + L"]\n" + Protect(L"title") + L"=ZZ1\n";  // bad hex: no title
  // The marker passed in is the protected form of the head line, so a matching head line selects
  // kProtected.
  EXPECT_EQ(DetectCatalogueForm(text, Protect(L"brisane-catalogue")), CatalogueForm::kProtected);
  Parsed p = Parse(text, true);
  ASSERT_EQ(p.cat.os.size(), 1u);
  EXPECT_EQ(p.cat.os[0].key, L"oS_x");
  EXPECT_EQ(p.cat.os[0].title, L"Protected");
  EXPECT_EQ(p.cat.links[p.cat.os[0].linkIndex].url, L"http://h/x");
  EXPECT_EQ(p.cat.options.maxRetry, 20);
}

TEST(CatalogueParseTest, HeadLineIsFoundAfterFillerLines) {
  struct Case {
    const wchar_t* text;
    CatalogueForm form;
  };
  for (const Case& c :
       {Case{L"\n\n\r\n;brisane-catalogue\n[x]", CatalogueForm::kPlain},
        Case{L"\xFEFF;brisane-catalogue v1", CatalogueForm::kPlain}, Case{L";PROT\n", CatalogueForm::kProtected},
        Case{L"\n\nhello\n;brisane-catalogue", CatalogueForm::kNone}, Case{L"", CatalogueForm::kNone},
        Case{L"<html>404</html>", CatalogueForm::kNone}}) {
    EXPECT_EQ(DetectCatalogueForm(c.text, L"PROT"), c.form) << c.text;
  }
}

// A protected catalogue made with another password has a head line shaped like the marker.
TEST(CatalogueParseTest, AHeadLineOfHexDigitsIsAnotherPasswordsMarker) {
  struct Case {
    const wchar_t* text;
    bool otherPassword;
  };
  for (const Case& c :
       {Case{L"\r\n;0A1b2C3d\r\n[4F]", true}, Case{L";0A1B2C3D4E", false},  // longer than the marker
        Case{L";0A1B2C3G", false}, Case{L"0A1B2C3D", false}, Case{L"<html>404</html>", false}, Case{L"", false}}) {
    EXPECT_EQ(LooksProtectedWithAnotherPassword(c.text, 8), c.otherPassword) << c.text;
  }
}

TEST(CatalogueParseTest, TabCodesFollowTheirRule) {
  struct Case {
    const wchar_t* value;
    bool ok;
  };
  // A valid value is a permutation of g, z, m and p, a comma, and four 0/1 digits that are not all
  // zero.
  for (const Case& c : {Case{L"mpgz,0001", true}, Case{L"zgpm,1111", true}, Case{L"zgpx,1111", false},
                        Case{L"zgpm,0000", false}, Case{L"zgpm,1201", false}, Case{L"zgp,111", false},
                        Case{L"zgpmz,1111", false}, Case{L"", false}, Case{L"zgpm1111", false}}) {
    std::wstring order = L"keep", mask = L"keep";
    EXPECT_EQ(ParseTabCodes(c.value, order, mask), c.ok) << c.value;
    // A refused value must leave the outputs untouched, which is what lets usb_tabs fall back to
    // the main order.
    if (!c.ok) {
      EXPECT_EQ(order, L"keep");
    }
  }
}

TEST(CatalogueParseTest, RecommendSystemAtTheMemoryBoundary) {
  EXPECT_EQ(RecommendSystem(3145728000ull, false), 0);
  // Only memory strictly above the boundary changes the answer.
  EXPECT_EQ(RecommendSystem(3145728001ull, false), 2);
  // With the flag set, the answer is 2 regardless of memory.
  EXPECT_EQ(RecommendSystem(1024, true), 2);
}

TEST(CatalogueParseTest, BuildPeListMakesFiveSupportPackages) {
  auto pe = BuildPeList(L"bri_", L"C:\\work");
  ASSERT_EQ(pe.size(), 5u);
  EXPECT_EQ(pe[0].key, L"bri_7pe");
  EXPECT_EQ(pe[2].key, L"bri_10pe");
  EXPECT_EQ(pe[3].key, L"bri_832pe");
  EXPECT_EQ(pe[4].key, L"bri_ud");
  EXPECT_EQ(pe[2].title, L"Win10PE 安装环境");
  EXPECT_EQ(pe[4].title, L"U盘启动组件");
  EXPECT_EQ(pe[4].checkMode, 0);
  EXPECT_EQ(pe[4].folder, L"C:\\work\\ud");
  // The USB component has no variant of its own and reuses the one from bri_832pe.
  EXPECT_EQ(pe[4].variant, pe[3].variant);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pe[i].isSupport, 1);
}

TEST(CatalogueParseTest, MalformedCataloguesNeverBreakTheParser) {
  std::vector<std::wstring> cases = {
      L"",
      L"[",
      L"]]]",
      L"[OS_a\ntitle=x",
      L"=\n=\n[]\n=",
      L"[OS_a]\ntitle=t\nurlcount=2147483647\n",  // absurd count: capped
      L"[OS_a]\ntitle=t\nurlcount=-5\n",
      L"[OS_a]\ntitle=t\nurls=|||||\n",
      L"[OS_a]\ntitle=" + std::wstring(100000, L'x') + L"\n",
      L"[OS_a]\ntitle=t\nfile=\\\\server\\share\\x\n",
  };
  // The fixed seed makes the 300 junk catalogues the same on every run. About one character in
  // eight is arbitrary UTF-16; the rest come from catalogue syntax.
  std::mt19937 rng(11);
  const std::wstring alphabet = L"[]=;|\n\r\t \"'abcOSos_0123456789url_md5title,";
  for (int i = 0; i < 300; ++i) {
    std::wstring junk(rng() % 2000, L' ');
    for (wchar_t& c : junk)
      c = rng() % 8 == 0 ? static_cast<wchar_t>(rng() % 0x10000) : alphabet[rng() % alphabet.size()];
    cases.push_back(junk);
  }
  for (const std::wstring& text : cases) {
    for (bool prot : {false, true}) {
      Parsed p = Parse(text, prot);
      for (const COnlinefileinfo& item : p.cat.os) {
        EXPECT_FALSE(item.title.empty());
        // These invariants hold for every kept image in both forms: a non-empty title no longer
        // than the INI value limit, a bare file name, and a link range inside the links table.
        EXPECT_LE(item.title.size(), util::IniDocument::kMaxValue);
        EXPECT_TRUE(IsBareFileName(item.fileName));
        EXPECT_TRUE(item.linkIndex < static_cast<int>(p.cat.links.size()));
        EXPECT_LE(item.linkIndex + item.linkCount, static_cast<int>(p.cat.links.size()));
      }
    }
  }
  // Even with the huge urlcount capped, link 64 is still inside the range that gets read.
  Parsed big = Parse(L"[OS_a]\ntitle=t\nurlcount=2147483647\nurl_64=http://x\n");
  EXPECT_EQ(big.cat.os[0].linkCount, 1);
}

TEST(CatalogueParseTest, EveryLinkWithAnAddressIsKeptInOrder) {
  Parsed p = Parse(
      L"[OS_a]\ntitle=t\nurls=m1|m2|m3|m4\nurl_m1=http://h/1\nurl_m3=http://h/3\ntype_m3=2\n"
      L"url_m4=http://h/4\n[OS_b]\ntitle=u\nurls=z\nurl_z=http://h/z\n");
  const COnlinefileinfo& a = p.cat.os[0];
  // m2 has no address and is skipped, and the survivors keep their order in consecutive slots.
  ASSERT_EQ(a.linkCount, 3);
  EXPECT_EQ(p.cat.links[a.linkIndex].url, L"http://h/1");
  EXPECT_EQ(p.cat.links[a.linkIndex + 1].url, L"http://h/3");
  EXPECT_EQ(p.cat.links[a.linkIndex + 1].type, 2);
  EXPECT_EQ(p.cat.links[a.linkIndex + 2].url, L"http://h/4");
  // The second image's links follow the first image's links in the shared table.
  EXPECT_EQ(p.cat.links[p.cat.os[1].linkIndex].url, L"http://h/z");
}

// Names Windows would take as a device or change are not file names: the image falls back
// to its default name, the extra item to none.
TEST(CatalogueParseTest, DeviceNamesAndTrailingDotsAreNotFileNames) {
  for (const wchar_t* name : {L"NUL", L"COM1.iso", L"CONOUT$", L". .", L"x.iso.", L"con .iso"}) {
    const std::wstring text = std::wstring(L"[OS_a]\ntitle=t\nfile=") + name + L"\n[extra_c]\nfile=" + name + L"\n";
    Parsed p = Parse(text);
    ASSERT_EQ(p.cat.os.size(), 1u);
    EXPECT_EQ(p.cat.os[0].fileName, L"OS_a.iso") << p.cat.os[0].fileName;
    // An extra item with a refused name keeps an empty file name instead of a default.
    EXPECT_EQ(p.cat.infoC.fileName, L"");
  }
}

// A catalogue whose section names fill far more than the profile functions' 40,960-character
// list (5,000 images, about 69,000 characters): every image is read, in file order.
TEST(CatalogueParseTest, EveryImageOfALargeCatalogueIsRead) {
  std::wstring plain, protectedText;
  for (int i = 0; i < 5000; ++i) {
    const std::wstring n = std::to_wstring(i);
    plain += L"[OS_image_" + n + L"]\ntitle=t" + n + L"\n";
    protectedText += L"[" + Protect(L"OS_image_" + n) + L"]\n" + Protect(L"title") + L"=" + Protect(L"t" + n) + L"\n";
  }
  for (bool prot : {false, true}) {
    Parsed p = Parse(prot ? protectedText : plain, prot);
    // Both forms must yield every section, in file order, at positions matching their number.
    ASSERT_EQ(p.cat.os.size(), 5000u) << prot;
    EXPECT_EQ(p.cat.os.front().title, L"t0");
    EXPECT_EQ(p.cat.os[3456].key, L"OS_image_3456");
    EXPECT_EQ(p.cat.os.back().title, L"t4999");
  }
}

}  // namespace
}  // namespace brisane::catalogue
