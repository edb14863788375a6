#include "catalogue/range_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace brisane::catalogue {
namespace {

// Every byte of [0, total) lies in exactly one segment.
void ExpectTiles(const RangePlan& plan) {
  auto segs = plan.Segments();
  std::sort(segs.begin(), segs.end(), [](auto& a, auto& b) { return a.begin < b.begin; });
  std::uint64_t at = 0;
  for (auto& s : segs) {
    EXPECT_EQ(s.begin, at);
    EXPECT_LE(s.done, s.end - s.begin);
    at = s.end;
  }
  EXPECT_EQ(at, plan.Total());
}

TEST(RangePlanTest, FreshCutsIntoEqualPartsNoSmallerThanTheMinimum) {
  struct Case {
    std::uint64_t total;
    int parts;
    std::uint64_t minPart;
    std::size_t expected;
  };
  for (const Case& c : {Case{1000, 4, 100, 4}, Case{1000, 4, 400, 2}, Case{1000, 4, 5000, 1}, Case{7, 3, 1, 3},
                        Case{0, 4, 1, 0}, Case{1, 8, 0, 1}}) {
    RangePlan plan = RangePlan::Fresh(c.total, c.parts, c.minPart);
    EXPECT_EQ(plan.Segments().size(), c.expected) << c.total << "/" << c.parts;
    ExpectTiles(plan);
  }
}

TEST(RangePlanTest, IdleConnectionsSplitTheLargestBusyPiece) {
  RangePlan plan = RangePlan::Fresh(1000, 2, 100);
  auto a = plan.Claim(0, 100), b = plan.Claim(1, 100);
  ASSERT_TRUE(a && b);
  plan.Advance(*a, 500);  // the first half is finished
  plan.Release(*a);
  plan.Advance(*b, 100);  // 400 left in the second
  auto c = plan.Claim(0, 100);
  ASSERT_TRUE(c);
  EXPECT_EQ(plan.At(*c).begin, 800u);
  EXPECT_EQ(plan.At(*c).end, 1000u);
  EXPECT_EQ(plan.At(*b).end, 800u);  // the busy owner now stops at the cut
  ExpectTiles(plan);
  plan.Advance(*b, 1000);  // cannot write past its end
  EXPECT_EQ(plan.At(*b).done, 300u);
  // 200 left in one piece: no split below twice the minimum.
  EXPECT_FALSE(plan.Claim(2, 101));
}

TEST(RangePlanTest, RandomWorkAlwaysTilesAndCompletes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    RangePlan plan = RangePlan::Fresh(1 + rng() % 100000, 1 + rng() % 8, 1 + rng() % 5000);
    std::vector<std::optional<std::size_t>> held(4);
    int guard = 0;
    while (!plan.Complete() && ++guard < 100000) {
      int c = rng() % 4;
      if (!held[c]) {
        held[c] = plan.Claim(c, 64);
        continue;
      }
      plan.Advance(*held[c], 1 + rng() % 3000);
      if (plan.At(*held[c]).Remaining() == 0 || rng() % 10 == 0) {
        plan.Release(*held[c]);
        held[c].reset();
      }
    }
    ASSERT_TRUE(plan.Complete());
    ExpectTiles(plan);
  }
}

TEST(RangePlanTest, ResumeRecordRoundTripsAndRefusesDamage) {
  RangePlan plan = RangePlan::Fresh(1000, 3, 1);
  auto a = plan.Claim(0, 1);
  plan.Advance(*a, 120);
  auto b = plan.Claim(1, 1);
  plan.Claim(2, 1);
  plan.Claim(3, 1);  // splits
  plan.Advance(*b, 7);
  const std::string text = plan.Serialize("http://127.0.0.1:1/a b", "\"etag\"");
  auto back = RangePlan::Parse(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->url, "http://127.0.0.1:1/a b");
  EXPECT_EQ(back->validator, "\"etag\"");
  EXPECT_EQ(back->plan.Done(), 127u);
  EXPECT_EQ(back->plan.Owners(), 0);
  ExpectTiles(back->plan);

  for (std::string bad :
       std::vector<std::string>{"", "junk", text.substr(0, text.size() - 4),
                                "brisane-partial 2\nurl u\ntotal 10\nsegment 0 5 0\nend\n",    // gap at the end
                                "brisane-partial 2\nurl u\ntotal 10\nsegment 0 10 11\nend\n",  // done beyond end
                                "brisane-partial 2\nurl u\ntotal 10\nsegment 0 6 0\nsegment 5 10 0\nend\n",  // overlap
                                "brisane-partial 2\nurl u\ntotal 1x\nsegment 0 10 0\nend\n",
                                "brisane-partial 2\ntotal 10\nsegment 0 10 0\nend\n"}) {
    EXPECT_FALSE(RangePlan::Parse(bad)) << bad;
  }
}

