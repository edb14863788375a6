/*
 * Implements SocketRequest. Open parses the address, reuses the kept connection when it leads to
 * the same host and port or connects anew, sends the GET through Ask and reads the head through
 * ReadHead, then follows plain redirects after draining their bodies with Discard. Read hands out
 * body bytes according to the head's framing: first pending_ (bytes that arrived with the head),
 * then the socket. It records whether the body ended whole or broke. Finish, called at the start
 * of each Open, keeps the connection only after a clean, fully read keep-alive body. Abort may run
 * on another thread, so socket_ is swapped and shut down only under mutex_.
 */
#include "socket_http.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

namespace brisane::downengine {
namespace {

// A redirect whose Content-Length exceeds this is not read: Discard returns false and Open closes
// the connection.
constexpr std::uint64_t kMaxDiscard = 64 * 1024;  // a redirect body larger than this closes the connection
constexpr DWORD kAbortCheckMs = 100;              // a connect looks for Abort this often

void StartWinsock() {
  // A function-local static is initialised once, even with several threads, so WSAStartup runs a
  // single time per process.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

}  // namespace

SocketRequest::SocketRequest(catalogue::HttpTimeouts timeouts, std::string userAgent)
    : timeouts_(timeouts), userAgent_(std::move(userAgent)) {
  StartWinsock();
}

SocketRequest::~SocketRequest() {
  CloseSocket();
}

// The handle is taken out and socket_ invalidated under the lock before closing, so Abort never
// shuts down a handle that is already closed. Clearing reusable_ and keptHost_ makes the next Open
// connect anew.
void SocketRequest::CloseSocket() {
  SOCKET s;
  {
    std::lock_guard lock(mutex_);
    s = socket_;
    socket_ = INVALID_SOCKET;
  }
  if (s != INVALID_SOCKET) ::closesocket(s);
  reusable_ = false;
  keptHost_.clear();
}

// aborted_ is set before the lock, so a Connect or Open loop sees it at its next check. shutdown
// wakes a blocked recv or send with an error. aborted_ is never reset, so each later Open returns
// kNetwork.
void SocketRequest::Abort() {
  aborted_ = true;
  std::lock_guard lock(mutex_);
  if (socket_ != INVALID_SOCKET) ::shutdown(socket_, SD_BOTH);
}

void SocketRequest::Finish() {
  // All conditions must hold. A non-empty pending_ holds bytes beyond the body that would be
  // misread as the next response.
  if (reusable_ && bodyEnded_ && pending_.empty() && !broken_ && head_.keepAlive && !aborted_) return;
  CloseSocket();
}

// Tries each resolved address in turn. A non-blocking connect is polled in kAbortCheckMs slices up
// to connectMs so Abort is noticed. On success the socket returns to blocking mode with receive
// and send timeouts set and Nagle turned off.
bool SocketRequest::Connect(const PlainUrl& url) {
  CloseSocket();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (::getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &found) != 0 || !found) return false;
  SOCKET connected = INVALID_SOCKET;
  for (addrinfo* a = found; a && connected == INVALID_SOCKET && !aborted_; a = a->ai_next) {
    SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) continue;
    {
      std::lock_guard lock(mutex_);
      socket_ = s;  // Abort can reach it from now on
    }
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    bool ok = ::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0;
    if (!ok && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      // std::max keeps a zero or negative connectMs from skipping the wait entirely.
      const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(std::max(timeouts_.connectMs, 1));
      while (!aborted_ && ::GetTickCount64() < until) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval wait{0, static_cast<long>(kAbortCheckMs * 1000)};
        const int n = ::select(0, nullptr, &writable, &failed, &wait);
        if (n < 0) break;
        // A quiet slice only loops back, so the abort flag and the deadline are rechecked.
        if (n == 0) continue;
        int error = 0;
        int size = sizeof error;
        // Only a writable socket with SO_ERROR zero counts as connected. A socket reported in the
        // failed set ends the wait as a failure.
        ok = FD_ISSET(s, &writable) &&
             ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
        break;
      }
    }
    if (ok && !aborted_) {
      u_long blocking = 0;
      ::ioctlsocket(s, FIONBIO, &blocking);
      const DWORD receiveMs = static_cast<DWORD>(timeouts_.receiveMs), sendMs = static_cast<DWORD>(timeouts_.sendMs);
      ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receiveMs), sizeof receiveMs);
      ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendMs), sizeof sendMs);
      BOOL noDelay = TRUE;
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
      connected = s;
    } else {
      // Also clears socket_, so Abort no longer reaches this handle before the next address is
      // tried.
      CloseSocket();
    }
  }
  ::freeaddrinfo(found);
  if (connected == INVALID_SOCKET) return false;
  // Open compares the next request's host and port against these to decide on reuse.
  keptHost_ = url.host;
  keptPort_ = url.port;
  reusable_ = true;
  return true;
}

