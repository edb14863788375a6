/*
 * Reads 7z archives from a ByteSource and streams their items to an ExtractHandler. Open checks
 * the 32-byte signature header and its CRCs, reads the next header, and ParseHeader walks it with
 * a bounds-checked Cursor, decoding an encoded header one level deep through DecodeFolder.
 * ReadStreamsInfo turns pack, folder and sub-stream records into Folders with offsets, sizes and
 * CRCs, and the file records map each non-empty item onto a folder and stream; only single-coder
 * Copy or Deflate folders are accepted. Extract plans which folders to decode and how far, may
 * hand folders to a FolderAhead, and feeds each item's bytes and check result to the handler.
 */
#include "resources/sevenzip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "resources/sevenzip_folders.h"
#include "resources/wide_text.h"

namespace brisane::sevenzip {
namespace {

// The six magic bytes at the start of every 7z archive.
constexpr std::uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// Signature (6), version (2), start-header CRC (4), next-header offset (8), size (8) and CRC (4),
// as Open reads them.
constexpr std::size_t kSignatureHeaderSize = 32;
// Limits of the archives this reader is for (the tool package: hundreds of items, a
// header of a few KiB); archives beyond them are refused as unsupported.
constexpr std::uint64_t kMaxHeaderSize = 64u << 20;
// Also lowered per header so that a count cannot exceed the bits it needs.
constexpr std::uint64_t kMaxCount = 1u << 20;  // files, folders and streams
constexpr std::size_t kChunk = kFolderPiece;
// Deflate cannot expand data by more than about 1032:1; larger claims are malformed.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Property ids of the 7z header records; each is read as a variable-length number.
enum Id : std::uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kName = 0x11,
  kMTime = 0x14,
  kWinAttributes = 0x15,
  kEncodedHeader = 0x17,
  kDummy = 0x19,
};

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint64_t Le64(const std::uint8_t* p) {
  return Le32(p) | std::uint64_t(Le32(p + 4)) << 32;
}

// zlib's crc32 takes a uInt length, so large spans are fed in pieces of at most 1 GiB.
std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
  uLong crc = crc32(0, nullptr, 0);
  while (n) {
    const uInt piece = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    crc = crc32(crc, p, piece);
    p += piece, n -= piece;
  }
  return static_cast<std::uint32_t>(crc);
}

// Bounds-checked cursor over a header. Any overrun sets `bad` and yields zeros.
class Cursor {
 public:
  Cursor(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool bad = false;

  std::size_t Left() const { return n_ - pos_; }
  std::size_t Pos() const { return pos_; }
  const std::uint8_t* Here() const { return p_ + pos_; }
  std::uint8_t Byte() {
    // Fail moves the position to the end, so every later read on this cursor also fails and yields
    // zeros.
    if (pos_ >= n_) return Fail(), 0;
    return p_[pos_++];
  }
  // Each leading 1-bit of the first byte adds one little-endian byte, and the first byte's low
  // bits under the first 0-bit form the top. Example: 0x85 then 0x20 gives 0x20 | 0x05 << 8 =
  // 0x520. A first byte of 0xFF reads eight more bytes.
  std::uint64_t Number() {
    const std::uint8_t first = Byte();
    std::uint8_t mask = 0x80;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      if ((first & mask) == 0) return value | (std::uint64_t(first & (mask - 1)) << (8 * i));
      value |= std::uint64_t(Byte()) << (8 * i);
      mask >>= 1;
    }
    return value;
  }
  // A count over the limit marks the cursor bad and yields 0, so loops sized by it do not run.
  std::uint64_t Count(std::uint64_t limit) {  // a count that cannot exceed `limit`
    const std::uint64_t v = Number();
    if (v > limit) Fail();
    return bad ? 0 : v;
  }
  std::uint32_t U32() {
    if (Left() < 4) return Fail(), 0;
    pos_ += 4;
    return Le32(p_ + pos_ - 4);
  }
  std::uint64_t U64() {
    if (Left() < 8) return Fail(), 0;
    pos_ += 8;
    return Le64(p_ + pos_ - 8);
  }
  // The length is checked before narrowing to size_t, so a huge claimed length fails instead of
  // wrapping.
  void Skip(std::uint64_t n) {
    if (n > Left()) return Fail();
    pos_ += static_cast<std::size_t>(n);
  }
  void SkipData() { Skip(Number()); }
  // Reads ids until `id`, skipping the data of others; false at kEnd or on damage.
  bool WaitFor(std::uint8_t id) {
    for (;;) {
      const std::uint64_t t = Number();
      if (bad || t == kEnd) return Fail(), false;
      if (t == id) return true;
      SkipData();
    }
  }
  // Bits are taken most significant first: for count 10, bytes 0xA0 0x40 set items 0, 2 and 9.
  std::vector<bool> Bits(std::size_t count) {
    std::vector<bool> v(count);
    std::uint8_t byte = 0, mask = 0;
    for (std::size_t i = 0; i < count && !bad; ++i) {
      if (mask == 0) byte = Byte(), mask = 0x80;
      v[i] = (byte & mask) != 0;
      mask >>= 1;
    }
    return v;
  }
  // A nonzero leading byte means every item is set and no bit field follows.
  std::vector<bool> BitsOrAll(std::size_t count) {
    if (Byte() != 0) return std::vector<bool>(count, true);
    return Bits(count);
  }
  void Fail() { bad = true, pos_ = n_; }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

struct Digests {
  std::vector<bool> defined;
  std::vector<std::uint32_t> values;
};

// Values are read only for defined entries; the others stay 0.
Digests ReadDigests(Cursor& c, std::size_t count) {
  Digests d;
  d.defined = c.BitsOrAll(count);
  d.values.assign(count, 0);
  for (std::size_t i = 0; i < count && !c.bad; ++i) {
    if (d.defined[i]) d.values[i] = c.U32();
  }
  return d;
}

}  // namespace