// A record read back claims bytes; the partial file beside it proves only those below its
// size. What the record claims past that is fetched again, what lies below it is kept.
TEST(RangePlanTest, AResumeRecordIsBelievedOnlyAsFarAsThePartialFileGoes) {
  constexpr std::uint64_t M = 1000000;
  struct Case {
    const char* name;
    std::string segments;  // "segment begin end done" lines of a record of 10 MB
    std::uint64_t fileSize;
    std::vector<std::uint64_t> done;  // each segment's bytes kept, in the record's order
    std::uint64_t firstFetch;         // where the first connection asks to start
  };
  const Case cases[] = {
      {"all done over a 3.1 MB file", "segment 0 10000000 10000000\n", 3100000, {3100000}, 3100000},
      {"four pieces all done over 6 MB",
       "segment 0 2500000 2500000\nsegment 2500000 5000000 2500000\nsegment 5000000 7500000 2500000\n"
       "segment 7500000 10000000 2500000\n",
       6 * M,
       {2500000, 2500000, 1000000, 0},
       5 * M + 1000000},
      {"a record that agrees with its file",
       "segment 0 5000000 1200000\nsegment 5000000 10000000 300000\n",
       10 * M,
       {1200000, 300000},
       1200000},
      {"no partial file", "segment 0 5000000 1200000\nsegment 5000000 10000000 5000000\n", 0, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resume = RangePlan::Parse("brisane-partial 2\nurl http://127.0.0.1/a\nvalidator \"v\"\ntotal 10000000\n" +
                                   c.segments + "end\n");
    ASSERT_TRUE(resume);
    RangePlan& plan = resume->plan;
    std::uint64_t claimed = plan.Done(), kept = 0;
    for (std::uint64_t d : c.done) kept += d;
    EXPECT_EQ(plan.KeepBelow(c.fileSize), claimed - kept);
    ASSERT_EQ(plan.Segments().size(), c.done.size());
    for (std::size_t i = 0; i < c.done.size(); ++i) EXPECT_EQ(plan.At(i).done, c.done[i]) << "segment " << i;
    ExpectTiles(plan);
    EXPECT_FALSE(plan.Complete());
    const auto first = plan.Claim(0, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(plan.At(*first).Next(), c.firstFetch);
  }
}

// The address and the validator come from outside: a line break in them must neither end
// their line early nor add lines to the record.
TEST(RangePlanTest, ResumeRecordKeepsLineBreaksInServerTextsOnTheirLine) {
  const RangePlan plan = RangePlan::Fresh(100, 1, 1);
  const std::string url = "http://127.0.0.1/a%20b\r\nsegment 0 100 100\nend";
  const std::string validator = "\"tag\"\rtotal 5\n\x7F%";
  const std::string text = plan.Serialize(url, validator);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;  // head, url, validator, total, segment, end
  EXPECT_EQ(text.find('\r'), std::string::npos);
  auto back = RangePlan::Parse(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->url, url);
  EXPECT_EQ(back->validator, validator);
  EXPECT_EQ(back->plan.Done(), 0u);
  for (std::string bad : {"brisane-partial 2\nurl u%0\ntotal 10\nsegment 0 10 0\nend\n",
                          "brisane-partial 2\nurl u%zz\ntotal 10\nsegment 0 10 0\nend\n",
                          "brisane-partial 2\nurl u\x01\ntotal 10\nsegment 0 10 0\nend\n",
                          "brisane-partial 1\nurl u\ntotal 10\nsegment 0 10 0\nend\n"}) {  // an older record
    EXPECT_FALSE(RangePlan::Parse(bad)) << bad;
  }
}

TEST(ContentRangeTest, ParsesValidHeadersOnly) {
  auto r = ParseContentRange("bytes 0-0/1234");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 0u);
  EXPECT_EQ(r->last, 0u);
  EXPECT_EQ(*r->total, 1234u);
  auto star = ParseContentRange("bytes 10-19/*");
  ASSERT_TRUE(star);
  EXPECT_FALSE(star->total);
  for (const char* bad : {"", "bytes", "bytes 5-4/10", "bytes 0-9/9", "items 0-1/2", "bytes -1/2", "bytes 0-1/x",
                          "bytes 0-99999999999999999999/1"}) {
    EXPECT_FALSE(ParseContentRange(bad)) << bad;
  }
}

TEST(SpeedMeterTest, MeasuresOverTheRecentWindow) {
  SpeedMeter m;
  EXPECT_EQ(m.BytesPerSecond(), 0u);
  m.Sample(0, 0);
  m.Sample(1000, 500);
  EXPECT_EQ(m.BytesPerSecond(), 500u);
  for (std::uint64_t t = 2000; t <= 10000; t += 1000) m.Sample(t, 500);  // stalled
  EXPECT_EQ(m.BytesPerSecond(), 0u);
}

}  // namespace
}  // namespace brisane::catalogue
