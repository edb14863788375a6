/*
 * Tests the engine's plain-HTTP helpers on strings alone, with no sockets: address parsing and
 * formatting, request building, Location resolution, the redirect decision, response-head parsing,
 * finding the end of the head, and in-place chunked decoding. Almost every test is a table of
 * cases that is walked in order. Each input is streamed into the failure message, so a failing row
 * names itself. The chunked tests send each body through one helper at several piece sizes, so the
 * decoder must carry its state across any split.
 */
#include "http_wire.h"

#include <gtest/gtest.h>

#include <string>

namespace brisane::downengine {
namespace {

TEST(HttpWireTest, PlainAddressesSplitIntoHostPortAndTarget) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* target;
  };
  // Accepted rows show that the scheme's case is ignored and the host's case is kept, that a
  // missing port becomes 80, that a missing path becomes "/", that a fragment is dropped and that
  // brackets are stripped from an IPv6 host. Rejected rows cover an empty or out-of-range port,
  // user info, spaces, CR/LF, raw non-ASCII bytes, schemes other than http, an empty host and
  // percent-escapes in the host.
  const Case cases[] = {
      {"http://127.0.0.1:8080/gen/10/1?rate=5", true, "127.0.0.1", 8080, "/gen/10/1?rate=5"},
      {"HTTP://Mirror.Example-1.cn", true, "Mirror.Example-1.cn", 80, "/"},
      {"http://host?x=1#part", true, "host", 80, "/?x=1"},
      {"http://[::1]:81/a", true, "::1", 81, "/a"},
      {"http://host:/a", false},
      {"http://host:65536/a", false},
      {"http://user@host/a", false},
      {"http://host/a b", false},
      {"http://host/a\r\nX-Injected: 1", false},
      {"http://host/\xe4\xb8\xad", false},  // left to the system's client, which encodes it
      {"https://host/a", false},
      {"ftp://host/a", false},
      {"http:///a", false},
      {"http://ho%73t/a", false},
  };
  for (const Case& c : cases) {
    const auto url = ParsePlainUrl(c.url);
    ASSERT_EQ(url.has_value(), c.ok) << c.url;
    if (!url) continue;
    EXPECT_EQ(url->host, c.host) << c.url;
    EXPECT_EQ(url->port, c.port) << c.url;
    EXPECT_EQ(url->target, c.target) << c.url;
  }
  // Formatting puts the brackets back around an IPv6 host and keeps a port other than 80.
  EXPECT_EQ(FormatPlainUrl(*ParsePlainUrl("http://[::1]:81/a")), "http://[::1]:81/a");
  // The default port is left out, and the empty target is written as "/".
  EXPECT_EQ(FormatPlainUrl(*ParsePlainUrl("http://h:80")), "http://h/");
}

TEST(HttpWireTest, RequestAsksForTheRangeOnTheSameConnection) {
  const PlainUrl url = *ParsePlainUrl("http://h:8080/f.iso?k=1");
  // The Range end is inclusive, so 100-199 asks for 100 bytes. The Host header carries the port
  // because it is not 80, and keep-alive lets the next range reuse the socket.
  EXPECT_EQ(BuildGetRequest(url, "UA/1", 100, 199),
            "GET /f.iso?k=1 HTTP/1.1\r\nHost: h:8080\r\nUser-Agent: UA/1\r\nAccept: */*\r\n"
            "Range: bytes=100-199\r\nConnection: keep-alive\r\n\r\n");
  // An end of -1 leaves the range open, so a start of 0 gives "bytes=0-".
  EXPECT_NE(BuildGetRequest(url, "", 0, -1).find("Range: bytes=0-\r\n"), std::string::npos);
  // With no start at all, no Range header is sent.
  EXPECT_EQ(BuildGetRequest(url, "", std::nullopt, -1).find("Range"), std::string::npos);
}

TEST(HttpWireTest, LocationsResolveAgainstTheAnsweringAddress) {
  const PlainUrl base = *ParsePlainUrl("http://h:8080/dir/file?q=1");
  // A leading "/" keeps the base's scheme, host and port. A bare name replaces the last segment
  // "file" and drops the base query. "//" takes http with the new host, and the default port is
  // then omitted. An https address passes through unchanged, and surrounding spaces are trimmed.
  const std::pair<const char*, const char*> cases[] = {
      {"/other/x", "http://h:8080/other/x"},
      {"next?y=2", "http://h:8080/dir/next?y=2"},
      {"//cdn.example/x", "http://cdn.example/x"},
      {"https://secure.example/x", "https://secure.example/x"},
      {"  http://b/c  ", "http://b/c"},
      {"ftp://x/y", nullptr},
      {"javascript:alert(1)", nullptr},
      {"", nullptr},
      {"/a b", nullptr},
  };
  for (const auto& [location, expected] : cases) {
    const auto got = ResolveLocation(base, location);
    if (!expected) {
      EXPECT_FALSE(got) << location;
    } else {
      ASSERT_TRUE(got) << location;
      EXPECT_EQ(*got, expected) << location;
    }
  }
}

