#include "http_wire.h"

#include <algorithm>
#include <cstring>

#include "catalogue/range_plan.h"
#include "util/ascii_case.h"

namespace brisane::downengine {
namespace {

// The size check comes first, so a shorter text never matches a longer prefix.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Only printable ASCII other than space passes; control bytes, spaces and bytes from 0x7F up fail
// whether char is signed or not. An empty text passes.
bool Visible(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Strips only spaces and tabs from both ends and returns a view into the same text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Bracketed hosts add ':' to letters, digits and dots; unbracketed names add '-' and '_' instead,
// so "[::1]" passes but a '-' inside brackets does not.
bool HostChar(char c, bool bracketed) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.') return true;
  return bracketed ? c == ':' : c == '-' || c == '_';
}

// A colon in the host can only come from a bracketed literal, so it brings the brackets back. Port
// 80 is left out: host "::1" port 80 gives "[::1]", host "h" port 8080 gives "h:8080".
std::string HostPort(const PlainUrl& url) {
  const bool ipv6 = url.host.find(':') != std::string::npos;
  std::string text;
  text.reserve(url.host.size() + 8);
  if (ipv6) text += '[';
  text += url.host;
  if (ipv6) text += ']';
  if (url.port != 80) {
    text += ':';
    text += std::to_string(url.port);
  }
  return text;
}

// Whether the comma-separated header value holds `token` (case-insensitive).
bool HasToken(std::string_view value, std::string_view token) {
  // Each comma-separated element is trimmed and compared, so "keep-alive, Close" holds "close";
  // empty elements never match.
  while (!value.empty()) {
    const auto comma = value.find(',');
    if (EqualsNoCase(Trim(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<PlainUrl> ParsePlainUrl(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!StartsWithNoCase(url, kScheme) || !Visible(url)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  const auto authorityEnd = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, authorityEnd);
  std::string_view rest = authorityEnd == std::string_view::npos ? std::string_view{} : url.substr(authorityEnd);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  PlainUrl out;
  std::string_view host, port;
  bool bracketed = false;
  // "[::1]:81" gives host "::1" and port "81"; anything after ']' must start with ':'.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority.front() != ':') return std::nullopt;
    port = authority.empty() ? std::string_view{} : authority.substr(1);
    bracketed = true;
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    port = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon + 1);
    if (colon != std::string_view::npos && port.empty()) return std::nullopt;
  }
  if (host.empty() || !std::all_of(host.begin(), host.end(), [&](char c) { return HostChar(c, bracketed); }))
    return std::nullopt;
  out.host = std::string(host);
  if (!port.empty()) {
    // At most five digits keeps stoi from overflowing; the range check then refuses "0" and
    // "99999".
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    const int number = std::stoi(std::string(port));
    if (number < 1 || number > 65535) return std::nullopt;
    out.port = static_cast<std::uint16_t>(number);
  }
  rest = rest.substr(0, rest.find('#'));
  out.target = rest.empty() || rest.front() != '/' ? "/" + std::string(rest) : std::string(rest);
  return out;
}

std::string FormatPlainUrl(const PlainUrl& url) {
  return "http://" + HostPort(url) + url.target;
}

// Without rangeFirst no Range header is sent. With first 100, rangeLast 199 gives "bytes=100-199"
// and a negative rangeLast gives the open-ended "bytes=100-".
std::string BuildGetRequest(const PlainUrl& url, std::string_view userAgent, std::optional<std::uint64_t> rangeFirst,
                            std::int64_t rangeLast) {
  std::string request = "GET " + url.target + " HTTP/1.1\r\nHost: " + HostPort(url) + "\r\n";
  if (!userAgent.empty()) request += "User-Agent: " + std::string(userAgent) + "\r\n";
  request += "Accept: */*\r\n";
  if (rangeFirst) {
    request += "Range: bytes=" + std::to_string(*rangeFirst) + "-";
    if (rangeLast >= 0) request += std::to_string(rangeLast);
    request += "\r\n";
  }
  request += "Connection: keep-alive\r\n\r\n";
  return request;
}

// Absolute http or https locations are kept as they are; any other scheme (a colon before the
// first slash) is refused. "//x/y" takes the http scheme, "/y" keeps the base host, and a relative
// name replaces the last path segment with the query removed: base "/d/f.bin?q=1" and "g.bin" give
// ".../d/g.bin".
std::optional<std::string> ResolveLocation(const PlainUrl& base, std::string_view location) {
  location = Trim(location);
  if (location.empty() || !Visible(location)) return std::nullopt;
  if (StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://")) return std::string(location);
  const auto colon = location.find(':');
  const auto slash = location.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) return std::nullopt;
  if (location.substr(0, 2) == "//") return "http:" + std::string(location);
  if (location.front() == '/') return "http://" + HostPort(base) + std::string(location);
  std::string path = base.target.substr(0, base.target.find('?'));
  path = path.substr(0, path.rfind('/') + 1);
  return "http://" + HostPort(base) + path + std::string(location);
}

// Only 301, 302, 303, 307 and 308 with a usable Location lead anywhere. The location is checked
// before the hop count, so an unusable redirect reports its status even past the limit; hops at
// kMaxRedirects or more give kTooManyRedirects.
NextHop NextHopOf(const PlainUrl& base, int status, const std::optional<std::string>& location, int hops) {
  const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  if (!redirect || !location) return {};
  auto next = ResolveLocation(base, *location);
  if (!next) return {};  // a redirect to nowhere usable: the caller sees its status
  if (hops >= catalogue::kMaxRedirects) return {NextHop::kTooManyRedirects, {}};
  return {NextHop::kFollow, std::move(*next)};
}

// Stored names are lowercased, so lowerName must be lowercase too; the first of repeated headers
// wins.
std::optional<std::string> ResponseHead::Find(std::string_view lowerName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return value;
  }
  return std::nullopt;
}

std::optional<std::size_t> FindHeadEnd(std::string_view received) {
  for (std::size_t at = received.find('\n'); at != std::string_view::npos; at = received.find('\n', at + 1)) {
    if (at + 1 < received.size() && received[at + 1] == '\n') return at + 2;
    if (at + 2 < received.size() && received[at + 1] == '\r' && received[at + 2] == '\n') return at + 3;
  }
  return std::nullopt;
}

std::optional<ResponseHead> ParseResponseHead(std::string_view head) {
  // The head must end exactly at its blank line; trailing bytes make it invalid.
  if (head.size() > kMaxHeadBytes) return std::nullopt;
  ResponseHead out;
  bool first = true, ended = false;
  std::optional<std::uint64_t> length;
  std::string codings;
  bool close = false;
  while (!head.empty()) {
    const auto nl = head.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    std::string_view line = head.substr(0, nl);
    head.remove_prefix(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {  // "HTTP/1.1 206 Partial Content"
      first = false;
      // The status line needs at least "HTTP/1.x NNN"; a reason phrase is optional but must follow
      // a space, and codes under 100 are refused.
      if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || (line[7] != '0' && line[7] != '1') || line[8] != ' ')
        return std::nullopt;
      out.http11 = line[7] == '1';
      const std::string_view code = line.substr(9, 3);
      if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          (line.size() > 12 && line[12] != ' '))
        return std::nullopt;
      out.status = std::stoi(std::string(code));
      if (out.status < 100) return std::nullopt;
      continue;
    }
    if (line.empty()) {
      ended = true;
      break;
    }
    if (line.front() == ' ' || line.front() == '\t') return std::nullopt;  // folded lines are obsolete
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7F; })) return std::nullopt;
    const std::string_view value = Trim(line.substr(colon + 1));
    std::string lower = LowerAscii(name);
    // "5, 5" counts as 5, while "5, 6" or a second header with another value refuses the head.
    if (lower == "content-length") {
      // A list of equal values counts as one; different lengths make the answer ambiguous.
      std::string_view rest = value;
      while (true) {
        const auto comma = rest.find(',');
        const auto parsed = catalogue::ParseDecimal(Trim(rest.substr(0, comma)));
        if (!parsed || (length && *length != *parsed)) return std::nullopt;
        length = parsed;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    } else if (lower == "transfer-encoding") {
      // Several Transfer-Encoding headers are joined, so "gzip" plus "chunked" becomes
      // "gzip,chunked" and is refused below.
      if (!codings.empty()) codings += ",";
      codings += value;
    } else if (lower == "connection") {
      close = close || HasToken(value, "close");
    }
    // Every header is kept in order, duplicates included, under its lowercased name.
    out.headers.emplace_back(std::move(lower), std::string(value));
  }
  if (!ended || !head.empty()) return std::nullopt;
  // 1xx, 204 and 304 never carry a body; otherwise chunked wins over a length, and with neither
  // the body runs until the server closes.
  if (out.status < 200 || out.status == 204 || out.status == 304) {
    out.framing = Framing::kNone;
  } else if (!codings.empty()) {
    if (!EqualsNoCase(Trim(codings), "chunked")) return std::nullopt;  // no other coding is asked for
    out.framing = Framing::kChunked;
  } else if (length) {
    out.framing = Framing::kLength;
    out.length = *length;
  } else {
    out.framing = Framing::kUntilClose;
  }
  // Reuse needs HTTP/1.1, no "close" token and a body whose end is known.
  out.keepAlive = out.http11 && !close && out.framing != Framing::kUntilClose;
  return out;
}

