// Decoder of raw Deflate streams (RFC 1951) for the 7z reader. It pulls the packed bytes
// from a ByteSource range and hands its output out in pieces straight from its window, so
// that a folder of any size decodes in bounded memory without copying the output again.
// Table-driven: one table lookup per literal, length or distance code, one refill of a
// 64-bit bit buffer per symbol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "resources/sevenzip_archive.h"

namespace brisane::sevenzip {

class Inflater {
 public:
  // The stream is `size` bytes at `offset` of `source`.
  Inflater(ByteSource& source, std::uint64_t offset, std::uint64_t size);

  // The stream's next bytes: at most `max` of them, and none only once the stream has ended.
  // The bytes stay valid until the next call. False when the stream is damaged or cut short.
  bool Next(std::size_t max, const std::uint8_t** data, std::size_t* size);

  // Lookup table entries: codes longer than the root bits continue in a sub-table.
  static constexpr int kLitLenRootBits = 11;
  static constexpr int kDistRootBits = 8;

 private:
  enum class State { kBlockHeader, kStored, kHuffman, kEnded, kBroken };

  bool Decode();  // fills the window as far as it goes; false on damage
  bool DecodeHuffman(std::uint8_t* limit);
  bool ReadBlockHeader();
  bool ReadDynamicTables();
  bool CopyStored(std::uint8_t* end);
  bool EndBlock();
  bool SlowRefill();
  bool Refill();                   // at least 56 bits in bits_, or false at the stream's end
  std::uint32_t Take(unsigned n);  // the next n bits
  bool LoadInput();
  void Slide();

  ByteSource& source_;
  std::uint64_t next_;  // next unread offset in the source
  std::uint64_t left_;  // packed bytes not yet read from the source
  std::vector<std::uint8_t> input_;
  const std::uint8_t* in_ = nullptr;
  const std::uint8_t* inEnd_ = nullptr;
  std::uint64_t bits_ = 0;  // bit buffer, next bit lowest
  unsigned count_ = 0;      // valid bits in bits_
  unsigned phantom_ = 0;    // zero bytes fed in past the end of the stream

  std::unique_ptr<std::uint8_t[]> window_;  // history, then output not yet handed out, then slack
  std::size_t out_ = 0;                     // write position in window_
  std::size_t given_ = 0;                   // output before this has been handed out

  State state_ = State::kBlockHeader;
  bool lastBlock_ = false;
  bool fixedTables_ = false;  // the tables hold the fixed code
  std::uint32_t storedLeft_ = 0;
  std::vector<std::uint32_t> litLen_;
  std::vector<std::uint32_t> dist_;
};

}  // namespace brisane::sevenzip