bool MemorySource::ReadAt(std::uint64_t offset, void* dst, std::size_t size) {
  // The form avoids overflow: with size_ 100, offset 90 and size 20, 20 > 10 refuses the read.
  if (offset > size_ || size > size_ - offset) return false;
  if (size) std::memcpy(dst, data_ + offset, size);
  return true;
}

// The three stream vectors run in parallel, one entry per unpacked stream.
struct Archive::StreamsInfo {
  std::vector<Folder> folders;
  std::vector<std::uint64_t> streamSizes;  // every unpacked stream, folder by folder
  std::vector<bool> streamHasCrc;
  std::vector<std::uint32_t> streamCrcs;
};

namespace {

OpenResult ReadStreamsInfo(Cursor& c, std::uint64_t archiveSize, Archive::StreamsInfo& info) {
  // Each counted thing needs at least one bit of header, so 100 bytes left allow a count of at
  // most 864.
  const std::uint64_t limit = std::min<std::uint64_t>(kMaxCount, c.Left() * 8 + 64);
  std::vector<std::uint64_t> packSizes;
  std::uint64_t packPos = 0;
  std::uint64_t id = c.Number();
  // packPos is relative to the end of the signature header; the loop below reads the pack stream
  // CRCs and discards them.
  if (id == kPackInfo) {
    packPos = c.Number();
    const std::uint64_t numPack = c.Count(limit);
    if (!c.WaitFor(kSize)) return OpenResult::kCorrupt;
    for (std::uint64_t i = 0; i < numPack && !c.bad; ++i) packSizes.push_back(c.Number());
    for (;;) {
      const std::uint64_t t = c.Number();
      if (c.bad || t == kEnd) break;
      if (t == kCrc) {
        ReadDigests(c, packSizes.size());
      } else {
        c.SkipData();
      }
    }
    id = c.Number();
  }
  std::vector<std::vector<std::uint8_t>> coderIds;
  if (id == kUnpackInfo) {
    if (!c.WaitFor(kFolder)) return OpenResult::kCorrupt;
    const std::uint64_t numFolders = c.Count(limit);
    // Folder records stored outside the header are not handled.
    if (c.Byte() != 0) return OpenResult::kUnsupported;  // external folder data
    for (std::uint64_t f = 0; f < numFolders && !c.bad; ++f) {
      const std::uint64_t numCoders = c.Number();
      // Only one coder per folder is accepted: a bad read is corrupt, a real chain is unsupported.
      if (numCoders != 1) return c.bad ? OpenResult::kCorrupt : OpenResult::kUnsupported;
      const std::uint8_t flags = c.Byte();
      if (flags & 0xC0) return OpenResult::kUnsupported;  // alternative methods
      // The low four flag bits give the coder id length.
      const std::size_t idSize = flags & 0x0F;
      if (idSize > c.Left()) return OpenResult::kCorrupt;
      std::vector<std::uint8_t> coder(c.Here(), c.Here() + idSize);
      c.Skip(idSize);
      if (flags & 0x10) {  // complex coder: more than one stream in or out
        // A complex coder is accepted only when it declares one stream in and one out.
        if (c.Number() != 1 || c.Number() != 1) return c.bad ? OpenResult::kCorrupt : OpenResult::kUnsupported;
      }
      if (flags & 0x20) c.SkipData();  // coder properties (none matter for Copy and Deflate)
      coderIds.push_back(std::move(coder));
    }
    if (c.bad) return OpenResult::kCorrupt;
    if (!c.WaitFor(kCodersUnpackSize)) return OpenResult::kCorrupt;
    info.folders.resize(coderIds.size());
    // Single-coder folders have exactly one unpack size each.
    for (auto& folder : info.folders) folder.unpackSize = c.Number();
    for (;;) {
      const std::uint64_t t = c.Number();
      if (c.bad || t == kEnd) break;
      if (t == kCrc) {
        const Digests d = ReadDigests(c, info.folders.size());
        for (std::size_t i = 0; i < info.folders.size() && !c.bad; ++i) {
          info.folders[i].hasCrc = d.defined[i];
          info.folders[i].crc = d.values[i];
        }
      } else {
        c.SkipData();
      }
    }
    id = c.Number();
  }
  if (c.bad) return OpenResult::kCorrupt;
  // More folders than packed streams leaves folders without data; extra packed streams are not
  // supported.
  if (info.folders.size() != packSizes.size()) {
    return info.folders.size() > packSizes.size() ? OpenResult::kCorrupt : OpenResult::kUnsupported;
  }
  std::uint64_t offset = kSignatureHeaderSize + packPos;
  if (packPos > archiveSize) return OpenResult::kCorrupt;
  for (std::size_t f = 0; f < info.folders.size(); ++f) {
    Archive::Folder& folder = info.folders[f];
    const auto& coder = coderIds[f];
    static const std::uint8_t kDeflateId[] = {0x04, 0x01, 0x08};
    // A Copy folder must unpack to exactly its packed size.
    if (coder.size() == 1 && coder[0] == 0x00) {
      folder.method = Archive::Method::kCopy;
      if (packSizes[f] != folder.unpackSize) return OpenResult::kCorrupt;
    } else if (coder.size() == 3 && std::equal(coder.begin(), coder.end(), kDeflateId)) {
      folder.method = Archive::Method::kDeflate;
      // Example: an unpack size of 2,064,000 over 1,000 packed bytes gives 2,000 > 1,000 and is
      // refused.
      if (folder.unpackSize / kMaxDeflateRatio > packSizes[f]) return OpenResult::kCorrupt;
    } else {
      return OpenResult::kUnsupported;
    }
    // Packed streams lie back to back from the pack position, and each must end inside the
    // archive.
    if (packSizes[f] > archiveSize || offset > archiveSize - packSizes[f]) return OpenResult::kCorrupt;
    folder.packOffset = offset;
    folder.packSize = packSizes[f];
    offset += packSizes[f];
  }

  // Sub-streams: how each folder's output splits into files.
  std::vector<std::uint64_t> perFolder(info.folders.size(), 1);
  if (id == kSubStreamsInfo) {
    std::uint64_t t;
    for (;;) {
      t = c.Number();
      if (c.bad) return OpenResult::kCorrupt;
      // One stream count per folder; the running total is held under the limit.
      if (t == kNumUnpackStream) {
        std::uint64_t total = 0;
        for (auto& n : perFolder) {
          n = c.Count(limit);
          total += n;
          if (total > limit) return OpenResult::kCorrupt;
        }
        continue;
      }
      // t keeps the id that ended the loop, which decides whether sizes follow.
      if (t == kCrc || t == kSize || t == kEnd) break;
      c.SkipData();
    }
    for (std::size_t f = 0; f < info.folders.size(); ++f) {
      const std::uint64_t n = perFolder[f];
      if (n == 0) continue;
      std::uint64_t sum = 0;
      // n - 1 sizes are stored and the last stream takes the rest. With unpack size 100, n = 3 and
      // sizes 30 and 50, the streams are 30, 50 and 20. A second size of 80 exceeds the 70 left
      // and is refused.
      if (t == kSize) {
        for (std::uint64_t j = 1; j < n && !c.bad; ++j) {
          const std::uint64_t s = c.Number();
          if (s > info.folders[f].unpackSize - sum) return OpenResult::kCorrupt;
          sum += s;
          info.streamSizes.push_back(s);
        }
      } else if (n > 1) {
        return OpenResult::kCorrupt;
      }
      info.streamSizes.push_back(info.folders[f].unpackSize - sum);
    }
    if (t == kSize) t = c.Number();
    std::size_t numDigests = 0;
    // Digests are listed only for streams not already covered by a single-stream folder CRC.
    // Folders with counts {1, 3}, the first with a CRC, need 3.
    for (std::size_t f = 0; f < info.folders.size(); ++f) {
      if (!(perFolder[f] == 1 && info.folders[f].hasCrc)) numDigests += perFolder[f];
    }
    Digests digests;
    for (;;) {
      if (c.bad) return OpenResult::kCorrupt;
      if (t == kEnd) break;
      if (t == kCrc) {
        digests = ReadDigests(c, numDigests);
      } else {
        c.SkipData();
      }
      t = c.Number();
    }
    std::size_t next = 0;
    for (std::size_t f = 0; f < info.folders.size(); ++f) {
      if (perFolder[f] == 1 && info.folders[f].hasCrc) {
        info.streamHasCrc.push_back(true);
        info.streamCrcs.push_back(info.folders[f].crc);
        continue;
      }
      for (std::uint64_t j = 0; j < perFolder[f]; ++j, ++next) {
        // A stream beyond the digests read, or with an undefined digest, gets no CRC.
        const bool has = next < digests.defined.size() && digests.defined[next];
        info.streamHasCrc.push_back(has);
        info.streamCrcs.push_back(has ? digests.values[next] : 0);
      }
    }
    id = c.Number();
  } else {
    // Without sub-stream records each folder is one stream carrying the folder's CRC.
    for (const auto& folder : info.folders) {
      info.streamSizes.push_back(folder.unpackSize);
      info.streamHasCrc.push_back(folder.hasCrc);
      info.streamCrcs.push_back(folder.crc);
    }
  }
  for (std::size_t f = 0; f < info.folders.size(); ++f) info.folders[f].numStreams = perFolder[f];
  // The streams record must close with kEnd.
  if (c.bad || id != kEnd) return OpenResult::kCorrupt;
  return OpenResult::kOk;
}

// Unpacks a whole (small) folder into memory, checking its CRC: for encoded headers. The
// buffer grows with what actually decodes, never ahead of it to the declared size.
OpenResult DecodeFolder(ByteSource& source, const Archive::Folder& folder, std::vector<std::uint8_t>& out) {
  // Encoded headers obey the same 64 MiB limit as plain ones.
  if (folder.unpackSize > kMaxHeaderSize) return OpenResult::kUnsupported;
  FolderDecoder decoder(source, folder);
  out.clear();
  while (out.size() < folder.unpackSize) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!decoder.Next(kChunk, &data, &size)) return OpenResult::kCorrupt;
    out.insert(out.end(), data, data + size);
  }
  // Without a folder CRC the decoded bytes are accepted as they are.
  return !folder.hasCrc || Crc(out.data(), out.size()) == folder.crc ? OpenResult::kOk : OpenResult::kCorrupt;
}

}  // namespace

