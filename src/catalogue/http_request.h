// One HTTP(S) GET over WinHTTP, synchronous, for worker threads: the catalogue fetch and
// every connection of the download engine. Redirects are followed; HTTPS uses the newest
// TLS versions the system has, with the certificate, its host name and its revocation
// checked (WinHTTP's default checks stay on).
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace brisane::catalogue {

struct HttpTimeouts {
  int resolveMs = 10000;
  int connectMs = 10000;
  int sendMs = 15000;
  int receiveMs = 15000;
};

// A WinHTTP session: one per fetch or per download task.
class HttpSession {
 public:
  explicit HttpSession(const wchar_t* userAgent, const HttpTimeouts& timeouts = {});
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;
  HINTERNET Get() const { return session_; }
  explicit operator bool() const { return session_ != nullptr; }

 private:
  HINTERNET session_ = nullptr;
};

class HttpRequest {
 public:
  enum class Result { kOk, kBadAddress, kNetwork };

  HttpRequest() = default;
  ~HttpRequest() { Close(); }
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Sends the GET and reads the response headers. `rangeLast` < 0 asks "from rangeFirst on".
  Result Open(const HttpSession& session, const std::wstring& url, std::optional<std::uint64_t> rangeFirst = {},
              std::int64_t rangeLast = -1);
  DWORD Status() const { return status_; }
  std::optional<std::wstring> Header(DWORD query) const;
  std::optional<std::uint64_t> ContentLength() const;
  std::wstring FinalUrl() const;  // after redirects
  // Bytes read into `buffer`, 0 at the end of the body, -1 when the transfer broke.
  long long Read(void* buffer, DWORD size);
  // Closes the handles; safe to call from another thread to break a blocked transfer.
  void Close();

 private:
  std::atomic<HINTERNET> connect_{nullptr};
  std::atomic<HINTERNET> request_{nullptr};
  DWORD status_ = 0;
};

std::string NarrowUtf8(const std::wstring& text);
std::wstring WideUtf8(const std::string& text);

}  // namespace brisane::catalogue