long long SocketRequest::Receive(char* buffer, std::size_t size) {
  // recv takes an int length, hence the 1 GiB cap. Errors, receive timeouts and an Abort shutdown
  // all become -1; 0 means the server closed.
  const int n = ::recv(socket_, buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
  return n < 0 ? -1 : n;
}

// Reads one response head (skipping interim 1xx answers); what came beyond it stays in pending_.
bool SocketRequest::ReadHead(bool* gotAny) {
  std::string received = std::move(pending_);
  pending_.clear();
  *gotAny = false;
  for (;;) {
    // Bytes past the blank line stay in received, either for the next head or as the start of the
    // body.
    if (const auto end = FindHeadEnd(received)) {
      auto head = ParseResponseHead(std::string_view(received).substr(0, *end));
      if (!head) return false;
      received.erase(0, *end);
      if (head->status < 200) continue;  // interim answer: the real one follows
      head_ = std::move(*head);
      pending_ = std::move(received);
      return true;
    }
    // Checked only while no head end is found, so at most kMaxHeadBytes plus one chunk
    // accumulates.
    if (received.size() > kMaxHeadBytes) return false;
    char chunk[16 * 1024];
    const long long n = Receive(chunk, sizeof chunk);
    if (n <= 0) return false;
    *gotAny = true;
    received.append(chunk, static_cast<std::size_t>(n));
  }
}

// send may write only part of the request, hence the loop. On a reused connection, a send failure
// or a close before any byte arrives yields kStale, so Open retries once on a fresh connection.
// Once bytes have arrived, failure is kFailed.
SocketRequest::Exchange SocketRequest::Ask(const std::string& request, bool reused) {
  const char* at = request.data();
  std::size_t left = request.size();
  while (left > 0) {
    const int n = ::send(socket_, at, static_cast<int>(left), 0);
    if (n <= 0) return reused ? Exchange::kStale : Exchange::kFailed;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  pending_.clear();
  bool gotAny = false;
  if (!ReadHead(&gotAny)) return reused && !gotAny ? Exchange::kStale : Exchange::kFailed;
  return Exchange::kOk;
}

SocketRequest::Result SocketRequest::Open(const std::string& url, std::optional<std::uint64_t> rangeFirst,
                                          std::int64_t rangeLast) {
  // Per-request state is reset only after Finish has judged the previous body.
  Finish();  // the connection carries the next request only after a whole body
  head_ = ResponseHead{};
  finalUrl_ = url;
  bodyLeft_ = 0;
  bodyEnded_ = false;
  broken_ = false;
  chunked_ = ChunkedDecoder{};
  std::string current = url;
  for (int redirects = 0;; ++redirects) {
    const auto parsed = ParsePlainUrl(current);
    if (!parsed) return Result::kBadAddress;
    finalUrl_ = current;
    if (aborted_) return Result::kNetwork;
    const std::string request = BuildGetRequest(*parsed, userAgent_, rangeFirst, rangeLast);
    // A kept connection may have been closed by the server meanwhile: then once more on a new one.
    bool reused = reusable_ && socket_ != INVALID_SOCKET && keptHost_ == parsed->host && keptPort_ == parsed->port;
    Exchange exchange = Exchange::kFailed;
    // At most two tries: the kept connection, then a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!reused && !Connect(*parsed)) return Result::kNetwork;
      exchange = Ask(request, reused);
      if (exchange != Exchange::kStale) break;
      reused = false;
    }
    if (exchange != Exchange::kOk || aborted_) {
      CloseSocket();
      return Result::kNetwork;
    }
    // Set before NextHopOf so Discard can drain a redirect through Read. A 204, or Content-Length:
    // 0, counts as already ended.
    bodyLeft_ = head_.framing == Framing::kLength ? head_.length : 0;
    bodyEnded_ = head_.framing == Framing::kNone || (head_.framing == Framing::kLength && head_.length == 0);
    const NextHop hop = NextHopOf(*parsed, head_.status, head_.Find("location"), redirects);
    if (hop.kind == NextHop::kAnswer) return Result::kOk;
    // An undrained redirect body would corrupt the next exchange, so the connection is dropped.
    if (!Discard()) CloseSocket();
    if (hop.kind == NextHop::kTooManyRedirects) return Result::kTooManyRedirects;
    if (!ParsePlainUrl(hop.url)) {  // https, or a plain address this client cannot send
      // The caller continues with this address on the other client.
      finalUrl_ = hop.url;
      return Result::kElsewhere;
    }
    current = hop.url;
    head_ = ResponseHead{};
    chunked_ = ChunkedDecoder{};
  }
}

// Drains only keep-alive, non-chunked bodies of at most kMaxDiscard bytes. Returns true only when
// the body ended with nothing extra pending.
bool SocketRequest::Discard() {
  if (!head_.keepAlive || head_.framing == Framing::kChunked || head_.length > kMaxDiscard) return false;
  char sink[4096];
  while (!bodyEnded_) {
    const long long n = Read(sink, sizeof sink);
    if (n < 0) return false;
    if (n == 0) break;
  }
  return bodyEnded_ && pending_.empty();
}

long long SocketRequest::Read(void* buffer, DWORD size) {
  char* out = static_cast<char*>(buffer);
  if (bodyEnded_ || size == 0) return 0;
  if (broken_ || socket_ == INVALID_SOCKET) return -1;
  // Takes what came with the head first, then what the connection brings.
  auto take = [&](std::size_t most) -> long long {
    if (!pending_.empty()) {
      const std::size_t n = std::min(most, pending_.size());
      std::memcpy(out, pending_.data(), n);
      pending_.erase(0, n);
      return static_cast<long long>(n);
    }
    return Receive(out, most);
  };
  switch (head_.framing) {
    case Framing::kNone:
      return 0;
    case Framing::kLength: {
      if (bodyLeft_ == 0) {
        bodyEnded_ = true;
        return 0;
      }
      // The take is capped at bodyLeft_, so bytes of a following response are not handed out. For
      // example, size 4096 with bodyLeft_ 1000 takes at most 1000.
      const long long n = take(static_cast<std::size_t>(std::min<std::uint64_t>(size, bodyLeft_)));
      if (n < 0) broken_ = true;
      if (n <= 0) {  // closed before the announced end: the caller finds the body short
        reusable_ = false;
        return n;
      }
      bodyLeft_ -= static_cast<std::uint64_t>(n);
      if (bodyLeft_ == 0) bodyEnded_ = true;
      return n;
    }
    case Framing::kUntilClose: {
      const long long n = take(size);
      // A close-delimited body leaves nothing to reuse.
      reusable_ = false;
      if (n == 0) bodyEnded_ = true;
      if (n < 0) broken_ = true;
      return n;
    }
    case Framing::kChunked:
      for (;;) {
        const long long n = take(size);
        if (n <= 0) {  // a chunked body ends only with its last chunk
          broken_ = true;
          return -1;
        }
        std::size_t consumed = 0;
        // Raw bytes land in out and are decoded over themselves. A read carrying only chunk
        // framing yields no data, so the loop reads again rather than return 0, which would mean
        // the end.
        const std::size_t data = chunked_.Decode(out, static_cast<std::size_t>(n), out, &consumed);
        if (chunked_.Failed()) {
          broken_ = true;
          return -1;
        }
        if (chunked_.Done()) {
          bodyEnded_ = true;
          // Bytes after the last chunk are not kept, so the connection cannot carry another
          // request.
          if (consumed < static_cast<std::size_t>(n)) reusable_ = false;  // something follows the body
        }
        if (data > 0 || bodyEnded_) return static_cast<long long>(data);
      }
  }
  return -1;
}

}  // namespace brisane::downengine
