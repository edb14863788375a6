#include <gtest/gtest.h>

#include <string>

#include "util/md5.h"

using brisane::util::Md5;

TEST(Md5, KnownDigests) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, hex] : cases) EXPECT_EQ(Md5::HexDigest(input), hex) << input;
}

TEST(Md5, StreamingInPiecesMatchesOneShot) {
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
  for (size_t piece : {1u, 63u, 64u, 65u, 8192u}) {
    Md5 md5;
    for (size_t off = 0; off < data.size(); off += piece)
      md5.Update(data.data() + off, std::min(piece, data.size() - off));
    EXPECT_EQ(md5.Finish(), Md5::Digest(data)) << piece;
  }
}
