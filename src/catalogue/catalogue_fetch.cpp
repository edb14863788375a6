/*
 * Downloads the catalogue from a list of mirrors and turns it into parsed records. FetchCatalogue
 * tries settings.urls in order. For each one, DownloadToFile pulls the body through FetchToMemory
 * into one temporary file, ReadWholeFile reads it back, and DecodeCatalogueText turns the bytes
 * into wide text. DetectCatalogueForm then picks plain or protected, and the first recognised text
 * is parsed with the settings' password. A StopWatch ties the caller's stop event to the open
 * request, and each mirror's failure is ranked so that only the worst cause is reported.
 */
#include "catalogue/catalogue_fetch.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "catalogue/catalogue_names.h"
#include "catalogue/http_request.h"
#include "text/stored_text.h"
#include "util/code_page.h"
#include "util/ini_file.h"

namespace brisane::catalogue {
namespace {

// Returns false when the file cannot be opened, is larger than maxBytes, or the read returns fewer
// bytes than its size. An empty file gives true with an empty string, because ReadFile is skipped.
bool ReadWholeFile(const std::wstring& path, std::string& bytes, std::size_t maxBytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // The size is checked before resize, so an oversized file never causes the allocation.
  bool ok = ::GetFileSizeEx(file, &size) && static_cast<std::uint64_t>(size.QuadPart) <= maxBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    ok = bytes.empty() ||
         (::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size());
  }
  ::CloseHandle(file);
  return ok;
}

}  // namespace

// An FF FE mark means UTF-16LE, copied raw. Otherwise a UTF-8 mark is dropped and the rest is
// decoded strictly as UTF-8, falling back to ANSI. For example, five bytes FF FE 41 00 42 give (5
// - 2) / 2 = 1 character, and the odd trailing byte is dropped.
std::wstring DecodeCatalogueText(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    return text;
  }
  std::string_view body(bytes);
  if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  // An empty body returns here, so a zero-length conversion never reaches the ANSI fallback.
  if (body.empty()) return {};
  // With MB_ERR_INVALID_CHARS the sizing call returns 0 for any invalid sequence, and that is what
  // sends the text to the thread's ANSI code page below.
  const int n =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, body.data(), static_cast<int>(body.size()), nullptr, 0);
  if (n > 0) {
    std::wstring text(n, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, body.data(), static_cast<int>(body.size()), text.data(), n);
    return text;
  }
  return util::ToWide(body, CP_THREAD_ACP);
}

namespace {

// Closes a request from the thread pool when the stop event is set, which breaks a blocked
// WinHTTP call; unregistered (and any running callback waited for) before the request goes.
class StopWatch {
 public:
  // The one-shot wait is registered only when an event is given; otherwise wait_ stays null and
  // Stopped() stays false.
  StopWatch(HANDLE stopEvent, HttpRequest& request) : request_(request) {
    if (stopEvent)
      ::RegisterWaitForSingleObject(&wait_, stopEvent, &StopWatch::OnStop, this, INFINITE, WT_EXECUTEONLYONCE);
  }
  // Passing INVALID_HANDLE_VALUE makes the call wait for a running OnStop to return, so the
  // callback never touches a destroyed request. In FetchToMemory the watch is declared after the
  // request, so it is destroyed first.
  ~StopWatch() {
    if (wait_) ::UnregisterWaitEx(wait_, INVALID_HANDLE_VALUE);
  }
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;
  bool Stopped() const { return stopped_.load(); }

