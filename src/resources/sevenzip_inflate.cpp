#include "resources/sevenzip_inflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace brisane::sevenzip {
namespace {

constexpr std::size_t kHistory = 32768;      // the farthest a match reaches back
constexpr std::size_t kOutChunk = 1u << 20;  // output decoded between hand-outs
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kSlack = 32;  // matches are copied in 8-byte words and may overshoot
// Decoding stops at this window position; one more match still fits behind it.
constexpr std::size_t kLimit = kHistory + kOutChunk;
constexpr std::size_t kInputChunk = 1u << 20;

// Table entries: bits 0-7 the bits to consume (the code and the extra bits after it; for a
// sub-table pointer the root bits), 8-11 the code's own length (for a sub-table pointer: its
// index bits), 12-15 the kind, 16-31 the value (literal, length or distance base, sub-table
// start). A length or distance then takes its code and extra bits with one shift.
constexpr std::uint32_t kLiteral = 0x0000;  // also: a distance
constexpr std::uint32_t kLength = 0x1000;
constexpr std::uint32_t kEndOfBlock = 0x2000;
constexpr std::uint32_t kSubTable = 0x4000;
constexpr std::uint32_t kInvalid = 0x8000;
constexpr std::uint32_t kKindMask = 0xF000;

// A symbol's entry before its code length is known: the extra bits stand in the low byte.
constexpr std::uint32_t Entry(std::uint32_t value, std::uint32_t extra, std::uint32_t kind) {
  return value << 16 | kind | extra;
}
constexpr unsigned TotalBits(std::uint32_t e) {
  return e & 0xFF;
}
constexpr unsigned CodeLength(std::uint32_t e) {
  return (e >> 8) & 0xF;
}
constexpr std::uint32_t Value(std::uint32_t e) {
  return e >> 16;
}

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

std::uint32_t LitLenSymbol(unsigned s) {
  if (s < 256) return Entry(s, 0, kLiteral);
  if (s == 256) return Entry(0, 0, kEndOfBlock);
  if (s < 286) return Entry(kLengthBase[s - 257], kLengthExtra[s - 257], kLength);
  return kInvalid;
}
std::uint32_t DistSymbol(unsigned s) {
  return s < 30 ? Entry(kDistBase[s], kDistExtra[s], kLiteral) : kInvalid;
}
std::uint32_t PlainSymbol(unsigned s) {
  return Entry(s, 0, kLiteral);
}

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

constexpr auto kReversedBytes = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    for (unsigned bit = 0; bit < 8; ++bit) table[i] |= static_cast<std::uint8_t>(((i >> bit) & 1) << (7 - bit));
  }
  return table;
}();

// A code's bits in stream order (codes of at most 15 bits).
unsigned Reverse(unsigned code, unsigned bits) {
  return (unsigned{kReversedBytes[code & 0xFF]} << 8 | kReversedBytes[(code >> 8) & 0xFF]) >> (16 - bits);
}

