#include "util/protected_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "util/hex_text.h"
#include "util/rc4.h"

using namespace brisane::util;

TEST(Rc4, KnownVectors) {
  struct Case {
    std::string key, plain, cipherHex;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "45A01F645FC35B383552544B9BF5"},
  };
  for (const auto& c : cases) {
    std::string data = c.plain;
    Rc4 rc4(reinterpret_cast<const std::uint8_t*>(c.key.data()), c.key.size());
    rc4.Apply(reinterpret_cast<std::uint8_t*>(data.data()), data.size());
    EXPECT_EQ(ToUpperHex(data), c.cipherHex) << c.key;
  }
}

TEST(Rc4, PasswordKeyIsTheMd5OfThePassword) {
  // CryptoAPI: CryptDeriveKey(CALG_RC4) over an MD5 hash of "pw" encrypts "abc" to 73 5A 41.
  EXPECT_EQ(ToUpperHex(PasswordRc4("abc", "pw")), "735A41");
  EXPECT_EQ(PasswordRc4(PasswordRc4("any bytes\0\xFF", "pw"), "pw"), "any bytes\0\xFF");
  EXPECT_EQ(PasswordRc4("", "pw"), "");
}

TEST(HexText, UpperCaseTwoDigitsPerByte) {
  EXPECT_EQ(ToUpperHex(std::string("\x00\x0F\xA0\xFF", 4)), "000FA0FF");
  EXPECT_EQ(ToUpperHex(""), "");
}

TEST(HexText, LenientDecodingOfOutsideText) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"000fA0ff", std::string("\x00\x0F\xA0\xFF", 4)},
      {"41 42\r\n43", "ABC"},  // blanks and line breaks between digits
      {"4 1", "A"},            // a skipped character does not break a pair
      {"414", std::nullopt},   // odd number of digits: not a stored form
      {"4", std::nullopt},
      {"ZZ-??", ""},  // nothing but noise
      {"", ""},
      {"G1H2", std::string("\x12", 1)},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(DecodeHexLenient(text), bytes) << text;
}

TEST(ProtectedText, RoundTripsAndMatchesTheStoredForm) {
  const std::string values[] = {"", "a", "C:\\Brisane\\pe.wim", "\xE4\xB8\xAD\xE6\x96\x87", std::string(5000, 'x')};
  const std::string passwords[] = {"", "pw", "\xE5\xAF\x86\xE7\xA0\x81", std::string(300, 'k')};
  for (const auto& value : values) {
    for (const auto& password : passwords) {
      const std::string stored = ProtectBytes(value, password);
      ASSERT_EQ(stored.size(), value.size() * 2);
      EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
      EXPECT_EQ(UnprotectBytes(stored, password), value);
    }
  }
  EXPECT_EQ(ProtectBytes("abc", "pw"), "735A41");
  EXPECT_NE(UnprotectBytes(ProtectBytes("settings", "one"), "two"), "settings");
}

TEST(ProtectedText, MalformedStoredTextNeverFails) {
  const std::string password = "pw";
  EXPECT_EQ(UnprotectBytes("73 5a\n41", password), "abc");
  EXPECT_EQ(UnprotectBytes("735A4", password), "");  // odd number of digits
  EXPECT_EQ(UnprotectBytes("zz ?? qq -- !!", password), "");
  // The cipher output may hold a NUL: the value ends there.
  const std::string withNul = ToUpperHex(PasswordRc4(std::string("ab\0cd", 5), password));
  EXPECT_EQ(UnprotectBytes(withNul, password), "ab");
  const std::string huge(8u << 20, 'F');
  EXPECT_LE(UnprotectBytes(huge, password).size(), huge.size() / 2);
  EXPECT_EQ(UnprotectBytes(huge + "F", password), "");
}
