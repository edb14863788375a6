#include "transfer.h"

#include <winhttp.h>

namespace brisane::downengine {
namespace {

constexpr const wchar_t* kHttpScheme = L"http://";

// Compares the scheme case-insensitively, and requires something after it.
bool PlainAddress(const std::wstring& url) {
  return url.size() > 7 && ::_wcsnicmp(url.c_str(), kHttpScheme, 7) == 0;
}

std::string Ascii(const std::wstring& text) {
  std::string out;
  // Each non-ASCII character becomes 0x7F, which is not visible ASCII, so ParsePlainUrl refuses
  // the address and it goes to http_.
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '\x7F';  // refused by the own client
  return out;
}

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

}  // namespace

// When WinHTTP's default configuration names a proxy, the own client is not used. If that
// configuration cannot be read, it is allowed. The strings the API returned are freed with
// GlobalFree.
bool OwnClientAllowed() {
  WINHTTP_PROXY_INFO info{};
  if (!::WinHttpGetDefaultProxyConfiguration(&info)) return true;
  const bool proxy = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy && *info.lpszProxy;
  if (info.lpszProxy) ::GlobalFree(info.lpszProxy);
  if (info.lpszProxyBypass) ::GlobalFree(info.lpszProxyBypass);
  return !proxy;
}

Transfer::Transfer(const catalogue::HttpSession& session, const catalogue::HttpTimeouts& timeouts, bool ownClient,
                   const std::string& userAgent)
    : session_(session), ownClient_(ownClient), socket_(timeouts, userAgent) {}

Transfer::Result Transfer::Open(const std::wstring& url, std::optional<std::uint64_t> rangeFirst,
                                std::int64_t rangeLast) {
  viaSocket_ = false;
  std::wstring target = url;
  if (ownClient_ && PlainAddress(url)) {
    const std::string narrow = Ascii(url);
    if (ParsePlainUrl(narrow)) {
      viaSocket_ = true;
      switch (socket_.Open(narrow, rangeFirst, rangeLast)) {
        case SocketRequest::Result::kOk:
          return Result::kOk;
        case SocketRequest::Result::kNetwork:
          return Result::kNetwork;
        case SocketRequest::Result::kBadAddress:
          return Result::kBadAddress;
        case SocketRequest::Result::kTooManyRedirects:
          return Result::kTooManyRedirects;
        case SocketRequest::Result::kElsewhere:  // redirected to https: the system's client goes on
          // Lets the socket keep or close its connection before http_ takes over.
          socket_.Finish();
          viaSocket_ = false;
          target = Wide(socket_.FinalUrl());
          break;
      }
    }
  }
  return http_.Open(session_, target, rangeFirst, rangeLast);
}

DWORD Transfer::Status() const {
  return viaSocket_ ? static_cast<DWORD>(socket_.Status()) : http_.Status();
}

std::optional<std::string> Transfer::Header(const char* lowerName, DWORD query) const {
  if (viaSocket_) return socket_.Head().Find(lowerName);
  const auto value = http_.Header(query);
  if (!value) return std::nullopt;
  return catalogue::NarrowUtf8(*value);
}

std::optional<std::string> Transfer::ContentRange() const {
  return Header("content-range", WINHTTP_QUERY_CONTENT_RANGE);
}

std::optional<std::string> Transfer::Validator() const {
  auto tag = Header("etag", WINHTTP_QUERY_ETAG);
  // Prefers the ETag and falls back to Last-Modified.
  return tag ? tag : Header("last-modified", WINHTTP_QUERY_LAST_MODIFIED);
}

std::optional<std::uint64_t> Transfer::ContentLength() const {
  if (!viaSocket_) return http_.ContentLength();
  const ResponseHead& head = socket_.Head();
  // Chunked and close-delimited bodies announce no length.
  return head.framing == Framing::kLength ? std::optional<std::uint64_t>(head.length) : std::nullopt;
}

std::wstring Transfer::FinalUrl() const {
  return viaSocket_ ? Wide(socket_.FinalUrl()) : http_.FinalUrl();
}

long long Transfer::Read(void* buffer, DWORD size) {
  return viaSocket_ ? socket_.Read(buffer, size) : http_.Read(buffer, size);
}

void Transfer::Close() {
  // Either client may have carried the request, so both are finished.
  socket_.Finish();
  http_.Close();
}

void Transfer::Abort() {
  // Breaks a blocked socket exchange from any thread. http_ is closed.
  socket_.Abort();
  http_.Close();
}

}  // namespace brisane::downengine
