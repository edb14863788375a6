/*
 * Tests the protected-value helpers and CIni, the profile-file reader and writer, over plain,
 * protected and UTF-8 files, plus the installer settings file. EncryptText, DecryptText and
 * CanProtect are checked against the portable ProtectBytes and PasswordRc4. Protected text depends
 * on the thread's ANSI code page, so tests switch the thread locale through the ThreadLocale
 * guard. File tests use a scratch folder made in SetUp and removed in TearDown.
 */
#include "util/ini_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_paths.h"
#include "util/code_page.h"
#include "util/protected_text.h"
#include "util/rc4.h"

using brisane::test::MakeScratchFolder;
using brisane::util::ToNarrow;

namespace {

const LCID kChinese = MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT);
const LCID kWestern = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);  // code page 1252

// Sets the thread locale for one scope and restores the previous one on destruction, so a failing
// assertion never leaves a changed locale to later tests.
class ThreadLocale {
 public:
  explicit ThreadLocale(LCID locale) : previous_(::GetThreadLocale()) { ::SetThreadLocale(locale); }
  ~ThreadLocale() { ::SetThreadLocale(previous_); }

 private:
  LCID previous_;
};

// Covers the empty value, a path, mixed Chinese and ASCII, and a 3000-character value.
const std::wstring kValues[] = {L"", L"a", L"C:\\Brisane\\pe.wim", L"中文测试 mixed", std::wstring(3000, L'值')};
const std::wstring kPasswords[] = {L"", L"pw", L"密码", std::wstring(200, L'k')};

}  // namespace

// The portable cipher used by native code and our tools gives the bytes CryptoAPI gives.
TEST(ValueProtection, CryptoApiAndPortableCipherAgree) {
  // Runs under the current locale and under the Chinese one, so the stored form is compared for
  // both code pages.
  for (LCID locale : {static_cast<LCID>(::GetThreadLocale()), kChinese}) {
    ThreadLocale scope(locale);
    for (const auto& value : kValues) {
      for (const auto& password : kPasswords) {
        // The stored form is ASCII hex, so narrowing it as UTF-8 gives bytes comparable with
        // ProtectBytes' output.
        const std::wstring stored = EncryptText(value, password);
        const std::string expected = brisane::util::ProtectBytes(ToNarrow(value), ToNarrow(password));
        EXPECT_TRUE(ToNarrow(stored, CP_UTF8) == expected) << value.size() << " " << password.size();
        // Chinese survives the round trip only where the code page holds it.
        if (locale == kChinese) {
          // The round trip is checked only under the Chinese locale, where the Chinese values fit
          // the code page.
          EXPECT_TRUE(DecryptText(stored, password) == value) << value.size();
        }
      }
    }
  }
  // Every byte value, directly on the byte level.
  std::string all(256, '\0');
  // Fills the input with each byte value 0 to 255 once.
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  // The output buffer gets 16 spare bytes beyond the input size.
  std::vector<BYTE> buffer(all.size() + 16);
  DWORD length = 0;
  // The arguments are output, output length, output capacity, input, input length, key and key
  // length; the result must match PasswordRc4 byte for byte.
  ASSERT_TRUE(CryptEncryptBytes(buffer.data(), &length, static_cast<DWORD>(buffer.size()),
                                reinterpret_cast<const BYTE*>(all.data()), 256, reinterpret_cast<const BYTE*>("key"),
                                3));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), length), brisane::util::PasswordRc4(all, "key"));
  std::vector<BYTE> back(buffer.size());
  // Decrypting the 256 encrypted bytes with the same key must give back the original bytes.
  ASSERT_TRUE(CryptDecryptBytes(back.data(), &length, static_cast<DWORD>(back.size()), buffer.data(), 256,
                                reinterpret_cast<const BYTE*>("key"), 3));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data()), length), all);
}