// The lookup table of a canonical Huffman code given by its code lengths: indexed by the
// next `rootBits` bits of the stream; longer codes continue in sub-tables behind the root.
// False for an over-subscribed code, or an incomplete one other than a lone one-bit code
// (which Deflate allows); codes left unused decode as invalid.
template <typename Symbol>
bool BuildTable(const std::uint8_t* lengths, unsigned n, unsigned rootBits, Symbol symbol,
                std::vector<std::uint32_t>& table) {
  unsigned count[16] = {};
  for (unsigned s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  int left = 1;
  unsigned maxLen = 0;
  for (unsigned len = 1; len <= 15; ++len) {
    left = left * 2 - static_cast<int>(count[len]);
    if (left < 0) return false;
    if (count[len]) maxLen = len;
  }
  if (left > 0 && maxLen > 1) return false;
  // The symbols by code length, in symbol order within a length: the canonical order.
  unsigned next[16] = {};
  for (unsigned len = 1; len < 15; ++len) next[len + 1] = next[len] + count[len];
  std::uint16_t sorted[288];
  unsigned total = 0;
  for (unsigned s = 0; s < n; ++s) {
    if (lengths[s]) sorted[next[lengths[s]]++] = static_cast<std::uint16_t>(s), ++total;
  }
  table.assign(std::size_t{1} << rootBits, kInvalid);
  const unsigned subBits = maxLen > rootBits ? maxLen - rootBits : 0;
  unsigned code = 0, codeLen = 0;  // canonical codes in increasing order, first bit highest
  unsigned lastTop = ~0u;
  std::size_t subStart = 0;
  for (unsigned i = 0; i < total; ++i, ++code) {
    const unsigned s = sorted[i], len = lengths[s];
    code <<= len - codeLen;
    codeLen = len;
    const std::uint32_t entry = symbol(s);
    const unsigned reversed = Reverse(code, len);
    if (len <= rootBits) {
      for (std::size_t at = reversed; at < (std::size_t{1} << rootBits); at += std::size_t{1} << len) {
        table[at] = (entry + len) | len << 8;
      }
      continue;
    }
    const unsigned top = code >> (len - rootBits);
    if (top != lastTop) {  // codes sharing their first root bits are consecutive
      lastTop = top;
      subStart = table.size();
      table.resize(subStart + (std::size_t{1} << subBits), kInvalid);
      table[reversed & ((1u << rootBits) - 1)] =
          static_cast<std::uint32_t>(subStart) << 16 | subBits << 8 | kSubTable | rootBits;
    }
    const unsigned rest = len - rootBits;
    for (std::size_t at = reversed >> rootBits; at < (std::size_t{1} << subBits); at += std::size_t{1} << rest) {
      table[subStart + at] = (entry + rest) | rest << 8;
    }
  }
  return true;
}

}  // namespace

Inflater::Inflater(ByteSource& source, std::uint64_t offset, std::uint64_t size)
    : source_(source), next_(offset), left_(size) {
  input_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kInputChunk, size)));
  in_ = inEnd_ = input_.data();
  // Left unfilled: a non-solid archive starts one decoder per file, and clearing a whole
  // window each time cost more than decoding a small file. Matches never reach before the
  // output written so far.
  window_.reset(new std::uint8_t[kLimit + kMaxMatch + kSlack]);
}

bool Inflater::Next(std::size_t max, const std::uint8_t** data, std::size_t* size) {
  *size = 0;
  if (given_ == out_) {
    if (state_ == State::kBroken) return false;
    if (state_ == State::kEnded) return true;
    if (out_ >= kLimit) Slide();
    if (!Decode()) return state_ = State::kBroken, false;
  }
  *data = window_.get() + given_;
  *size = std::min(max, out_ - given_);
  given_ += *size;
  return true;
}

void Inflater::Slide() {
  std::memmove(window_.get(), window_.get() + out_ - kHistory, kHistory);
  out_ = given_ = kHistory;
}

bool Inflater::Decode() {
  while (out_ < kLimit) {
    switch (state_) {
      case State::kBlockHeader:
        if (!ReadBlockHeader()) return false;
        break;
      case State::kStored:
        if (!CopyStored(window_.get() + kLimit)) return false;
        break;
      case State::kHuffman:
        if (!DecodeHuffman(window_.get() + kLimit)) return false;
        break;
      case State::kEnded:
        return true;
      case State::kBroken:
        return false;
    }
  }
  return true;
}

// Moves the unread input to the front of the buffer and reads more behind it.
bool Inflater::LoadInput() {
  const std::size_t kept = static_cast<std::size_t>(inEnd_ - in_);
  std::memmove(input_.data(), in_, kept);
  const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left_, input_.size() - kept));
  if (piece == 0 || !source_.ReadAt(next_, input_.data() + kept, piece)) return false;
  next_ += piece, left_ -= piece;
  in_ = input_.data();
  inEnd_ = input_.data() + kept + piece;
  return true;
}

// Tops the bit buffer up to at least 56 bits near the end of the input. Past the end of the
// stream it feeds zero bytes; more than the buffer holds means the stream was cut short.
bool Inflater::SlowRefill() {
  if (left_ > 0 && !LoadInput()) return false;
  if (inEnd_ - in_ >= 8) {
    bits_ |= Load64(in_) << count_;
    in_ += (63 - count_) >> 3;
    count_ |= 56;
    return true;
  }
  while (count_ < 56) {
    std::uint64_t byte = 0;
    if (in_ < inEnd_) {
      byte = *in_++;
    } else if (++phantom_ > 8) {
      return false;
    }
    bits_ |= byte << count_;
    count_ += 8;
  }
  return true;
}