OpenResult Archive::Open(ByteSource& source) {
  Close();
  std::uint8_t sig[kSignatureHeaderSize];
  // A source shorter than the signature header is not an archive.
  if (source.Size() < kSignatureHeaderSize || !source.ReadAt(0, sig, sizeof sig)) return OpenResult::kNotArchive;
  if (std::memcmp(sig, kSignature, sizeof kSignature) != 0) return OpenResult::kNotArchive;
  // Only major version 0 is read.
  if (sig[6] != 0) return OpenResult::kUnsupported;  // major version
  // The start-header CRC covers bytes 12..31: the next header's offset, size and CRC.
  if (Crc(sig + 12, 20) != Le32(sig + 8)) return OpenResult::kCorrupt;
  const std::uint64_t nextOffset = Le64(sig + 12), nextSize = Le64(sig + 20);
  // The next header's offset is relative to the end of the signature header, so only the space
  // after it counts.
  const std::uint64_t room = source.Size() - kSignatureHeaderSize;
  if (nextOffset > room || nextSize > room - nextOffset) return OpenResult::kCorrupt;
  if (nextSize > kMaxHeaderSize) return OpenResult::kUnsupported;
  // Set before ParseHeader, which reads from it to decode an encoded header. An empty archive
  // opens with no items.
  source_ = &source;
  if (nextSize == 0) return OpenResult::kOk;  // an empty archive
  std::vector<std::uint8_t> header(static_cast<std::size_t>(nextSize));
  if (!source.ReadAt(kSignatureHeaderSize + nextOffset, header.data(), header.size())) return OpenResult::kCorrupt;
  // The CRC stored at byte 28 covers the whole next header.
  if (Crc(header.data(), header.size()) != Le32(sig + 28)) return OpenResult::kCorrupt;
  const OpenResult result = ParseHeader(header, 0);
  // A failed parse clears the source and any partial folders and items.
  if (result != OpenResult::kOk) Close();
  return result;
}