 private:
  // Runs on a pool thread. The flag lets the fetching thread tell a stop apart from an ordinary
  // read or open failure.
  static VOID CALLBACK OnStop(PVOID self, BOOLEAN) {
    auto* watch = static_cast<StopWatch*>(self);
    watch->stopped_ = true;
    watch->request_.Close();
  }
  HttpRequest& request_;
  HANDLE wait_ = nullptr;
  std::atomic<bool> stopped_{false};
};

// A zero-timeout poll; a null event counts as not set.
bool IsSet(HANDLE event) {
  return event && ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace

// The stop event is checked before a session is made. The watch is registered before Open, so a
// stop during connecting also breaks it off. The buffer is appended to, not cleared, so maxBytes
// counts what it already held.
bool FetchToMemory(const std::string& url, std::string& buffer, std::size_t maxBytes, DWORD deadlineMs,
                   HANDLE stopEvent, int* status) {
  if (status) *status = 0;
  if (IsSet(stopEvent)) return false;
  HttpSession session(LW("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:25.0) Gecko/20100101 Firefox/25.0"));
  HttpRequest request;
  StopWatch watch(stopEvent, request);
  const HttpRequest::Result opened = request.Open(session, WideUtf8(url));
  if (opened == HttpRequest::Result::kNotSafe && status) *status = kStatusNotSafe;
  if (opened != HttpRequest::Result::kOk || watch.Stopped()) return false;
  if (status) *status = static_cast<int>(request.Status());
  // The status is already stored, so a 404 reaches the caller even though this returns false.
  if (request.Status() >= 400) return false;
  const ULONGLONG started = ::GetTickCount64();
  char chunk[16384];
  for (;;) {
    const long long n = request.Read(chunk, sizeof chunk);
    if (n < 0 || watch.Stopped()) return false;
    if (n == 0) return true;
    // Checked before appending, so the buffer never exceeds maxBytes. For example, with 100 bytes
    // of room left, a 16384-byte chunk fails the fetch.
    if (buffer.size() + static_cast<std::size_t>(n) > maxBytes) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    // The deadline is measured from after Open and checked only between chunks; a read that blocks
    // is ended by the stop event, not by this check.
    if (::GetTickCount64() - started > deadlineMs) return false;
  }
}

// The whole body is fetched first, so the file is created or truncated only after a successful
// transfer. An empty body leaves an empty file and returns true.
bool DownloadToFile(const std::wstring& path, const std::wstring& url, HANDLE stopEvent, int* status) {
  std::string body;
  if (!FetchToMemory(NarrowUtf8(url), body, kMaxCatalogueBytes, kCatalogueDeadlineMs, stopEvent, status)) return false;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = body.empty() || (::WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &written, nullptr) &&
                                   written == body.size());
  ::CloseHandle(file);
  return ok;
}

namespace {

// The catalogue's decoded text, read with the settings' password.
int ParseCatalogueText(std::wstring_view text, bool protectedForm, const CatalogueFetchSettings& settings,
                       std::vector<COnlinefileinfo>& pe, ParsedCatalogue& out) {
  // Returns 0 without parsing when fewer than three support records are given.
  if (pe.size() < 3) return 0;
  const std::wstring password = settings.password;
  // An empty decryption result becomes nullopt. The lambda refers to the local copy of the
  // password, which lives until parsing returns.
  auto decrypt = [&password](std::wstring_view stored) -> std::optional<std::wstring> {
    std::wstring plain = DecryptText(std::wstring(stored), password);
    if (plain.empty()) return std::nullopt;
    return plain;
  };
  return catalogue::ParseCatalogue(text, protectedForm, decrypt, settings.namePrefix, pe, out);
}

}  // namespace

// Returns 0 when the file cannot be read within kMaxCatalogueBytes; otherwise returns what the
// text parse returns.
int ParseCatalogue(const std::wstring& path, bool protectedForm, const CatalogueFetchSettings& settings,
                   std::vector<COnlinefileinfo>& pe, ParsedCatalogue& out) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxCatalogueBytes)) return 0;
  return ParseCatalogueText(DecodeCatalogueText(bytes), protectedForm, settings, pe, out);
}

// kUnreachable and any value not listed share the last message.
const wchar_t* CatalogueFailureText(CatalogueFailure failure) {
  switch (failure) {
    case CatalogueFailure::kNone:
      return LW("已连接服务器");
    case CatalogueFailure::kNotFound:
      return LW("服务器上没有找到系统目录（404）");
    case CatalogueFailure::kDamaged:
      return LW("服务器送来的系统目录已损坏，无法读取");
    case CatalogueFailure::kWrongPassword:
      return LW("服务器上的系统目录无法解密（目录密码与本程序不符）");
    case CatalogueFailure::kNotSafe:
      return LW("与服务器的连接不安全（证书不受信任、已过期或与网址不符），已拒绝连接");
    case CatalogueFailure::kUnreachable:
    default:
      return LW("无法连接服务器");
  }
}

// worst starts at kUnreachable, so with no mirrors, no temporary file, or only transport errors,
// that is the cause reported. note keeps the highest by enum order: a 404 from one mirror and a
// wrong password from the next report kWrongPassword. If GetTempFileNameW fails, no mirror is
// tried.
int FetchCatalogue(const CatalogueFetchSettings& settings, std::vector<COnlinefileinfo>& pe, ParsedCatalogue& out,
                   CatalogueFailure* failure) {
  int ok = 0;
  CatalogueFailure worst = CatalogueFailure::kUnreachable;
  auto note = [&worst](CatalogueFailure cause) { worst = std::max(worst, cause); };
  wchar_t temp[MAX_PATH] = {};
  if (::GetTempFileNameW(settings.workDir.c_str(), settings.namePrefix.c_str(), 0, temp)) {
    // Computed once: a catalogue protected with the same password carries this encrypted marker in
    // its head line.
    const std::wstring protectedMarker = EncryptText(names::Marker(), settings.password);
    for (const std::wstring& url : settings.urls) {
      // The stop event is also checked between mirrors, not only during a transfer.
      if (IsSet(settings.stopEvent)) break;
      int status = 0;
      if (!DownloadToFile(temp, url, settings.stopEvent, &status)) {
        if (status == 404) note(CatalogueFailure::kNotFound);
        if (status == kStatusNotSafe) note(CatalogueFailure::kNotSafe);
        continue;
      }
      std::string bytes;
      // A read-back failure skips the mirror without noting any cause.
      if (!ReadWholeFile(temp, bytes, kMaxCatalogueBytes)) continue;
      const std::wstring text = DecodeCatalogueText(bytes);
      const CatalogueForm form = DetectCatalogueForm(text, protectedMarker);
      if (form == CatalogueForm::kNone) {
        // A head line of ';' followed by hex digits of the same length as this password's marker
        // counts as protected with another password; anything else counts as damaged.
        note(LooksProtectedWithAnotherPassword(text, protectedMarker.size()) ? CatalogueFailure::kWrongPassword
                                                                             : CatalogueFailure::kDamaged);
        continue;
      }
      // The first recognised mirror ends the loop, whatever the parse returns.
      ok = ParseCatalogueText(text, form == CatalogueForm::kProtected, settings, pe, out);  // the text read above
      break;
    }
    ::DeleteFileW(temp);
  }
  // On success the reported cause is kNone, whatever was noted from earlier mirrors.
  if (failure) *failure = ok ? CatalogueFailure::kNone : worst;
  return ok;
}

}  // namespace brisane::catalogue