// The block headers' bit reading; the Huffman loop keeps its own copies in registers.
bool Inflater::Refill() {
  if (inEnd_ - in_ < 8) return SlowRefill();
  bits_ |= Load64(in_) << count_;
  in_ += (63 - count_) >> 3;
  count_ |= 56;
  return true;
}

std::uint32_t Inflater::Take(unsigned n) {
  const auto v = static_cast<std::uint32_t>(bits_) & ((1u << n) - 1);
  bits_ >>= n, count_ -= n;
  return v;
}

bool Inflater::ReadBlockHeader() {
  if (!Refill()) return false;
  lastBlock_ = Take(1) != 0;
  switch (Take(2)) {
    case 0: {  // stored: byte-aligned length and its complement
      Take(count_ & 7);
      if (!Refill()) return false;
      storedLeft_ = Take(16);
      if (Take(16) != (~storedLeft_ & 0xFFFF)) return false;
      state_ = State::kStored;
      return true;
    }
    case 1:
      if (!fixedTables_) {
        std::uint8_t lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        std::uint8_t distLengths[32];
        std::fill(distLengths, distLengths + 32, 5);
        BuildTable(lengths, 288, kLitLenRootBits, LitLenSymbol, litLen_);
        BuildTable(distLengths, 32, kDistRootBits, DistSymbol, dist_);
        fixedTables_ = true;
      }
      state_ = State::kHuffman;
      return true;
    case 2:
      fixedTables_ = false;
      if (!ReadDynamicTables()) return false;
      state_ = State::kHuffman;
      return true;
    default:
      return false;
  }
}