TEST(ValueProtection, StoredFormAndDecryptionOfOutsideText) {
  EXPECT_EQ(EncryptText(L"", L"pw"), L"");
  // Three input bytes become six uppercase hex digits.
  EXPECT_EQ(EncryptText(L"abc", L"pw"), L"735A41");
  // Decryption accepts lowercase digits and skips spaces and line breaks.
  EXPECT_EQ(DecryptText(L"73 5a\r\n41", L"pw"), L"abc");
  EXPECT_NE(DecryptText(EncryptText(L"settings", L"one"), L"two"), L"settings");
  // Input with no valid hex pairs decrypts to an empty string.
  EXPECT_EQ(DecryptText(L"zz ?? qq", L"pw"), L"");
  EXPECT_EQ(DecryptText(L"735A4", L"pw"), L"");  // odd number of digits
  // An input of 2,000,001 digits must yield at most 1,000,000 characters.
  EXPECT_EQ(DecryptText(std::wstring(2000001, L'F'), L"pw").size() <= 1000000u, true);
  std::vector<BYTE> small(4);
  DWORD length = 0;
  // Fails when the 8 input bytes exceed the output capacity of 4.
  EXPECT_FALSE(CryptEncryptBytes(small.data(), &length, 4, reinterpret_cast<const BYTE*>("too long"), 8,
                                 reinterpret_cast<const BYTE*>("k"), 1));
}

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder(L"ini"); }
  void TearDown() override { brisane::test::RemoveTree(folder_); }
  std::wstring folder_;
};

TEST_F(IniFileTest, PlainReadsAndWrites) {
  CIni ini(folder_ + L"\\plain.ini");
  EXPECT_FALSE(ini.Protected());
  ini.SetSection(L"Main");
  EXPECT_TRUE(ini.WriteString(L"Title", L"Windows 10"));
  EXPECT_TRUE(ini.WriteString(L"Count", L"42abc"));
  ini.SetSection(L"Second");
  EXPECT_TRUE(ini.WriteString(L"x", L"1"));
  ini.SetSection(L"Main");
  // Key lookup ignores case: "title" finds "Title".
  EXPECT_EQ(ini.GetString(L"title", L"d"), L"Windows 10");
  EXPECT_EQ(ini.LastValue(), L"Windows 10");
  // GetInt reads leading digits, so "42abc" gives 42. A value with no digits gives 0 rather than
  // the default, and only a missing key gives the default.
  EXPECT_EQ(ini.GetInt(L"Count", 7), 42);
  EXPECT_EQ(ini.GetInt(L"Title", 7), 0);  // not a number
  EXPECT_EQ(ini.GetInt(L"Missing", -7), -7);
  EXPECT_EQ(ini.GetString(L"Missing", L"dflt"), L"dflt");
  // GetSectionNames appends to the vector, so "before" stays first.
  std::vector<std::wstring> names{L"before"};
  ini.GetSectionNames(names);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"before", L"Main", L"Second"}));
  EXPECT_TRUE(ini.DeleteKey(L"Title"));
  EXPECT_EQ(ini.GetString(L"Title", L"gone"), L"gone");

  ini.SetPassword(L"");  // an empty password protects nothing
  EXPECT_FALSE(ini.Protected());
  EXPECT_EQ(ini.GetInt(L"Count", 7), 42);

  // A 1500-character value reads back as its first 1023 characters.
  ini.WriteString(L"Long", std::wstring(1500, L'x'));
  EXPECT_EQ(ini.GetString(L"Long", L""), std::wstring(1023, L'x'));
}

// Protected values are made from the thread's ANSI code page: Chinese needs a Chinese one.
TEST_F(IniFileTest, ProtectedNamesAndValues) {
  ThreadLocale chinese(kChinese);
  const std::wstring file = folder_ + L"\\protected.ini";
  const std::wstring password = L"目录密码";
  const std::wstring section = EncryptText(L"OS01", password);
  ::WritePrivateProfileStringW(section.c_str(), EncryptText(L"title", password).c_str(),
                               EncryptText(L"Windows 10 专业版", password).c_str(), file.c_str());
  ::WritePrivateProfileStringW(section.c_str(), EncryptText(L"size", password).c_str(),
                               EncryptText(L"4096", password).c_str(), file.c_str());
  ::WritePrivateProfileStringW(section.c_str(), EncryptText(L"broken", password).c_str(), L"zz", file.c_str());
  ::WritePrivateProfileStringW(section.c_str(), EncryptText(L"odd", password).c_str(), L"ABC", file.c_str());
  ::WritePrivateProfileStringW(section.c_str(), L"title", L"plain", file.c_str());

  CIni ini(file);
  ini.SetPassword(password);
  ASSERT_TRUE(ini.Protected());
  std::vector<std::wstring> names;
  ini.GetSectionNames(names);
  ASSERT_EQ(names.size(), 1u);
  // Section names come back in their stored, encrypted form.
  EXPECT_EQ(DecryptText(names[0], password), L"OS01");
  ini.SetSection(L"OS01");
  // SetSection takes the plain name; StoredSection shows the encrypted form used in the file.
  EXPECT_EQ(ini.StoredSection(), section);
  EXPECT_EQ(ini.GetString(L"title", L"d"), L"Windows 10 专业版");
  EXPECT_EQ(ini.GetInt(L"size", 0), 4096);
  EXPECT_EQ(ini.GetInt(L"missing", 5), 5);
  EXPECT_EQ(ini.GetString(L"missing", L"d"), L"d");
  // "zz" decrypts to nothing and "ABC" has an odd number of digits, so both fall back to the
  // default.
  EXPECT_EQ(ini.GetString(L"broken", L"d"), L"d");  // decrypts to nothing
  EXPECT_EQ(ini.GetInt(L"broken", 9), 9);
  EXPECT_EQ(ini.GetString(L"odd", L"d"), L"d");

  CIni plain(file);  // the plain key of the same name is not what the protected reader sees
  plain.SetSection(section);
  EXPECT_EQ(plain.GetString(L"title", L"d"), L"plain");
}

