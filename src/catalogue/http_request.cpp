#include "catalogue/http_request.h"

#include <versionhelpers.h>
#include <wincrypt.h>

#include <vector>

#include "catalogue/download_task_record.h"
#include "catalogue/secure_failure.h"
#include "text/stored_text.h"
#include "util/code_page.h"

namespace brisane::catalogue {
namespace {

// The server certificate of the request's connection, or null.
PCCERT_CONTEXT ServerCertificate(HINTERNET request) {
  PCCERT_CONTEXT certificate = nullptr;
  DWORD size = sizeof certificate;
  if (!::WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size)) return nullptr;
  return certificate;
}

// The certificate's chain for a server, with or without the revocation check.
PCCERT_CHAIN_CONTEXT ServerChain(PCCERT_CONTEXT certificate, bool revocation) {
  LPSTR usage = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = &usage;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!::CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &para,
                                 revocation ? CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT : 0, nullptr, &chain))
    return nullptr;
  return chain;
}

// Whether the certificate of the request's connection is revoked (refused), of unknown
// revocation status, or neither (safe as far as revocation goes).
SecureVerdict CheckRevocation(HINTERNET request) {
  PCCERT_CONTEXT certificate = ServerCertificate(request);
  if (!certificate) return SecureVerdict::kRefused;
  PCCERT_CHAIN_CONTEXT chain = ServerChain(certificate, true);
  ::CertFreeCertificateContext(certificate);
  if (!chain) return SecureVerdict::kRefused;
  const DWORD revocationBits =
      CERT_TRUST_IS_REVOKED | CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  const SecureVerdict verdict = JudgeCertificate(chain->TrustStatus.dwErrorStatus & revocationBits, 0);
  ::CertFreeCertificateChain(chain);
  return verdict;
}

