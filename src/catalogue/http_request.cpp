#include "catalogue/http_request.h"

#include <versionhelpers.h>

#include <vector>

#include "util/code_page.h"

namespace brisane::catalogue {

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
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  HINTERNET request = ::WinHttpOpenRequest(connect, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (!request) return Result::kNetwork;
  request_ = request;
  if (flags & WINHTTP_FLAG_SECURE) {
    // A revoked certificate fails the request like an invalid one.
    DWORD features = WINHTTP_ENABLE_SSL_REVOCATION;
    ::WinHttpSetOption(request, WINHTTP_OPTION_ENABLE_FEATURE, &features, sizeof features);
  }
  std::wstring headers;
  if (rangeFirst) {
    headers = L"Range: bytes=" + std::to_wstring(*rangeFirst) + L"-";
    if (rangeLast >= 0) headers += std::to_wstring(rangeLast);
  }
  if (!::WinHttpSendRequest(request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !::WinHttpReceiveResponse(request, nullptr))
    return Result::kNetwork;
  DWORD status = 0, size = sizeof status;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return Result::kNetwork;
  status_ = status;
  return Result::kOk;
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

std::string NarrowUtf8(const std::wstring& text) { return util::ToNarrow(text, CP_UTF8); }

std::wstring WideUtf8(const std::string& text) { return util::ToWide(text, CP_UTF8); }

}  // namespace brisane::catalogue