void Archive::Close() {
  source_ = nullptr;
  folders_.clear();
  items_.clear();
}

// Items without a stream add 0.
std::uint64_t Archive::TotalUnpackedSize() const {
  std::uint64_t total = 0;
  for (const auto& item : items_) total += item.size;
  return total;
}

OpenResult Archive::ParseHeader(const std::vector<std::uint8_t>& header, int depth) {
  Cursor c(header.data(), header.size());
  std::uint64_t id = c.Number();
  if (id == kEncodedHeader) {
    // Only one level is allowed, since the decoded header must be a plain one.
    if (depth >= 1) return OpenResult::kCorrupt;  // an encoded header holds the plain header
    StreamsInfo packed;
    OpenResult r = ReadStreamsInfo(c, source_->Size(), packed);
    if (r != OpenResult::kOk) return r;
    // The first folder holds the plain header.
    if (packed.folders.empty()) return OpenResult::kCorrupt;
    std::vector<std::uint8_t> plain;
    r = DecodeFolder(*source_, packed.folders[0], plain);
    if (r != OpenResult::kOk) return r;
    return ParseHeader(plain, depth + 1);
  }
  if (id != kHeader) return OpenResult::kCorrupt;
  id = c.Number();
  if (id == kArchiveProperties) {
    for (;;) {
      const std::uint64_t t = c.Number();
      if (c.bad || t == kEnd) break;
      c.SkipData();
    }
    id = c.Number();
  }
  if (id == kAdditionalStreamsInfo) return OpenResult::kUnsupported;
  StreamsInfo streams;
  if (id == kMainStreamsInfo) {
    const OpenResult r = ReadStreamsInfo(c, source_->Size(), streams);
    if (r != OpenResult::kOk) return r;
    id = c.Number();
  }
  std::uint64_t numFiles = 0;
  std::vector<bool> emptyStream, emptyFile, anti;
  std::vector<std::wstring> names;
  std::vector<bool> hasAttrib, hasMTime;
  std::vector<std::uint32_t> attribs;
  std::vector<std::uint64_t> mtimes;
  if (id == kFilesInfo) {
    // Every file needs at least one bit of header, which bounds the file count.
    numFiles = c.Count(std::min<std::uint64_t>(kMaxCount, header.size() * 8 + 8));
    const std::size_t n = static_cast<std::size_t>(numFiles);
    std::size_t numEmpty = 0;
    for (;;) {
      const std::uint64_t type = c.Number();
      if (c.bad || type == kEnd) break;
      const std::uint64_t size = c.Number();
      // Each property is parsed by its own cursor over exactly its size, while the outer cursor
      // skips it whole.
      if (size > c.Left()) return OpenResult::kCorrupt;
      Cursor p(c.Here(), static_cast<std::size_t>(size));
      c.Skip(size);
      switch (type) {
        case kEmptyStream:
          emptyStream = p.Bits(n);
          numEmpty = static_cast<std::size_t>(std::count(emptyStream.begin(), emptyStream.end(), true));
          break;
        case kEmptyFile:
          // These bit fields index only the empty-stream items. With empty-stream bits 0,1,0,1,0,
          // numEmpty is 2 and two bits follow.
          emptyFile = p.Bits(numEmpty);
          break;
        case kAnti:
          anti = p.Bits(numEmpty);
          break;
        case kName: {
          // Names stored outside the header are not handled.
          if (p.Byte() != 0) return OpenResult::kUnsupported;
          for (std::size_t i = 0; i < n && !p.bad; ++i) {
            std::size_t units = 0;
            const std::uint8_t* start = p.Here();
            // Each name is UTF-16LE ended by a zero code unit, scanned in 2-byte steps; a name
            // without that end is corrupt.
            for (;;) {
              if (p.Left() < 2) return OpenResult::kCorrupt;
              const bool end = p.Here()[0] == 0 && p.Here()[1] == 0;
              p.Skip(2);
              if (end) break;
              ++units;
            }
            names.push_back(resources::Utf16LeToWide(start, units));
          }
          break;
        }
        case kWinAttributes: {
          hasAttrib = p.BitsOrAll(n);
          if (p.Byte() != 0) return OpenResult::kUnsupported;
          attribs.assign(n, 0);
          for (std::size_t i = 0; i < n && !p.bad; ++i) {
            if (hasAttrib[i]) attribs[i] = p.U32();
          }
          break;
        }
        case kMTime: {
          hasMTime = p.BitsOrAll(n);
          if (p.Byte() != 0) return OpenResult::kUnsupported;
          mtimes.assign(n, 0);
          for (std::size_t i = 0; i < n && !p.bad; ++i) {
            if (hasMTime[i]) mtimes[i] = p.U64();
          }
          break;
        }
        default:
          // Properties not used here are skipped whole by the outer cursor.
          break;  // creation/access times, start positions, padding
      }
      if (p.bad) return OpenResult::kCorrupt;
    }
    id = c.Number();
  }
  if (c.bad || id != kEnd) return OpenResult::kCorrupt;
  for (bool a : anti) {
    if (a) return OpenResult::kUnsupported;  // deletion markers of update archives
  }

  const std::size_t n = static_cast<std::size_t>(numFiles);
  items_.resize(n);
  std::size_t stream = 0, empty = 0, folder = 0;
  std::uint64_t inFolder = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Item& item = items_[i];
    // Items beyond the names read keep no path.
    if (i < names.size()) item.path = names[i], item.hasPath = true;
    if (i < hasAttrib.size() && hasAttrib[i]) item.hasAttributes = true, item.attributes = attribs[i];
    if (i < hasMTime.size() && hasMTime[i]) item.hasModificationTime = true, item.modificationTime = mtimes[i];
    const bool isEmpty = i < emptyStream.size() && emptyStream[i];
    if (isEmpty) {
      // An empty-stream item is a directory unless its empty-file bit is set.
      item.isDir = !(empty < emptyFile.size() && emptyFile[empty]);
      ++empty;
      continue;
    }
    while (folder < streams.folders.size() && inFolder >= streams.folders[folder].numStreams) ++folder, inFolder = 0;
    if (folder >= streams.folders.size() || stream >= streams.streamSizes.size()) return OpenResult::kCorrupt;
    item.hasStream = true;
    item.folder = static_cast<int>(folder);
    item.size = streams.streamSizes[stream];
    item.hasCrc = streams.streamHasCrc[stream];
    item.crc = streams.streamCrcs[stream];
    ++stream, ++inFolder;
  }
  // Every stream must be claimed by exactly one item.
  if (stream != streams.streamSizes.size()) return OpenResult::kCorrupt;
  folders_ = std::move(streams.folders);
  return OpenResult::kOk;
}