// A redirect is followed up to the limit browsers keep to; one more is a loop, told as
// such, never taken for the answer (whose length would then be "wrong").
TEST(HttpWireTest, RedirectsAreFollowedUpToTheLimitThenFailAsALoop) {
  const PlainUrl base = *ParsePlainUrl("http://h/a/b");
  const std::optional<std::string> none;
  struct Case {
    int status;
    std::optional<std::string> location;
    int hops;
    NextHop::Kind kind;
    const char* url;
  };
  // hops counts the redirects already taken, so hops 19 takes the 20th and hops 20 stops. Statuses
  // other than redirects, 304, and redirects with no Location or an unusable one all come back as
  // kAnswer with an empty url.
  const Case cases[] = {
      {200, std::string("/x"), 0, NextHop::kAnswer, ""},  // not a redirect: its Location means nothing
      {206, none, 0, NextHop::kAnswer, ""},
      {302, std::string("/x"), 0, NextHop::kFollow, "http://h/x"},
      {301, std::string("c"), 5, NextHop::kFollow, "http://h/a/c"},
      {303, std::string("https://s/x"), 1, NextHop::kFollow, "https://s/x"},
      {307, std::string("/x"), 19, NextHop::kFollow, "http://h/x"},    // the 20th redirect is followed
      {308, std::string("/x"), 20, NextHop::kTooManyRedirects, ""},    // the 21st is a loop
      {302, std::string("/a/b"), 60, NextHop::kTooManyRedirects, ""},  // a 60-hop loop stops at the limit
      {302, none, 0, NextHop::kAnswer, ""},                            // nowhere to go: the caller sees 302
      {302, std::string("ftp://x/y"), 0, NextHop::kAnswer, ""},
      {304, std::string("/x"), 0, NextHop::kAnswer, ""},
  };
  for (const Case& c : cases) {
    const NextHop hop = NextHopOf(base, c.status, c.location, c.hops);
    EXPECT_EQ(hop.kind, c.kind) << c.status << " after " << c.hops;
    EXPECT_EQ(hop.url, c.url) << c.status << " after " << c.hops;
  }
}

