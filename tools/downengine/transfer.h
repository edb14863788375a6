// One HTTP GET of the download engine, over whichever client fits the address: the
// engine's own client for plain http:// (unless the system has a proxy set for WinHTTP),
// WinHTTP for https:// and whatever a plain address redirects to over TLS.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/http_request.h"
#include "socket_http.h"

namespace brisane::downengine {

// Whether plain addresses may go through the engine's own client: not when a proxy is set.
bool OwnClientAllowed();

class Transfer {
 public:
  using Result = catalogue::HttpRequest::Result;

  Transfer(const catalogue::HttpSession& session, const catalogue::HttpTimeouts& timeouts, bool ownClient,
           const std::string& userAgent);

  Result Open(const std::wstring& url, std::optional<std::uint64_t> rangeFirst = {}, std::int64_t rangeLast = -1);
  DWORD Status() const;
  std::optional<std::string> ContentRange() const;
  std::optional<std::string> Validator() const;  // the entity tag, else the modification date
  std::optional<std::uint64_t> ContentLength() const;
  std::wstring FinalUrl() const;  // after redirects
  long long Read(void* buffer, DWORD size);
  void Close();  // by the owner, after each request
  void Abort();  // from any thread: breaks a blocked transfer

 private:
  std::optional<std::string> Header(const char* lowerName, DWORD query) const;

  const catalogue::HttpSession& session_;
  const bool ownClient_;
  bool viaSocket_ = false;  // the open request runs over the engine's own client
  SocketRequest socket_;
  catalogue::HttpRequest http_;
};

}  // namespace brisane::downengine
