// The download engine's own HTTP client reading what a server sends: response heads,
// chunked bodies decoded in place in pieces of any size, addresses and redirect targets.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "http_wire.h"

using namespace brisane;
using namespace brisane::downengine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string_view url = in.Piece(200), location = in.Piece(200);
  const std::size_t piece = in.Byte() + 1u;
  std::string body(in.Rest());
  if (const auto parsed = ParsePlainUrl(url)) {
    // An accepted address says the same when written again, and its request is one head.
    const auto again = ParsePlainUrl(FormatPlainUrl(*parsed));
    if (!again || again->host != parsed->host || again->port != parsed->port || again->target != parsed->target)
      std::abort();
    const std::string request = BuildGetRequest(*parsed, "agent", 5, 9);
    if (request.find("\r\n\r\n") != request.size() - 4) std::abort();
    ResolveLocation(*parsed, location);
  }
  if (const auto end = FindHeadEnd(body)) {
    if (*end > body.size()) std::abort();
    ParseResponseHead(std::string_view(body).substr(0, *end));
  }
  ParseResponseHead(body);
  // Decoded in place: the data never overtakes the input, and every piece is used up
  // unless the body ended or broke in it.
  ChunkedDecoder decoder;
  std::size_t at = 0;
  while (at < body.size() && !decoder.Done() && !decoder.Failed()) {
    const std::size_t n = std::min(piece, body.size() - at);
    std::size_t consumed = 0;
    const std::size_t produced = decoder.Decode(body.data() + at, n, body.data() + at, &consumed);
    if (produced > consumed || consumed > n || (consumed < n && !decoder.Done() && !decoder.Failed())) std::abort();
    at += consumed;
  }
  return 0;
}