// Returns the data bytes written to out and reports in consumed the input bytes used; it stops at
// the end or on failure, so bytes after the final chunk stay unconsumed. Produced never exceeds
// consumed and memmove is used, so out may be in. Example: "5\r\nhello\r\n0\r\n\r\n" produces
// "hello", consumes 15 and ends done.
std::size_t ChunkedDecoder::Decode(const char* in, std::size_t size, char* out, std::size_t* consumed) {
  constexpr std::size_t kMaxTrailer = 16 * 1024;
  std::size_t i = 0, produced = 0;
  // A size line without digits fails; size 0 begins the trailer, any other size the data.
  auto endOfSizeLine = [&] {
    if (sizeDigits_ == 0) {
      state_ = State::kFailed;
    } else if (remaining_ == 0) {
      state_ = State::kTrailer;
      trailerLine_ = 0;
    } else {
      state_ = State::kData;
    }
  };
  while (i < size && state_ != State::kDone && state_ != State::kFailed) {
    const char c = in[i];
    switch (state_) {
      case State::kSize:
        if (const int digit = HexValue(c); digit >= 0) {
          // Fifteen hex digits are 60 bits, so remaining_ * 16 cannot overflow; the failed state
          // stops the loop before the next byte.
          if (++sizeDigits_ > 15) state_ = State::kFailed;
          remaining_ = remaining_ * 16 + static_cast<unsigned>(digit);
        } else if (c == ';' || c == ' ' || c == '\t') {
          state_ = sizeDigits_ ? State::kExtension : State::kFailed;
          trailerLine_ = 0;
        } else if (c == '\r') {
          state_ = State::kSizeLf;
        } else if (c == '\n') {
          endOfSizeLine();
        } else {
          state_ = State::kFailed;
        }
        ++i;
        break;
      case State::kExtension:
        if (c == '\r') {
          state_ = State::kSizeLf;
        } else if (c == '\n') {
          endOfSizeLine();
        } else if (++trailerLine_ > 4096) {
          state_ = State::kFailed;
        }
        ++i;
        break;
      case State::kSizeLf:
        if (c == '\n')
          endOfSizeLine();
        else
          state_ = State::kFailed;
        ++i;
        break;
      case State::kData: {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, size - i));
        std::memmove(out + produced, in + i, n);
        produced += n;
        i += n;
        remaining_ -= n;
        if (remaining_ == 0) state_ = State::kDataCr;
        break;
      }
      // After the data a CR is optional but an LF is required; the counters reset for the next
      // size line.
      case State::kDataCr:
      case State::kDataLf:
        if (c == '\r' && state_ == State::kDataCr) {
          state_ = State::kDataLf;
        } else if (c == '\n') {
          state_ = State::kSize;
          remaining_ = 0;
          sizeDigits_ = 0;
        } else {
          state_ = State::kFailed;
        }
        ++i;
        break;
      case State::kTrailer:
        if (c == '\r') {
          state_ = State::kTrailerLf;
        } else if (c == '\n') {
          if (trailerLine_ == 0) state_ = State::kDone;
          trailerLine_ = 0;
        } else if (++trailerLine_, ++trailerBytes_ > kMaxTrailer) {
          state_ = State::kFailed;
        }
        ++i;
        break;
      case State::kTrailerLf:
        if (c != '\n') {
          state_ = State::kFailed;
        } else {
          state_ = trailerLine_ == 0 ? State::kDone : State::kTrailer;
          trailerLine_ = 0;
        }
        ++i;
        break;
      case State::kDone:
      case State::kFailed:
        break;
    }
  }
  if (consumed) *consumed = i;
  return produced;
}

}  // namespace brisane::downengine