// Returns -1 when not open, the first nonzero code a handler call returns, or 0.
long Archive::Extract(const std::vector<bool>* wanted, ExtractHandler& handler) {
  if (!source_) return -1;
  // A null `wanted` selects every item; indexes past its end are not wanted.
  auto isWanted = [&](std::size_t i) { return !wanted || (i < wanted->size() && (*wanted)[i]); };
  // The last wanted item of each folder: decoding stops there.
  std::vector<std::size_t> lastWanted(folders_.size(), SIZE_MAX);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Items run in order, so the last assignment is the folder's last wanted item.
    if (items_[i].hasStream && isWanted(i)) lastWanted[static_cast<std::size_t>(items_[i].folder)] = i;
  }
  // The folders to decode, in order, and how much of each.
  std::vector<FolderAhead::Planned> plan;
  std::vector<std::size_t> position(folders_.size(), SIZE_MAX);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const auto f = static_cast<std::size_t>(items_[i].folder);
    if (!items_[i].hasStream || i > lastWanted[f]) continue;
    if (position[f] == SIZE_MAX) position[f] = plan.size(), plan.push_back({&folders_[f], 0});
    // A folder must decode through its unwanted items too: sizes 10, 20 and 30 with only the
    // second wanted plan 30 bytes.
    plan[position[f]].bytes += items_[i].size;
  }
  // With more than one folder and a second processor, every other folder decodes ahead.
  std::unique_ptr<FolderAhead> ahead;
  if (plan.size() > 1 && source_->ConcurrentReads() && std::thread::hardware_concurrency() > 1) {
    ahead = std::make_unique<FolderAhead>(*source_, plan);
    // If the helper does not start, every folder decodes on this thread.
    if (!ahead->Start()) ahead.reset();
  }
  std::unique_ptr<FolderDecoder> decoder;
  FolderStream* stream = nullptr;
  int decoderFolder = -1;
  bool folderBroken = false;
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    const bool want = isWanted(i);
    if (item.hasStream) {
      const auto f = static_cast<std::size_t>(item.folder);
      // Stream items past their folder's last wanted item are not reported to the handler at all.
      if (lastWanted[f] == SIZE_MAX || i > lastWanted[f]) continue;  // nothing more needed here
      if (decoderFolder != item.folder) {
        // The helper's stream serves the planned folders it owns; the others get a fresh
        // FolderDecoder.
        if (ahead && FolderAhead::Owns(position[f])) {
          decoder.reset();
          stream = &ahead->Stream();
        } else {
          decoder = std::make_unique<FolderDecoder>(*source_, folders_[f]);
          stream = decoder.get();
        }
        decoderFolder = item.folder;
        // A new folder starts unbroken.
        folderBroken = false;
      }
    } else if (!want) {
      continue;
    }
    bool writeData = false;
    // The handler decides through writeData whether the bytes are passed on; a nonzero code stops
    // the run.
    if (long rc = handler.StartItem(static_cast<std::uint32_t>(i), want, &writeData)) return rc;
    ItemResult result = kItemOk;
    if (item.hasStream) {
      uLong crc = crc32(0, nullptr, 0);
      // Once a folder breaks, its later items read nothing and end with kItemDataError.
      for (std::uint64_t left = item.size; left > 0 && !folderBroken;) {
        const std::uint8_t* data = nullptr;
        std::size_t piece = 0;
        if (!stream->Next(static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk)), &data, &piece)) {
          folderBroken = true;
          break;
        }
        crc = crc32(crc, data, static_cast<uInt>(piece));
        if (writeData) {
          if (long rc = handler.Write(data, piece)) return rc;
        }
        left -= piece;
        done += piece;
        // Progress counts every decoded byte, including those of unwanted items read past.
        handler.Progress(done);
      }
      if (folderBroken) {
        result = kItemDataError;
      } else if (item.hasCrc && static_cast<std::uint32_t>(crc) != item.crc) {
        result = kItemCrcError;
      }
    }
    // Empty items reach here only when wanted, with kItemOk.
    if (long rc = handler.EndItem(static_cast<std::uint32_t>(i), want, result)) return rc;
  }
  return 0;
}

}  // namespace brisane::sevenzip
