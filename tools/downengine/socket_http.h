// The engine's own HTTP/1.1 client for plain http:// addresses: one GET at a time over a
// TCP connection that is kept for the next request to the same server when the answer
// allows it. It reads straight into the caller's buffer (the system's HTTP library copies
// every few kilobytes through a small buffer of its own, which costs more than the
// transfer on fast lines). Redirects to plain addresses are followed; one to an https://
// address ends the request with kElsewhere, for the system's client to take over.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "catalogue/http_request.h"
#include "http_wire.h"

namespace brisane::downengine {

class SocketRequest {
 public:
  enum class Result { kOk, kBadAddress, kNetwork, kElsewhere, kTooManyRedirects };

  SocketRequest(catalogue::HttpTimeouts timeouts, std::string userAgent);
  ~SocketRequest();
  SocketRequest(const SocketRequest&) = delete;
  SocketRequest& operator=(const SocketRequest&) = delete;

  Result Open(const std::string& url, std::optional<std::uint64_t> rangeFirst, std::int64_t rangeLast);
  int Status() const { return head_.status; }
  const ResponseHead& Head() const { return head_; }
  const std::string& FinalUrl() const { return finalUrl_; }
  // Body bytes into `buffer`, 0 at the end of the body (also when the server closed the
  // connection before the announced length: the caller compares), -1 when it broke.
  long long Read(void* buffer, DWORD size);
  // By the owner after a request: keeps the connection when the body was read to its end
  // and the server allows another request on it, else closes it.
  void Finish();
  // From any thread: breaks a blocked connect, send or receive; later requests fail.
  void Abort();

 private:
  enum class Exchange { kOk, kStale, kFailed };
  Exchange Ask(const std::string& request, bool reused);
  bool Connect(const PlainUrl& url);
  bool ReadHead(bool* gotAny);
  bool Discard();  // reads a redirect's small body so the connection stays usable
  long long Receive(char* buffer, std::size_t size);
  void CloseSocket();

  const catalogue::HttpTimeouts timeouts_;
  const std::string userAgent_;
  std::mutex mutex_;  // guards socket_ against Abort from another thread
  SOCKET socket_ = INVALID_SOCKET;
  std::atomic<bool> aborted_{false};
  std::string keptHost_;  // the server the open connection leads to, when it may be reused
  std::uint16_t keptPort_ = 0;
  bool reusable_ = false;

  ResponseHead head_;
  std::string finalUrl_;
  std::string pending_;  // received beyond the head, not yet handed out
  std::uint64_t bodyLeft_ = 0;
  bool bodyEnded_ = false;  // the body arrived whole
  bool broken_ = false;
  ChunkedDecoder chunked_;
};

}  // namespace brisane::downengine
