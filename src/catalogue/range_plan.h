// Which byte ranges of a file each connection fetches, and what is already on disk.
//
// A file of known size is cut into segments [begin, end); a segment's first `done` bytes
// are written. Each connection owns at most one segment. An idle connection takes an
// unowned segment with data missing, or else splits the largest remaining piece of a busy
// segment and takes its upper half, so that slow connections never hold up the end.
// The plan is also the resume record: it is saved beside the partial file and read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisane::catalogue {

struct Segment {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;   // exclusive
  std::uint64_t done = 0;  // bytes written from begin
  int owner = -1;          // connection working on it, -1 none

  std::uint64_t Next() const { return begin + done; }
  std::uint64_t Remaining() const { return end - begin - done; }
};

class RangePlan {
 public:
  RangePlan() = default;
  // Cuts `total` bytes into at most `parts` segments of at least `minPart` bytes each.
  static RangePlan Fresh(std::uint64_t total, int parts, std::uint64_t minPart);

  // Gives connection `connection` a segment to fetch, or nothing when no work is left
  // that is worth a connection (pieces below 2 * minSplit are not split).
  std::optional<std::size_t> Claim(int connection, std::uint64_t minSplit);
  void Release(std::size_t segment);
  // Records `bytes` more written at the segment's Next(); never beyond its end.
  void Advance(std::size_t segment, std::uint64_t bytes);

  const std::vector<Segment>& Segments() const { return segments_; }
  const Segment& At(std::size_t segment) const { return segments_[segment]; }
  std::uint64_t Total() const { return total_; }
  std::uint64_t Done() const;
  bool Complete() const { return Done() == total_; }
  int Owners() const;

  // Resume record: the address, a validator of the server's file (entity tag or date),
  // the size and the segments. Parse refuses anything inconsistent.
  std::string Serialize(std::string_view url, std::string_view validator) const;
  struct Resume;
  static std::optional<Resume> Parse(std::string_view text);
  // A record read back is believed only as far as the partial file goes: a byte the record
  // counts as written at or past `fileSize` cannot be there, so each segment keeps only the
  // bytes it has below it (a record that says "all done" over a shorter file is cut back
  // to the file). Returns the bytes the record claimed and lost.
  std::uint64_t KeepBelow(std::uint64_t fileSize);

 private:
  std::uint64_t total_ = 0;
  std::vector<Segment> segments_;
};

struct RangePlan::Resume {
  std::string url;
  std::string validator;
  RangePlan plan;
};

// "bytes first-last/total" of a Content-Range header; total is absent when given as "*".
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> total;
};
std::optional<ContentRange> ParseContentRange(std::string_view header);
// Parses a decimal header value such as Content-Length; nothing for junk or overflow.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);

// Bytes per second over the last couple of seconds of samples.
class SpeedMeter {
 public:
  void Sample(std::uint64_t nowMs, std::uint64_t totalBytes);
  std::uint64_t BytesPerSecond() const;
  void Reset() { samples_.clear(); }

 private:
  struct Point {
    std::uint64_t ms;
    std::uint64_t bytes;
  };
  std::vector<Point> samples_;
};

}  // namespace brisane::catalogue
