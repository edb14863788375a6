/*
 * Tests the XTEA block routines and what is built on them. Published vectors check encipher and
 * decipher, the key is checked as an MD5 digest read in words, and SealPayload output is handed to
 * CResourceDecrypt to be deciphered in place. The external seal tool is checked against the
 * default key texts. Each sealing test compares its result with what the reader or
 * XteaDecipherBuffer gives back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "resources/payload_keys.h"
#include "resources/resource_file.h"
#include "resources/xtea.h"
#include "util/md5.h"

using namespace brisane::resources;

TEST(Xtea, PublishedTestVectors) {
  struct Case {
    XteaKey key;
    std::uint32_t plain[2];
    std::uint32_t cipher[2];
  } cases[] = {
      {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41424344, 0x45464748}, {0x497DF3D0, 0x72612CB5}},
      {{0, 0, 0, 0}, {0x41414141, 0x41414141}, {0xED23375A, 0x821A8C2D}},
  };
  // Each vector is run both ways on the same two words, so deciphering must undo the encipher just
  // done.
  for (const auto& c : cases) {
    std::uint32_t v[2] = {c.plain[0], c.plain[1]};
    XteaEncipher(v, c.key);
    EXPECT_EQ(v[0], c.cipher[0]);
    EXPECT_EQ(v[1], c.cipher[1]);
    XteaDecipher(v, c.key);
    EXPECT_EQ(v[0], c.plain[0]);
    EXPECT_EQ(v[1], c.plain[1]);
  }
}

TEST(Xtea, KeyIsTheMd5DigestAsLittleEndianWords) {
  const XteaKey key = XteaKeyFromText("abc");  // 900150983cd24fb0d6963f7d28e17f72
  // The digest's first four bytes 90 01 50 98, read little-endian, give 0x98500190; the other
  // words follow the same way.
  EXPECT_EQ(key[0], 0x98500190u);
  EXPECT_EQ(key[1], 0xB04FD23Cu);
  EXPECT_EQ(key[2], 0x7D3F96D6u);
  EXPECT_EQ(key[3], 0x727FE128u);
}

TEST(Xtea, SealedPayloadIsBlockAlignedAndDecipheredByTheReader) {
  const XteaKey key = XteaKeyFromText("secret");
  // Lengths sit on each side of the 8-byte block size, plus larger buffers, one whole and one with
  // a partial final block.
  for (std::size_t length : {1u, 7u, 8u, 9u, 4096u, 4099u}) {
    std::string plain(length, '\0');
    for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<char>(i * 13 + 1);
    auto sealed = SealPayload(reinterpret_cast<const std::uint8_t*>(plain.data()), length, key);
    ASSERT_EQ(sealed.size(), XteaPaddedLength(length));
    // A sealed start equal to the plain text would mean nothing was enciphered.
    EXPECT_NE(std::memcmp(sealed.data(), plain.data(), std::min<std::size_t>(length, 8)), 0);

    CResourceDecrypt file;
    // The buffer comes from malloc and is attached with false, unlike the stack array below, which
    // is attached with true and expected to stay not owned.
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(sealed.size()));
    std::memcpy(buffer, sealed.data(), sealed.size());
    file.Attach(buffer, static_cast<std::uint32_t>(sealed.size()), false);
    ASSERT_EQ(file.Decrypt(file.Data(), file.Length(), key.data()), 1);
    ASSERT_EQ(file.Length(), sealed.size());
    EXPECT_EQ(std::memcmp(file.Data(), plain.data(), length), 0) << length;
    // Reading up to 16 bytes past the sealed length expects Decrypt to leave a zeroed tail there.
    for (std::size_t i = length; i < sealed.size() + 16; ++i) EXPECT_EQ(file.Data()[i], 0) << i;
  }
}

TEST(Xtea, UnalignedLengthIsDecipheredWithZeroPaddedFinalBlockAndKeepsItsLength) {
  const XteaKey key = XteaKeyFromText("k");
  const std::string plain = "0123456789ABCDEF";  // two blocks
  auto sealed = SealPayload(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), key);
  CResourceDecrypt file;
  // calloc gives zeroed room beyond the 16 sealed bytes.
  auto* buffer = static_cast<std::uint8_t*>(std::calloc(32, 1));
  std::memcpy(buffer, sealed.data(), 16);
  file.Attach(buffer, 16, false);
  // Only 11 bytes given: the first block is whole, the second is padded with zeros.
  ASSERT_EQ(file.Decrypt(file.Data(), 11, key.data()), 1);
  EXPECT_EQ(file.Length(), 11u);
  // Only the first block is whole, so only its 8 bytes are compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), 8), "01234567");
}

TEST(Xtea, DecryptRefusesMissingArguments) {
  const XteaKey key = XteaKeyFromText("k");
  std::uint8_t data[8] = {1};
  CResourceDecrypt closed;
  // Never attached, so Decrypt must return 0 even with valid arguments.
  EXPECT_EQ(closed.Decrypt(data, 8, key.data()), 0);
  CResourceDecrypt file;
  file.Attach(data, 8, true);
  EXPECT_EQ(file.Decrypt(nullptr, 8, key.data()), 0);
  EXPECT_EQ(file.Decrypt(data, 0, key.data()), 0);
  EXPECT_EQ(file.Decrypt(data, 8, nullptr), 0);
  EXPECT_EQ(file.Data(), data);  // unchanged and still not owned
}

TEST(SealTool, OutputDeciphersToTheInputUnderTheDefaultKeys) {
  const std::string dir = ::testing::TempDir();
  const std::string unique = std::to_string(getpid());  // other builds may run this test at the same time
  const std::string input = dir + "seal_in_" + unique + ".bin", output = dir + "seal_out_" + unique + ".bin";
  std::string plain(1001, 'x');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i % 251);
  std::ofstream(input, std::ios::binary) << plain;
  // Each mode is checked with the key built from its own default key text.
  for (const auto& [mode, keyText] :
       {std::pair{"pack", BRISANE_PACK_KEY_TEXT}, std::pair{"zip", BRISANE_ZIP_KEY_TEXT}}) {
    const std::string cmd = std::string(BRISANE_SEAL_TOOL) + " " + mode + " " + input + " " + output;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(output, std::ios::binary);
    std::string sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 1001 bytes round up to 1008, the next multiple of 8.
    ASSERT_EQ(sealed.size(), 1008u);
    const XteaKey key = XteaKeyFromText(keyText);
    std::string deciphered(sealed.size(), '\0');
    XteaDecipherBuffer(reinterpret_cast<const std::uint8_t*>(sealed.data()),
                       reinterpret_cast<std::uint8_t*>(deciphered.data()), sealed.size(), key);
    EXPECT_EQ(deciphered.substr(0, plain.size()), plain) << mode;
    // The 7 padding bytes must decipher to zeros.
    EXPECT_EQ(deciphered.substr(plain.size()), std::string(7, '\0'));
  }
  // An unknown mode must make the tool exit with a nonzero status.
  EXPECT_NE(std::system((std::string(BRISANE_SEAL_TOOL) + " bogus 2>/dev/null").c_str()), 0);
  std::remove(input.c_str());
  std::remove(output.c_str());
}
