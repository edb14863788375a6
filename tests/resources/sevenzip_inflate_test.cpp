#include "resources/sevenzip_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using namespace brisane::sevenzip;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Deflate(const Bytes& in, int level, int strategy) {
  z_stream zs{};
  deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, strategy);
  Bytes out(deflateBound(&zs, in.size()) + 16);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The whole stream through Inflater, in pieces of at most `piece` bytes; false when refused.
// Stops past `limit` bytes (a damaged stream may go on producing).
bool Inflate(const Bytes& packed, Bytes& out, std::size_t piece = 1u << 30, std::size_t limit = 64u << 20) {
  MemorySource source(packed.data(), packed.size());
  Inflater inflater(source, 0, packed.size());
  out.clear();
  for (;;) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!inflater.Next(piece, &data, &size)) return false;
    if (size == 0) return true;
    if (size > piece) return ADD_FAILURE() << "piece of " << size, false;
    out.insert(out.end(), data, data + size);
    if (out.size() > limit) return false;
  }
}

// zlib's verdict on a stream: the output, or false when it refuses it.
bool ZlibInflate(const Bytes& packed, Bytes& out, std::size_t limit) {
  z_stream zs{};
  inflateInit2(&zs, -MAX_WBITS);
  out.assign(limit + 1, 0);
  zs.next_in = const_cast<Bytef*>(packed.data());
  zs.avail_in = static_cast<uInt>(packed.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

Bytes Random(std::size_t n, unsigned seed) {
  Bytes v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

Bytes Text(std::size_t n, int letters, unsigned seed) {
  Bytes v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<std::uint8_t>('a' + rng() % letters);
  return v;
}

// Bits in stream order, for hand-made streams.
struct BitWriter {
  Bytes bytes;
  unsigned used = 0;
  void Put(unsigned value, unsigned bits) {  // low bit first
    for (unsigned i = 0; i < bits; ++i) {
      if (used % 8 == 0) bytes.push_back(0);
      bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (used % 8));
      ++used;
    }
  }
  void PutCode(unsigned code, unsigned bits) {  // Huffman codes go first bit highest
    for (unsigned i = bits; i-- > 0;) Put((code >> i) & 1, 1);
  }
};

TEST(Inflate, DecodesWhatZlibWrites) {
  Bytes mixed = Random(200000, 1);
  for (const Bytes& part : {Text(300000, 3, 2), Bytes(70000, 'x'), Random(600000, 3)}) {
    mixed.insert(mixed.end(), part.begin(), part.end());
  }
  Bytes repeats;  // a block repeated: matches reach back 20000 bytes across every hand-out
  const Bytes block = Random(20000, 4);
  for (int i = 0; i < 70; ++i) repeats.insert(repeats.end(), block.begin(), block.end());
  const struct {
    const char* name;
    Bytes data;
  } inputs[] = {{"empty", {}},
                {"one byte", {42}},
                {"random", Random(100000, 5)},
                {"text", Text(1200000, 4, 6)},
                {"zeros", Bytes(1500000, 0)},
                {"mixed", mixed},
                {"repeats", repeats}};
  for (const auto& input : inputs) {
    for (int level : {0, 1, 6, 9}) {
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE}) {
        const Bytes packed = Deflate(input.data, level, strategy);
        for (std::size_t piece : {std::size_t{1} << 30, std::size_t{4093}}) {
          Bytes out;
          SCOPED_TRACE(::testing::Message()
                       << input.name << " level " << level << " strategy " << strategy << " piece " << piece);
          ASSERT_TRUE(Inflate(packed, out, piece));
          ASSERT_TRUE(out == input.data) << "got " << out.size() << " bytes of " << input.data.size();
        }
      }
    }
  }
}

TEST(Inflate, RefusesACutStream) {
  const Bytes text = Text(200000, 5, 7);
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
    for (int level : {0, 6}) {
      const Bytes packed = Deflate(text, level, strategy);
      for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{3}, packed.size() / 2, packed.size() - 1}) {
        Bytes out;
        EXPECT_FALSE(Inflate(Bytes(packed.begin(), packed.begin() + keep), out))
            << "level " << level << " strategy " << strategy << " kept " << keep << " of " << packed.size();
      }
    }
  }
}