TEST_F(IniFileTest, Utf8FilesReadAsUtf8) {
  // Runs once without and once with a UTF-8 byte-order mark; both must read the same.
  for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
    const std::wstring file = folder_ + L"\\utf8.ini";
    ASSERT_TRUE(brisane::test::WriteFileBytes(
        file, mark + "[\xE7\xB3\xBB\xE7\xBB\x9F]\r\ntitle=\xE4\xB8\xAD\xE6\x96\x87\r\nsize=12\r\n[Other]\r\n"));
    CIni ini(file);
    ini.SetUtf8(true);
    std::vector<std::wstring> names;
    ini.GetSectionNames(names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"系统", L"Other"}));
    ini.SetSection(L"系统");
    // Lookup in UTF-8 mode also ignores case.
    EXPECT_EQ(ini.GetString(L"TITLE", L"d"), L"中文");
    EXPECT_EQ(ini.GetInt(L"size", 0), 12);
    EXPECT_EQ(ini.GetString(L"missing", L"d"), L"d");
  }
  // Protected names and values in a UTF-8 file.
  const std::wstring file = folder_ + L"\\utf8p.ini";
  // Builds a protected UTF-8 file by hand: the hex forms of section "S", key "k" and value "v"
  // under password "pw".
  std::string text = "[";
  text += ToNarrow(EncryptText(L"S", L"pw"));
  text += "]\n";
  text += ToNarrow(EncryptText(L"k", L"pw"));
  text += '=';
  text += ToNarrow(EncryptText(L"v", L"pw"));
  ASSERT_TRUE(brisane::test::WriteFileBytes(file, text));
  CIni ini(file);
  ini.SetPassword(L"pw");
  ini.SetUtf8(true);
  ini.SetSection(L"S");
  EXPECT_EQ(ini.GetString(L"k", L"d"), L"v");
}

// A value the code page cannot hold exactly (a character that would become "?" or a
// look-alike) is told, and the refusal names it; what it holds is let through.
TEST(ValueProtection, ValuesTheCodePageCannotHoldAreTold) {
  // One value under one locale, and whether that code page holds it exactly.
  struct Case {
    LCID locale;
    const wchar_t* value;
    bool fits;
  };
  const Case cases[] = {
      {kWestern, L"D:\\backup\\win10.GHO", true},
      {kWestern, L"D:\\Sauvegarde été\\win10.GHO", true},
      {kWestern, L"D:\\备份\\win10.GHO", false},
      {kWestern, L"Brisane 系统安装环境", false},
      {kWestern, L"\uFB01le", false},  // the "fi" ligature would become "fi" (best fit)
      {kWestern, L"\u0100", false},    // A with macron would become a plain A
      {kChinese, L"D:\\备份\\win10.GHO", true},
      {kChinese, L"Brisane 系统安装环境", true},
      {kChinese, L"D:\\백업\\win10.GHO", false},  // Hangul: not in the Chinese code page
      {kChinese, L"", true},
  };
  for (const Case& c : cases) {
    ThreadLocale scope(c.locale);
    EXPECT_EQ(CanProtect(c.value), c.fits) << ToNarrow(c.value, CP_UTF8);
    // Values that fit must also survive an encryption round trip.
    if (c.fits) EXPECT_EQ(DecryptText(EncryptText(c.value, L"pw"), L"pw"), c.value) << ToNarrow(c.value, CP_UTF8);
  }
  ThreadLocale western(kWestern);
  // The refusal text contains the value, the code page number 1252 and, with true, the word "文件夹";
  // with false it still contains the value.
  const std::wstring path = UnprotectableText(L"D:\\备份\\win10.GHO", true);
  EXPECT_NE(path.find(L"D:\\备份\\win10.GHO"), std::wstring::npos) << ToNarrow(path, CP_UTF8);
  EXPECT_NE(path.find(L"1252"), std::wstring::npos) << ToNarrow(path, CP_UTF8);
  EXPECT_NE(path.find(L"文件夹"), std::wstring::npos) << ToNarrow(path, CP_UTF8);
  EXPECT_NE(UnprotectableText(L"镜像.iso", false).find(L"镜像.iso"), std::wstring::npos);
}

