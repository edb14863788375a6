#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "resources/payloads.h"
#include "resources/resource_file.h"
#include "resources/resource_locator.h"
#include "resources/xtea.h"

using namespace brisane::resources;

namespace {

std::uint8_t* HeapCopy(const std::string& s) {
  auto* p = static_cast<std::uint8_t*>(std::calloc(s.size() + 1, 1));
  std::memcpy(p, s.data(), s.size());
  return p;
}

class ResourceFileTest : public ::testing::Test {
 protected:
  void SetUp() override { file.Attach(HeapCopy("0123456789"), 10, false); }
  CResourceFile file;
};

}  // namespace

TEST_F(ResourceFileTest, SeekRules) {
  struct Case {
    long offset;
    int origin;
    long expected;
  } cases[] = {
      {5, 2, 10},                           // to the end: the offset is ignored
      {11, 0, -1},                          // past the length
      {10, 0, 10},                          // exactly the length
      {3, 0, 3},   {4, 1, 7}, {-8, 1, -1},  // before the start
      {0, 7, -1},                           // unknown origin
  };
  for (const auto& c : cases) {
    const long before = static_cast<long>(file.Position());
    const long result = file.Seek(c.offset, c.origin);
    EXPECT_EQ(result, c.expected) << c.offset << "," << c.origin;
    if (result == -1) {
      EXPECT_EQ(static_cast<long>(file.Position()), before);
    }
  }
  EXPECT_EQ(file.SeekToBegin(), 0);
  EXPECT_EQ(file.SeekToEnd(), 10);
  CResourceFile closed;
  EXPECT_EQ(closed.Seek(0, 0), -1);
}

TEST_F(ResourceFileTest, ReadCountsWithNullDestinationAndOtherwiseCopiesToTheEnd) {
  file.Seek(4, 0);
  EXPECT_EQ(file.Read(nullptr, 100), 6u);
  EXPECT_EQ(file.Position(), 4u);
  char out[16] = {};
  EXPECT_EQ(file.Read(out, 3), 6u);  // bytes that were left, not bytes copied
  EXPECT_STREQ(out, "456");
  EXPECT_EQ(file.Position(), 10u);
  EXPECT_EQ(file.Read(out, 3), 0u);
}

TEST_F(ResourceFileTest, DetachHandsOverTheBufferAndCopyDataIsZeroTerminated) {
  std::uint8_t* copy = file.CopyData();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, "0123456789\0\0", 12), 0);
  std::free(copy);
  std::uint8_t* data = file.Detach();
  ASSERT_NE(data, nullptr);
  file.Close();  // must not free the detached buffer (ASan would report a double free)
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Detach(), nullptr);
  EXPECT_EQ(file.CopyData(), nullptr);
  std::free(data);
}

TEST_F(ResourceFileTest, AttachIgnoresEmptyInputAndKeepsThePosition) {
  file.Seek(3, 0);
  file.Attach(nullptr, 5, false);
  std::uint8_t byte = 0;
  file.Attach(&byte, 0, true);
  EXPECT_EQ(file.Length(), 10u);
  file.Attach(HeapCopy("abcdef"), 6, false);  // the old buffer is freed (ASan checks for leaks)
  EXPECT_EQ(file.Position(), 3u);
  EXPECT_EQ(file.Length(), 6u);
}

TEST(ResourceLoad, OpenResourceCopiesIntoABufferWithSpareZeros) {
  AddTestResource(40, L"BINARY", {1, 2, 3});
  CResourceFile file;
  EXPECT_EQ(file.OpenResource(nullptr, 0, L"BINARY"), 0);
  EXPECT_EQ(file.OpenResource(nullptr, 40, nullptr), 0);
  EXPECT_EQ(file.OpenResource(nullptr, 41, L"BINARY"), 0);
  ASSERT_EQ(file.OpenResource(nullptr, 40, L"BINARY"), 1);
  EXPECT_EQ(file.Length(), 3u);
  for (int i = 3; i < 19; ++i) EXPECT_EQ(file.Data()[i], 0);
  ClearTestResources();
}

TEST(ResourceLoad, EncipheredAndPlainResourcesReachTheTarget) {
  const std::string plain = "payload bytes of odd length";
  const XteaKey key = XteaKeyFromText("pw");
  AddTestResource(145, L"BINARY", SealPayload(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), key));
  AddTestResource(145, L"PLAIN", std::vector<std::uint8_t>(plain.begin(), plain.end()));

  CResourceFile target;
  ASSERT_NE(LoadEncryptedResourceFrom(target, nullptr, 145, "pw", L"BINARY", L"PLAIN"), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.Data()), plain.size()), plain);
  EXPECT_EQ(target.Length() - plain.size(), XteaPaddedLength(plain.size()) - plain.size());  // padding kept

  CResourceFile plainTarget;
  ASSERT_NE(LoadEncryptedResourceFrom(plainTarget, nullptr, 145, "", L"BINARY", L"PLAIN"), 0);
  EXPECT_EQ(plainTarget.Length(), plain.size());

  CResourceFile missing;
  EXPECT_EQ(LoadEncryptedResourceFrom(missing, nullptr, 146, "pw", L"BINARY", L"PLAIN"), 0);
  EXPECT_FALSE(missing.IsOpen());
  ClearTestResources();
}