TEST(HttpWireTest, HeadTellsStatusFramingAndWhetherTheConnectionCanBeKept) {
  struct Case {
    const char* head;
    bool ok;
    int status;
    Framing framing;
    std::uint64_t length;
    bool keepAlive;
  };
  // Content-Length gives kLength. Chunked gives kChunked with length 0. A 200 with neither gives
  // kUntilClose, and 304 gives kNone. Keep-alive is the default for 1.1 and is lost on 1.0 or on
  // any "close" token. Bare LF endings and a repeated equal length in one field are accepted.
  const Case cases[] = {
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/100\r\nContent-Length: 10\r\n\r\n", true, 206,
       Framing::kLength, 10, true},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true, 200, Framing::kChunked, 0, true},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true, 200, Framing::kUntilClose, 0, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: Keep-Alive, Close\r\n\r\n", true, 200, Framing::kLength, 5,
       false},
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n", true, 200, Framing::kLength, 5, false},
      // Header names and these values are read whatever their case.
      {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 5\r\nconnection: CLOSE\r\n\r\n", true, 200, Framing::kLength, 5, false},
      {"HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n", true, 200, Framing::kChunked, 0, true},
      {"HTTP/1.1 302 Found\nLocation: /x\nContent-Length: 0\n\n", true, 302, Framing::kLength, 0, true},
      {"HTTP/1.1 304 Not Modified\r\n\r\n", true, 304, Framing::kNone, 0, true},
      {"HTTP/1.1 200\r\nContent-Length: 7, 7\r\n\r\n", true, 200, Framing::kLength, 7, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 8\r\n\r\n", false},  // which one?
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nX-A: 1\r\n folded\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nNo colon here\r\n\r\n", false},
      {"HTTP/2 200\r\n\r\n", false},
      {"HTTP/1.1 20x OK\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n", false},  // no blank line
      {"<html>hello</html>\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    const auto head = ParseResponseHead(c.head);
    ASSERT_EQ(head.has_value(), c.ok) << c.head;
    if (!head) continue;
    EXPECT_EQ(head->status, c.status) << c.head;
    EXPECT_EQ(head->framing, c.framing) << c.head;
    EXPECT_EQ(head->length, c.length) << c.head;
    EXPECT_EQ(head->keepAlive, c.keepAlive) << c.head;
  }
  // Find matches header names whatever their case and returns the value as written, quotes and
  // inner space included.
  const auto head = ParseResponseHead("HTTP/1.1 200 OK\r\nETag: \"a b\"\r\nContent-Length: 0\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->Find("etag"), "\"a b\"");
  EXPECT_FALSE(head->Find("last-modified"));
}

TEST(HttpWireTest, HeadEndIsFoundOnlyOnceComplete) {
  // Without the blank line the head is incomplete, and no position is given.
  EXPECT_FALSE(FindHeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n"));
  // The result is the offset where the body starts: 17 bytes of status line, 6 for "A: b\r\n" and
  // 2 for the blank line make 25.
  EXPECT_EQ(FindHeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n\r\nBODY"), 25u);
  // With bare LF the same head takes 16 + 5 + 1 = 22 bytes.
  EXPECT_EQ(FindHeadEnd("HTTP/1.1 200 OK\nA: b\n\nBODY"), 22u);
}

// Feeds `body` in pieces of `piece` bytes through one buffer, decoding in place.
std::string DecodeInPieces(const std::string& body, std::size_t piece, bool* done, bool* failed,
                           std::size_t* left = nullptr) {
  // Each piece is a fresh copy, and the decoder writes its output over that same buffer. It
  // returns how many bytes it wrote and reports through consumed how many it read.
  ChunkedDecoder decoder;
  std::string out;
  std::size_t at = 0;
  while (at < body.size() && !decoder.Done() && !decoder.Failed()) {
    std::string buffer = body.substr(at, piece);
    std::size_t consumed = 0;
    const std::size_t n = decoder.Decode(buffer.data(), buffer.size(), buffer.data(), &consumed);
    out.append(buffer.data(), n);
    // Only consumed bytes advance at, so anything the decoder left is offered again at the start
    // of the next piece.
    at += consumed;
  }
  *done = decoder.Done();
  *failed = decoder.Failed();
  // The loop stops once the decoder is done or has failed, so left counts the bytes after the end
  // of the body.
  if (left) *left = body.size() - at;
  return out;
}

TEST(HttpWireTest, ChunkedBodiesDecodeWhateverPiecesTheyArriveIn) {
  struct Case {
    std::string body;
    const char* data;  // nullptr: junk
    bool complete;
  };
  // Rows show that chunk extensions after ";" and trailer lines are skipped, that sizes are hex
  // ("A" is 10) and that bare LF works. A body cut mid-chunk yields what arrived, without Done and
  // without failure. Extra data before the CRLF, a missing size, a non-hex size and a too-long
  // size all fail.
  const Case cases[] = {
      {"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world", true},
      {"5;name=value\r\nhello\r\n0\r\nTrailer: x\r\n\r\n", "hello", true},
      {"A\nabcdefghij\n0\n\n", "abcdefghij", true},
      {"5\r\nhello\r\n6\r\n wo", "hello wo", false},  // the connection broke mid-chunk
      {"5\r\nhelloXX\r\n0\r\n\r\n", nullptr, false},
      {"\r\nhello", nullptr, false},
      {"zz\r\n", nullptr, false},
      {"fffffffffffffffff\r\n", nullptr, false},  // beyond any size
  };
  for (const Case& c : cases) {
    // A piece of 1 byte splits every size line and CRLF, 3 splits sizes from their line ends, and
    // 4096 delivers whole bodies. The result must be the same for each.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      bool done = false, failed = false;
      const std::string got = DecodeInPieces(c.body, piece, &done, &failed);
      if (!c.data) {
        EXPECT_TRUE(failed) << c.body << " / " << piece;
        continue;
      }
      EXPECT_FALSE(failed) << c.body << " / " << piece;
      EXPECT_EQ(got, c.data) << c.body << " / " << piece;
      EXPECT_EQ(done, c.complete) << c.body << " / " << piece;
    }
  }
  bool done = false, failed = false;
  std::size_t left = 0;
  // The body is 11 bytes; the 4 bytes of NEXT, which could start the next response on a kept
  // connection, must stay unconsumed.
  DecodeInPieces("1\r\nx\r\n0\r\n\r\nNEXT", 4096, &done, &failed, &left);
  EXPECT_TRUE(done);
  EXPECT_EQ(left, 4u);  // what follows the body is not eaten
}

}  // namespace
}  // namespace brisane::downengine
