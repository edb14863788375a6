/*
 * Tests the decoder of stored texts: STORED gives a literal's encoded form, DecodeLiteralW and
 * DecodeLiteralA turn such a form back into wide or narrow text, and LW and LA decode a literal in
 * place. Decoded texts are cached per stored-form address, one node each, and stay valid until
 * FreeDecodedLiterals. The fixture routes the decoder's allocations through the counting functions
 * below and empties both caches before and after each test, so every test starts from zero cached
 * nodes and zero counted allocations. The tests cover round trips, the shape of the stored form,
 * caching, allocation failure, freeing, malformed input and first use from several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "text/stored_text.h"

using brisane::text::CachedLiteralCountA;
using brisane::text::CachedLiteralCountW;
using brisane::text::LiteralAllocator;
using brisane::text::SetLiteralAllocator;

namespace {

// Shared by the allocator functions and the tests: the number of allocations made, and a switch
// that makes every allocation fail.
std::atomic<int> g_allocations{0};
std::atomic<bool> g_failAll{false};
// Returns null without counting while g_failAll is set, so a failed attempt leaves the count
// unchanged.
void* CountingAllocate(std::size_t n) {
  if (g_failAll) return nullptr;
  ++g_allocations;
  return std::malloc(n);
}
void CountingRelease(void* p) {
  std::free(p);
}

// Fails only the n-th allocation (1-based) after arming.
std::atomic<int> g_failAt{0};
// Counts down before checking. With g_failAt = 2 the first call moves it to 1 and allocates, and
// the second moves it to 0 and returns null. Later calls take it below zero and always allocate,
// so it must be re-armed before each attempt that should fail.
void* FailNthAllocate(std::size_t n) {
  if (--g_failAt == 0) return nullptr;
  return std::malloc(n);
}

// Clears the caches before installing the counting allocator, so nodes from earlier tests are
// released by the allocator that made them.
class LiteralDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeDecodedLiterals();
    // Keeps the allocator that was installed before, so TearDown can put it back.
    previous_ = SetLiteralAllocator({&CountingAllocate, &CountingRelease});
    g_allocations = 0;
    g_failAll = false;
  }
  void TearDown() override {
    FreeDecodedLiterals();
    SetLiteralAllocator(previous_);
  }
  LiteralAllocator previous_{};
};

}  // namespace

// Covers ASCII, Chinese, an empty text, escapes with a format sign, and a character outside the
// basic plane, in both widths.
TEST_F(LiteralDecoderTest, DecodesAsciiChineseAndEmptyTexts) {
  EXPECT_STREQ(LW("Brisane"), L"Brisane");
  EXPECT_STREQ(LW("一键重装系统"), L"一键重装系统");
  EXPECT_STREQ(LW(""), L"");
  EXPECT_STREQ(LA("IsWow64Process"), "IsWow64Process");
  EXPECT_STREQ(LA("下载"), "下载");
  EXPECT_STREQ(LW("a\\b\tc\r\n%s"), L"a\\b\tc\r\n%s");
  EXPECT_STREQ(LW("emoji 😀 end"), L"emoji 😀 end");
}

// Every character must lie in 0x21..0x7E, so the stored form holds no spaces or control bytes, and
// the plain word must not appear in it.
TEST_F(LiteralDecoderTest, StoredFormIsPrintableAsciiWithoutThePlainText) {
  const char* stored = STORED("C:\\Windows\\System32\\bcdedit.exe");
  ASSERT_NE(stored, nullptr);
  for (const char* p = stored; *p; ++p) {
    EXPECT_GE(*p, 0x21);
    EXPECT_LE(*p, 0x7E);
  }
  EXPECT_EQ(std::strstr(stored, "Windows"), nullptr);
  // Each byte of the text becomes two characters, plus one more. The 31-byte path gives 1 + 62 =
  // 63 characters.
  EXPECT_EQ(std::strlen(stored), 1 + 2 * std::strlen("C:\\Windows\\System32\\bcdedit.exe"));
}

TEST_F(LiteralDecoderTest, SecondDecodeReturnsSamePointerAndAllocatesNothing) {
  auto decode = [] { return LW("cached once"); };
  const wchar_t* first = decode();
  // SetUp reset the counter, so this value counts only the first decode.
  const int afterFirst = g_allocations;
  EXPECT_EQ(afterFirst, 2);  // work buffer and node
  const wchar_t* second = decode();
  EXPECT_EQ(first, second);
  EXPECT_EQ(g_allocations, afterFirst);
  EXPECT_EQ(CachedLiteralCountW(), 1u);
}

// The cache is keyed by the stored form's address, not its content, so two equal literals give two
// nodes with equal text.
TEST_F(LiteralDecoderTest, SameContentAtTwoAddressesGivesTwoNodes) {
  const char* a = STORED("twin");
  const char* b = STORED("twin");
  ASSERT_NE(a, b);
  const wchar_t* ta = DecodeLiteralW(a);
  const wchar_t* tb = DecodeLiteralW(b);
  EXPECT_NE(ta, tb);
  EXPECT_STREQ(ta, tb);
  EXPECT_EQ(CachedLiteralCountW(), 2u);
}

// One stored form may be decoded in both widths, and each width keeps its own node in its own
// cache.
TEST_F(LiteralDecoderTest, BothWidthsCacheSeparately) {
  const char* s = STORED("both widths");
  EXPECT_STREQ(DecodeLiteralW(s), L"both widths");
  EXPECT_STREQ(DecodeLiteralA(s), "both widths");
  EXPECT_EQ(CachedLiteralCountW(), 1u);
  EXPECT_EQ(CachedLiteralCountA(), 1u);
}

TEST_F(LiteralDecoderTest, AllocationFailureGivesFallbackAndRetriesLater) {
  const char* s = STORED("needs memory");
  for (int failAt : {1, 2}) {  // the work buffer, then the node
    SetLiteralAllocator({&FailNthAllocate, &CountingRelease});
    // With failAt = 2 the work buffer is allocated and the node is not, so the fallback text is
    // returned and nothing is cached.
    g_failAt = failAt;
    EXPECT_STREQ(DecodeLiteralW(s), L"Not enought memory") << failAt;
    EXPECT_EQ(CachedLiteralCountW(), 0u);
    // Re-armed because the wide decode used up the countdown.
    g_failAt = failAt;
    EXPECT_STREQ(DecodeLiteralA(s), "Not enought memory") << failAt;
    EXPECT_EQ(CachedLiteralCountA(), 0u);
    SetLiteralAllocator({&CountingAllocate, &CountingRelease});
    // Leaves both caches empty for the next round; the failed decodes cached nothing anyway.
    FreeDecodedLiterals();
  }
  // Every allocation now fails. After the switch is cleared, the same stored form decodes
  // correctly, so a failure is not remembered for it.
  g_failAll = true;
  EXPECT_STREQ(DecodeLiteralA(s), "Not enought memory");
  EXPECT_EQ(CachedLiteralCountA(), 0u);
  g_failAll = false;
  EXPECT_STREQ(DecodeLiteralW(s), L"needs memory");
  EXPECT_STREQ(DecodeLiteralA(s), "needs memory");
}

// Freeing clears both widths, and a later decode builds a new node rather than finding an old one.
TEST_F(LiteralDecoderTest, FreeEmptiesBothCachesAndDecodingStartsAfresh) {
  const char* s = STORED("fresh");
  DecodeLiteralW(s);
  DecodeLiteralA(s);
  FreeDecodedLiterals();
  EXPECT_EQ(CachedLiteralCountW(), 0u);
  EXPECT_EQ(CachedLiteralCountA(), 0u);
  EXPECT_STREQ(DecodeLiteralW(s), L"fresh");
  EXPECT_EQ(CachedLiteralCountW(), 1u);
}

// The bad form holds bytes outside the printable range of a stored form. Both it and an empty form
// must decode to an empty text.
TEST_F(LiteralDecoderTest, MalformedStoredFormGivesEmptyTextNotACrash) {
  static const char bad[] = "!\x01\x7F";
  EXPECT_STREQ(DecodeLiteralW(bad), L"");
  static const char empty[] = "";
  EXPECT_STREQ(DecodeLiteralA(empty), "");
}

// Each std::string copy puts the same stored form at its own heap address, so 64 cache keys are
// expected.
TEST_F(LiteralDecoderTest, ConcurrentFirstUseKeepsOneNodePerStoredForm) {
  constexpr int kForms = 64;
  // Distinct stored forms: copies of one stored form at different addresses.
  std::vector<std::string> forms(kForms, std::string(STORED("shared by threads")));
  std::vector<std::thread> threads;
  // Each thread writes only its own row, holding the pointer it last got for each form, so the
  // rows need no locking.
  std::vector<std::vector<const wchar_t*>> seen(4, std::vector<const wchar_t*>(kForms));
  for (int t = 0; t < 4; ++t) {
    // Thread t starts at form t*7 (0, 7, 14, 21), so the threads reach the same form at different
    // moments and race on first use.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round)
        for (int i = 0; i < kForms; ++i)
          seen[t][(i + t * 7) % kForms] = DecodeLiteralW(forms[(i + t * 7) % kForms].c_str());
    });
  }
  for (auto& th : threads) th.join();
  // Exactly one node per form shows that no racing decode added a duplicate.
  EXPECT_EQ(CachedLiteralCountW(), static_cast<std::size_t>(kForms));
  for (int i = 0; i < kForms; ++i) {
    EXPECT_STREQ(seen[0][i], L"shared by threads");
    // Every thread must have received the same cached pointer for a form, not just equal text.
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t][i], seen[0][i]);
  }
}
