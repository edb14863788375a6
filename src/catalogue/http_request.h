// One HTTP(S) GET over WinHTTP, synchronous, for worker threads: the catalogue fetch and
// every connection of the download engine. Redirects are followed; HTTPS uses the newest
// TLS versions the system has, with the certificate, its host name and its revocation
// checked (the revocation by us, at every connection of the request). A certificate that
// fails a check refuses the connection (kNotSafe, never retried); only a revocation status
// that cannot be learned is let through, as browsers do, and noted (see secure_failure.h).
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "catalogue/secure_failure.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace brisane::catalogue {

struct HttpTimeouts {
  int resolveMs = 10000;
  int connectMs = 10000;
  int sendMs = 15000;
  int receiveMs = 15000;
};

// Where the note goes that a host's certificate revocation status could not be learned (the
// request went on): the program hands it to its action log; until a sink is set it goes to
// the debugger output (so in the download engine's library).
using CertificateNoteSink = void (*)(const std::wstring& host);
void SetCertificateNoteSink(CertificateNoteSink sink);

// A WinHTTP session: one per fetch or per download task.
class HttpSession {
 public:
  explicit HttpSession(const wchar_t* userAgent, const HttpTimeouts& timeouts = {});
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;
  HINTERNET Get() const { return session_; }
  explicit operator bool() const { return session_ != nullptr; }

  // Hosts whose revocation status could not be learned in this session: their further
  // requests skip that check instead of failing it again (noted once per session).
  bool RevocationUnknown(const std::wstring& host) const;
  void NoteRevocationUnknown(const std::wstring& host) const;

 private:
  HINTERNET session_ = nullptr;
  mutable std::mutex mutex_;
  mutable std::set<std::wstring> revocationUnknown_;
};

class HttpRequest {
 public:
  // kTooManyRedirects: the address kept redirecting past kMaxRedirects (a loop).
  enum class Result { kOk, kBadAddress, kNetwork, kNotSafe, kTooManyRedirects };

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
  bool Send(HINTERNET request, const std::wstring& headers, bool secure);
  static void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length);

  std::atomic<HINTERNET> connect_{nullptr};
  std::atomic<HINTERNET> request_{nullptr};
  DWORD status_ = 0;
  std::atomic<DWORD> secureFlags_{0};                // the reasons of the last SECURE_FAILURE callback
  std::atomic<int> redirects_{0};                    // redirects followed by the request being sent
  bool checkRevocation_ = false;                     // set before the request is sent, read by its callback
  SecureVerdict revocation_ = SecureVerdict::kSafe;  // the worst the callback found
};

std::string NarrowUtf8(const std::wstring& text);
std::wstring WideUtf8(const std::string& text);

}  // namespace brisane::catalogue