// After a broken handshake: connects once more without WinHTTP's certificate checks and
// judges the certificate itself (chain and host name). It asks only for the headers (HEAD),
// reads no answer and follows no redirect.
SecureVerdict ProbeCertificate(HINTERNET connect, const std::wstring& path, const std::wstring& host) {
  HINTERNET probe = ::WinHttpOpenRequest(connect, L"HEAD", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (!probe) return SecureVerdict::kNotCertificate;
  DWORD ignore = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                 SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
  ::WinHttpSetOption(probe, WINHTTP_OPTION_SECURITY_FLAGS, &ignore, sizeof ignore);
  DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
  ::WinHttpSetOption(probe, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof noRedirects);
  SecureVerdict verdict = SecureVerdict::kNotCertificate;
  if (::WinHttpSendRequest(probe, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    PCCERT_CONTEXT certificate = ServerCertificate(probe);
    PCCERT_CHAIN_CONTEXT chain = certificate ? ServerChain(certificate, false) : nullptr;
    if (chain) {
      SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
      ssl.cbSize = sizeof ssl;
      ssl.dwAuthType = AUTHTYPE_SERVER;
      ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
      CERT_CHAIN_POLICY_PARA policy{};
      policy.cbSize = sizeof policy;
      policy.pvExtraPolicyPara = &ssl;
      CERT_CHAIN_POLICY_STATUS status{};
      status.cbSize = sizeof status;
      if (::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
        verdict = JudgeCertificate(chain->TrustStatus.dwErrorStatus, status.dwError);
      if (verdict == SecureVerdict::kSafe || verdict == SecureVerdict::kRevocationUnknown)
        verdict = SecureVerdict::kNotCertificate;  // the handshake failed for another reason
      ::CertFreeCertificateChain(chain);
    }
    if (certificate) ::CertFreeCertificateContext(certificate);
  }
  ::WinHttpCloseHandle(probe);
  return verdict;
}

void DebuggerNote(const std::wstring& text) {
  ::OutputDebugStringW((text + L"\n").c_str());
}

std::atomic<CertificateNoteSink> noteSink{&DebuggerNote};

}  // namespace

void SetCertificateNoteSink(CertificateNoteSink sink) {
  noteSink = sink ? sink : &DebuggerNote;
}

HttpSession::HttpSession(const wchar_t* userAgent, const HttpTimeouts& t) {
  session_ =
      ::WinHttpOpen(userAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session_) return;
  ::WinHttpSetTimeouts(session_, t.resolveMs, t.connectMs, t.sendMs, t.receiveMs);
  // Waiting for the response headers has a limit of its own (90 s unless set).
  DWORD headersMs = static_cast<DWORD>(t.receiveMs);
  ::WinHttpSetOption(session_, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersMs, sizeof headersMs);
  // From Windows 8.1 on, WinHTTP's own choice is the newest protocols the system has (TLS
  // 1.2, and 1.3 where present); a fixed list would keep newer ones out. Windows 7 and 8
  // offer only TLS 1.0 unless asked for the newer ones they have.
  if (!::IsWindows8Point1OrGreater()) {
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    ::WinHttpSetOption(session_, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
  }
}

HttpSession::~HttpSession() {
  if (session_) ::WinHttpCloseHandle(session_);
}

bool HttpSession::RevocationUnknown(const std::wstring& host) const {
  std::lock_guard lock(mutex_);
  return revocationUnknown_.count(host) != 0;
}

void HttpSession::NoteRevocationUnknown(const std::wstring& host) const {
  {
    std::lock_guard lock(mutex_);
    if (!revocationUnknown_.insert(host).second) return;
  }
  noteSink.load()(host);
}

HttpRequest::Result HttpRequest::Open(const HttpSession& session, const std::wstring& url,
                                      std::optional<std::uint64_t> rangeFirst, std::int64_t rangeLast) {
  Close();
  status_ = 0;
  if (!session) return Result::kNetwork;
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (url.empty() || !::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) || parts.dwHostNameLength == 0)
    return Result::kBadAddress;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  HINTERNET connect = ::WinHttpConnect(session.Get(), host.c_str(), parts.nPort, 0);
  if (!connect) return Result::kNetwork;
  connect_ = connect;
  std::wstring headers;
  if (rangeFirst) {
    headers = L"Range: bytes=" + std::to_wstring(*rangeFirst) + L"-";
    if (rangeLast >= 0) headers += std::to_wstring(rangeLast);
  }
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  HINTERNET request = ::WinHttpOpenRequest(connect, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
  if (!request) return Result::kNetwork;
  request_ = request;
  checkRevocation_ = secure && !session.RevocationUnknown(host);
  revocation_ = SecureVerdict::kSafe;
  DWORD mostRedirects = kMaxRedirects;
  ::WinHttpSetOption(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &mostRedirects, sizeof mostRedirects);
  if (!Send(request, headers, secure)) {
    // A redirect refused past the limit (the other refusal, from https to http, comes earlier).
    if (::GetLastError() == ERROR_WINHTTP_REDIRECT_FAILED && redirects_ >= kMaxRedirects)
      return Result::kTooManyRedirects;
    if (!secure) return Result::kNetwork;
    const SecureVerdict verdict = JudgeSecureFailure(::GetLastError(), secureFlags_.load());
    if (verdict == SecureVerdict::kRefused || revocation_ == SecureVerdict::kRefused) return Result::kNotSafe;
    // A broken handshake may be a refused certificate (Wine reports every one so): look at it.
    return ProbeCertificate(connect, path, host) == SecureVerdict::kRefused ? Result::kNotSafe : Result::kNetwork;
  }
  if (revocation_ == SecureVerdict::kRefused) return Result::kNotSafe;  // nothing of the answer is read
  if (revocation_ == SecureVerdict::kRevocationUnknown) session.NoteRevocationUnknown(host);
  request = request_;
  DWORD status = 0, size = sizeof status;
  if (!request || !::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                         WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return Result::kNetwork;
  status_ = status;
  return Result::kOk;
}

bool HttpRequest::Send(HINTERNET request, const std::wstring& headers, bool secure) {
  secureFlags_ = 0;
  redirects_ = 0;
  // The reasons of a refused certificate come with SECURE_FAILURE on newer systems; at
  // SENDING_REQUEST every connection's certificate (redirects too) is there to be checked.
  // REDIRECT counts the hops, so that a loop is told from a refused redirect.
  ::WinHttpSetStatusCallback(
      request, &HttpRequest::OnStatus,
      WINHTTP_CALLBACK_FLAG_REDIRECT |
          (secure ? WINHTTP_CALLBACK_FLAG_SECURE_FAILURE | WINHTTP_CALLBACK_FLAG_SEND_REQUEST : 0),
      0);
  return ::WinHttpSendRequest(request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                              headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                              reinterpret_cast<DWORD_PTR>(this)) &&
         ::WinHttpReceiveResponse(request, nullptr);
}

void CALLBACK HttpRequest::OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* self = reinterpret_cast<HttpRequest*>(context);
  if (!self) return;
  if (status == WINHTTP_CALLBACK_STATUS_REDIRECT) {
    ++self->redirects_;
  } else if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && info && length >= sizeof(DWORD)) {
    self->secureFlags_ |= *static_cast<const DWORD*>(info);
  } else if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST && self->checkRevocation_) {
    // WinHTTP has checked the authority, the host name and the dates; the revocation is ours.
    const SecureVerdict verdict = CheckRevocation(handle);
    if (verdict == SecureVerdict::kRefused || self->revocation_ == SecureVerdict::kSafe) self->revocation_ = verdict;
  }
}

std::optional<std::wstring> HttpRequest::Header(DWORD query) const {
  HINTERNET request = request_;
  if (!request) return std::nullopt;
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
  if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  return std::wstring(buffer.data(), size / sizeof(wchar_t));
}

std::optional<std::uint64_t> HttpRequest::ContentLength() const {
  auto text = Header(WINHTTP_QUERY_CONTENT_LENGTH);
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (wchar_t c : *text) {
    if (c < L'0' || c > L'9' || value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + (c - L'0');
  }
  return value;
}

std::wstring HttpRequest::FinalUrl() const {
  HINTERNET request = request_;
  if (!request) return {};
  DWORD size = 0;
  ::WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &size);
  if (size == 0) return {};
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
  if (!::WinHttpQueryOption(request, WINHTTP_OPTION_URL, buffer.data(), &size)) return {};
  return std::wstring(buffer.data());
}

long long HttpRequest::Read(void* buffer, DWORD size) {
  HINTERNET request = request_;
  if (!request) return -1;
  DWORD got = 0;
  if (!::WinHttpReadData(request, buffer, size, &got)) return -1;
  return got;
}

void HttpRequest::Close() {
  if (HINTERNET r = request_.exchange(nullptr)) ::WinHttpCloseHandle(r);
  if (HINTERNET c = connect_.exchange(nullptr)) ::WinHttpCloseHandle(c);
}

std::string NarrowUtf8(const std::wstring& text) {
  return util::ToNarrow(text, CP_UTF8);
}

std::wstring WideUtf8(const std::string& text) {
  return util::ToWide(text, CP_UTF8);
}

}  // namespace brisane::catalogue