// On a system whose code page is not Chinese the menu title keeps what the code page holds
// ("Brisane"), never "Brisane ??????".
TEST_F(IniFileTest, MenuTitleTheCodePageCannotHoldKeepsWhatItCan) {
  ThreadLocale western(kWestern);
  InstallSettings settings;
  settings.downloadDir = folder_;
  settings.settingsName = L"western.ini";
  settings.settingsKey = L"key";
  settings.setting1 = L"Brisane 系统安装环境";
  settings.iniPassword = L"ini-password";
  ASSERT_TRUE(WriteInstallSettings(settings));
  CIni ini(folder_ + L"\\western.ini");
  ini.SetSection(InstallSettingsSection());
  // Key 0 holds setting1 cut to "Brisane", the part the Western code page holds, without the
  // trailing space.
  EXPECT_EQ(DecryptText(ini.GetString(InstallSettingsKey(0), L""), settings.settingsKey), L"Brisane");
  EXPECT_EQ(DecryptText(ini.GetString(InstallSettingsKey(1), L""), settings.settingsKey), L"ini-password");
}

// Relative names resolve beside the test program, absolute names stay as given, and the default
// constructor uses the program's name for both the file and the section.
TEST_F(IniFileTest, RelativePathsAreBesideTheProgram) {
  const std::wstring bin = brisane::test::BinFolder();
  EXPECT_EQ(CIni(L"data.ini").File(), bin + L"data.ini");
  EXPECT_EQ(CIni(L"sub\\data.ini").File(), bin + L"sub\\data.ini");
  EXPECT_EQ(CIni(L"C:\\x\\data.ini").File(), L"C:\\x\\data.ini");
  EXPECT_EQ(CIni().File(), bin + L"util_platform_test.ini");
  EXPECT_EQ(CIni().Section(), L"util_platform_test");
}

TEST_F(IniFileTest, SettingsFileForTheInstallerEnvironment) {
  ThreadLocale chinese(kChinese);
  InstallSettings settings;
  settings.downloadDir = folder_;
  settings.settingsName = L"settings.ini";
  settings.settingsKey = L"设置密钥";
  settings.setting1 = L"一键重装";
  settings.iniPassword = L"ini-password";
  settings.setting3 = L"3";
  settings.setting4 = L"";
  settings.setting5 = L"五";
  ASSERT_TRUE(WriteInstallSettings(settings));
  const std::wstring file = folder_ + L"\\settings.ini";
  // WriteInstallSettings leaves the settings file hidden.
  EXPECT_TRUE(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);

  // The hidden file takes the environment choice later and stays hidden.
  ASSERT_TRUE(WritePeChoice(settings.downloadDir, settings.settingsName, settings.settingsKey, L"win10pe.wim"));
  EXPECT_TRUE(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);

  CIni ini(file);
  ini.SetSection(InstallSettingsSection());
  const std::wstring expected[] = {L"一键重装", L"ini-password", L"3", L"", L"五"};
  // Keys 0 to 4 hold setting1, iniPassword, setting3, setting4 and setting5 in that order.
  for (int i = 0; i < 5; ++i) {
    const std::wstring stored = ini.GetString(InstallSettingsKey(i), L"<missing>");
    // Each stored value must equal EncryptText of the expected text, so the same input and key
    // always give the same stored form.
    EXPECT_EQ(stored, EncryptText(expected[i], settings.settingsKey)) << i;
    EXPECT_EQ(DecryptText(stored, settings.settingsKey), expected[i]) << i;
  }
  EXPECT_NE(ini.GetString(InstallSettingsKey(1), L""), L"ini-password");  // never in clear
  ini.SetSection(PeChoiceSection());
  // The environment choice is stored encrypted with the settings key under its own section.
  EXPECT_EQ(DecryptText(ini.GetString(PeChoiceKey(), L""), settings.settingsKey), L"win10pe.wim");
}