bool Inflater::ReadDynamicTables() {
  if (!Refill()) return false;
  const unsigned numLitLen = Take(5) + 257, numDist = Take(5) + 1, numCodeLen = Take(4) + 4;
  if (numLitLen > 286 || numDist > 30) return false;
  std::uint8_t codeLengths[19] = {};
  for (unsigned i = 0; i < numCodeLen; ++i) {
    if (!Refill()) return false;
    codeLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(Take(3));
  }
  std::vector<std::uint32_t> codeLengthTable;
  if (!BuildTable(codeLengths, 19, 7, PlainSymbol, codeLengthTable)) return false;
  std::uint8_t lengths[286 + 30] = {};
  const unsigned total = numLitLen + numDist;
  for (unsigned n = 0; n < total;) {
    if (!Refill()) return false;
    const std::uint32_t e = codeLengthTable[bits_ & 0x7F];
    if (e & kInvalid) return false;
    Take(TotalBits(e));
    const unsigned symbol = Value(e);
    if (symbol < 16) {
      lengths[n++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    unsigned repeat;
    if (symbol == 16) {
      if (n == 0) return false;
      value = lengths[n - 1];
      repeat = 3 + Take(2);
    } else if (symbol == 17) {
      repeat = 3 + Take(3);
    } else {
      repeat = 11 + Take(7);
    }
    if (repeat > total - n) return false;
    std::fill(lengths + n, lengths + n + repeat, value);
    n += repeat;
  }
  if (lengths[256] == 0) return false;  // no end-of-block code
  return BuildTable(lengths, numLitLen, kLitLenRootBits, LitLenSymbol, litLen_) &&
         BuildTable(lengths + numLitLen, numDist, kDistRootBits, DistSymbol, dist_);
}

bool Inflater::CopyStored(std::uint8_t* end) {
  std::uint8_t* out = window_.get() + out_;
  bool ok = true;
  while (storedLeft_ > 0 && out < end) {
    if (count_ >= 8) {  // bytes already in the bit buffer come first
      if (count_ / 8 <= phantom_) {
        ok = false;
        break;
      }
      *out++ = static_cast<std::uint8_t>(bits_);
      bits_ >>= 8, count_ -= 8;
      --storedLeft_;
      continue;
    }
    bits_ = 0;  // what was loaded ahead is read again from the input
    if (in_ == inEnd_ && (left_ == 0 || !LoadInput())) {
      ok = false;
      break;
    }
    const std::size_t n = std::min<std::size_t>(
        {storedLeft_, static_cast<std::size_t>(inEnd_ - in_), static_cast<std::size_t>(end - out)});
    std::memcpy(out, in_, n);
    out += n, in_ += n;
    storedLeft_ -= static_cast<std::uint32_t>(n);
  }
  out_ = static_cast<std::size_t>(out - window_.get());
  if (!ok) return false;
  if (storedLeft_ == 0) return EndBlock();
  return true;
}

bool Inflater::EndBlock() {
  if (!lastBlock_) {
    state_ = State::kBlockHeader;
    return true;
  }
  if (phantom_ * 8 > count_) return false;  // the stream ended before its last code
  state_ = State::kEnded;
  return true;
}

bool Inflater::DecodeHuffman(std::uint8_t* const end) {
  // The hot loop works on locals: writes through the output pointer could alias members.
  std::uint8_t* const window = window_.get();
  std::uint8_t* out = window + out_;
  const std::uint8_t* in = in_;
  const std::uint8_t* inEnd = inEnd_;
  std::uint64_t bits = bits_;
  unsigned count = count_;
  const std::uint32_t* const litLen = litLen_.data();
  const std::uint32_t* const dist = dist_.data();
  bool ok = true, blockEnded = false;
  auto save = [&] {
    out_ = static_cast<std::size_t>(out - window);
    in_ = in, bits_ = bits, count_ = count;
  };
  auto take = [&](unsigned n) {
    const auto v = static_cast<std::uint32_t>(bits) & ((1u << n) - 1);
    bits >>= n, count -= n;
    return v;
  };
  while (out < end) {
    // One refill covers a whole length and distance pair: at most 15+5+15+13 bits.
    if (inEnd - in >= 8) {
      bits |= Load64(in) << count;
      in += (63 - count) >> 3;
      count |= 56;
    } else {
      save();  // near the end of the input buffer: refill byte by byte or load more
      if (!SlowRefill()) return false;
      in = in_, inEnd = inEnd_, bits = bits_, count = count_;
    }
    std::uint32_t e = litLen[bits & ((1u << kLitLenRootBits) - 1)];
    if (e & kSubTable) {
      take(kLitLenRootBits);
      e = litLen[Value(e) + (bits & ((1u << CodeLength(e)) - 1))];
    }
    std::uint64_t saved = bits;
    take(TotalBits(e));
    if ((e & kKindMask) == kLiteral) {
      *out++ = static_cast<std::uint8_t>(Value(e));
      // Literals come in runs: a second one still fits in the bits of this refill.
      e = litLen[bits & ((1u << kLitLenRootBits) - 1)];
      if ((e & kKindMask) == kLiteral) {
        take(TotalBits(e));
        *out++ = static_cast<std::uint8_t>(Value(e));
      }
      continue;
    }
    if (!(e & kLength)) {
      blockEnded = (e & kEndOfBlock) != 0;
      ok = blockEnded;
      break;
    }
    const std::uint32_t length =
        Value(e) + ((static_cast<std::uint32_t>(saved) & ((1u << TotalBits(e)) - 1)) >> CodeLength(e));
    e = dist[bits & ((1u << kDistRootBits) - 1)];
    if (e & kSubTable) {
      take(kDistRootBits);
      e = dist[Value(e) + (bits & ((1u << CodeLength(e)) - 1))];
    }
    if (e & kInvalid) {
      ok = false;
      break;
    }
    saved = bits;
    take(TotalBits(e));
    const std::uint32_t distance =
        Value(e) + ((static_cast<std::uint32_t>(saved) & ((1u << TotalBits(e)) - 1)) >> CodeLength(e));
    if (distance > static_cast<std::size_t>(out - window)) {
      ok = false;
      break;
    }
    const std::uint8_t* from = out - distance;
    std::uint8_t* const stop = out + length;
    if (distance >= 8) {  // whole words; each reads only bytes already written
      std::memcpy(out, from, 8);
      std::memcpy(out + 8, from + 8, 8);
      while (out + 16 < stop) {
        out += 16, from += 16;
        std::memcpy(out, from, 8);
        std::memcpy(out + 8, from + 8, 8);
      }
      out = stop;
    } else if (distance == 1) {
      std::memset(out, *from, length);
      out = stop;
    } else {
      do *out++ = *from++;
      while (out < stop);
    }
  }
  save();
  if (!ok) return false;
  return blockEnded ? EndBlock() : true;
}

}  // namespace brisane::sevenzip
