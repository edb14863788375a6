// What the engine's own HTTP/1.1 client sends and reads for plain http:// addresses: the
// address split into host, port and target, the GET request, the response head and the
// body's framing, and chunked bodies. Everything here reads the server's bytes with
// limits and refuses what it does not understand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/download_task_record.h"

namespace brisane::downengine {

struct PlainUrl {
  std::string host;  // a name or an address; IPv6 without the brackets
  std::uint16_t port = 80;
  std::string target;  // path and query, starting with '/'
};

// "http://host[:port][/path][?query]" made only of visible ASCII; nothing for other
// schemes, user names, fragments' content aside (a fragment is dropped), or junk.
std::optional<PlainUrl> ParsePlainUrl(std::string_view url);
std::string FormatPlainUrl(const PlainUrl& url);

// The GET request; `rangeLast` < 0 asks "from rangeFirst on".
std::string BuildGetRequest(const PlainUrl& url, std::string_view userAgent, std::optional<std::uint64_t> rangeFirst,
                            std::int64_t rangeLast);

// An address named by a Location header, made absolute against the address it answered.
// http and https addresses are kept as they are; nothing for other schemes or junk.
std::optional<std::string> ResolveLocation(const PlainUrl& base, std::string_view location);

// What an answer means for a request that has followed `hops` redirects so far: it is the
// answer, or the next address to ask, or one redirect too many (catalogue::kMaxRedirects
// followed already: an address that keeps redirecting, a loop, fails with its own cause).
struct NextHop {
  enum Kind { kAnswer, kFollow, kTooManyRedirects } kind = kAnswer;
  std::string url;  // with kFollow
};
NextHop NextHopOf(const PlainUrl& base, int status, const std::optional<std::string>& location, int hops);

enum class Framing {
  kNone,       // no body (1xx, 204, 304)
  kLength,     // Content-Length bytes
  kChunked,    // Transfer-Encoding: chunked
  kUntilClose  // the body ends when the server closes the connection
};

struct ResponseHead {
  int status = 0;
  bool http11 = false;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  Framing framing = Framing::kUntilClose;
  std::uint64_t length = 0;  // with kLength
  bool keepAlive = false;    // the connection may carry the next request after this body

  std::optional<std::string> Find(std::string_view lowerName) const;
};

inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// The end of the head (just past the blank line) in what was received so far, or nothing
// while it has not arrived.
std::optional<std::size_t> FindHeadEnd(std::string_view received);
// Parses a complete head (up to and including the blank line). Nothing for a malformed
// status line or header, conflicting lengths, or an unknown transfer coding.
std::optional<ResponseHead> ParseResponseHead(std::string_view head);

// Decodes a chunked body. Decode may write into the buffer it reads (the data never runs
// ahead of the input), so a receive buffer is decoded in place.
class ChunkedDecoder {
 public:
  // Consumes `size` bytes of `in` (fewer only once the body is complete) and writes the
  // data they carry to `out`; returns the number of data bytes. Sets Failed() on junk.
  std::size_t Decode(const char* in, std::size_t size, char* out, std::size_t* consumed);
  bool Done() const { return state_ == State::kDone; }
  bool Failed() const { return state_ == State::kFailed; }

 private:
  enum class State { kSize, kExtension, kSizeLf, kData, kDataCr, kDataLf, kTrailer, kTrailerLf, kDone, kFailed };
  State state_ = State::kSize;
  std::uint64_t remaining_ = 0;
  int sizeDigits_ = 0;
  std::size_t trailerLine_ = 0;  // bytes in the current trailer line
  std::size_t trailerBytes_ = 0;
};

}  // namespace brisane::downengine