TEST(Inflate, RefusesMalformedStreams) {
  BitWriter reserved;  // block type 3
  reserved.Put(1, 1), reserved.Put(3, 2);

  BitWriter storedLength;  // stored block whose length and complement disagree
  storedLength.Put(1, 1), storedLength.Put(0, 2), storedLength.Put(0, 5);
  storedLength.Put(5, 16), storedLength.Put(0, 16);
  for (int i = 0; i < 5; ++i) storedLength.Put('a', 8);

  BitWriter tooFarBack;  // fixed code: a match of 3 at distance 1 before any output
  tooFarBack.Put(1, 1), tooFarBack.Put(1, 2);
  tooFarBack.PutCode(1, 7);  // length symbol 257
  tooFarBack.PutCode(0, 5);  // distance symbol 0
  tooFarBack.PutCode(0, 7);  // end of block

  BitWriter badDistance;  // fixed code: 'a', then a match with distance symbol 30
  badDistance.Put(1, 1), badDistance.Put(1, 2);
  badDistance.PutCode(0x30 + 'a', 8);
  badDistance.PutCode(1, 7), badDistance.PutCode(30, 5), badDistance.PutCode(0, 7);

  // Dynamic header helpers: 19 code length code lengths, then the code lengths themselves.
  auto dynamic = [](const std::vector<unsigned>& codeLengthLengths, unsigned numLitLen, unsigned numDist) {
    BitWriter w;
    w.Put(1, 1), w.Put(2, 2);
    w.Put(numLitLen - 257, 5), w.Put(numDist - 1, 5), w.Put(19 - 4, 4);
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (unsigned i = 0; i < 19; ++i) w.Put(codeLengthLengths[order[i]], 3);
    return w;
  };
  std::vector<unsigned> oversubscribed(19, 0);
  oversubscribed[0] = oversubscribed[1] = oversubscribed[2] = 1;  // three one-bit codes
  BitWriter overfull = dynamic(oversubscribed, 257, 1);
  overfull.Put(0, 16);

  std::vector<unsigned> twoCodes(19, 0);  // code '0': length 0; code '1': a run of zeros
  twoCodes[0] = 1, twoCodes[18] = 1;
  BitWriter noEnd = dynamic(twoCodes, 257, 1);  // 258 lengths, all zero: no end-of-block code
  noEnd.PutCode(1, 1), noEnd.Put(138 - 11, 7);
  noEnd.PutCode(1, 1), noEnd.Put(119 - 11, 7);
  noEnd.PutCode(0, 1);
  noEnd.Put(0, 16);

  const struct {
    const char* name;
    Bytes stream;
  } cases[] = {{"reserved block type", reserved.bytes},         {"stored length complement", storedLength.bytes},
               {"distance before the start", tooFarBack.bytes}, {"distance symbol 30", badDistance.bytes},
               {"over-subscribed code", overfull.bytes},        {"no end-of-block code", noEnd.bytes}};
  for (const auto& c : cases) {
    Bytes ours, theirs;
    EXPECT_FALSE(ZlibInflate(c.stream, theirs, 1000)) << c.name << ": the case itself is wrong";
    EXPECT_FALSE(Inflate(c.stream, ours)) << c.name;
  }
}

// Damaged streams: whatever zlib refuses is refused, whatever it decodes decodes the same.
TEST(Inflate, AgreesWithZlibOnDamagedStreams) {
  std::mt19937 rng(2052);
  const Bytes sources[] = {Text(20000, 26, 8), Random(3000, 9), Text(20000, 3, 10)};
  int refused = 0;
  for (int round = 0; round < 1200; ++round) {
    Bytes packed = Deflate(sources[round % 3], 6, round % 2 ? Z_FIXED : Z_DEFAULT_STRATEGY);
    for (unsigned flips = 1 + rng() % 3; flips > 0; --flips) {
      packed[rng() % packed.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    }
    if (rng() % 4 == 0) packed.resize(rng() % packed.size());
    Bytes ours, theirs;
    const bool zlibOk = ZlibInflate(packed, theirs, 50000);
    const bool ok = Inflate(packed, ours, 1u << 30, 50000);
    ASSERT_EQ(ok, zlibOk) << "round " << round;
    if (ok) {
      ASSERT_TRUE(ours == theirs) << "round " << round;
    }
    refused += !ok;
  }
  EXPECT_GT(refused, 100);  // the damage shows often enough to test the refusals
}

}  // namespace
