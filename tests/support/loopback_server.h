// Where the loopback test server listens (the ctest fixture that starts it leaves its port
// in testserver.port beside the test program) and what its synthetic files hold. Over TLS
// it serves the same files on one port per certificate case (tls\ports beside the test
// program; see tools/testserver/test_pki.py), under a test authority that TrustTestAuthority
// makes trusted in this Wine prefix.
#pragma once

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "util/file_digest.h"
#include "util/md5.h"

namespace brisane::catalogue::test {

inline std::wstring ExeDir() {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  return dir.substr(0, dir.find_last_of(L'\\'));
}

inline int ServerPort() {
  std::ifstream in(std::filesystem::path(ExeDir() + L"\\testserver.port"));
  int port = 0;
  in >> port;
  return port;
}

inline std::wstring Server() {
  return L"http://127.0.0.1:" + std::to_wstring(ServerPort());
}

// The address of the TLS port whose certificate is `certificateCase` (good, untrusted,
// wronghost, expired, revoked-fetch, revoked-engine); empty when the server does not serve it.
inline std::wstring TlsServer(const std::string& certificateCase) {
  std::ifstream in(std::filesystem::path(ExeDir() + L"\\tls\\ports"));
  std::string name;
  int port = 0;
  while (in >> name >> port)
    if (name == certificateCase) return L"https://127.0.0.1:" + std::to_wstring(port);
  return std::wstring();
}

// Adds the test authority (tls\ca.cer) to the machine's trusted roots of this Wine prefix.
inline bool TrustTestAuthority() {
  std::ifstream in(std::filesystem::path(ExeDir() + L"\\tls\\ca.cer"), std::ios::binary);
  const std::string der((std::istreambuf_iterator<char>(in)), {});
  if (der.empty()) return false;
  HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!store) return false;
  const bool added =
      ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                         static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  ::CertCloseStore(store, 0);
  return added;
}

// The server's synthetic file /gen/<size>/<seed> (`query` appended, e.g. "?rate=200000").
inline std::wstring GenUrl(std::uint64_t size, std::uint64_t seed, const std::wstring& query = L"") {
  return Server() + L"/gen/" + std::to_wstring(size) + L"/" + std::to_wstring(seed) + query;
}

// Its digest, computed here from the server's rule for byte i.
inline std::wstring GenDigest(std::uint64_t size, std::uint64_t seed) {
  std::string data(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) {
    const std::uint64_t j = i % 1048573;
    data[i] = static_cast<char>((31 * j * j + 7 * j + seed) % 251);
  }
  return Md5HexUpper(brisane::util::Md5::Digest(data));
}

// A text of ASCII characters (a protected value) as bytes.
inline std::string Narrow(const std::wstring& text) {
  return std::string(text.begin(), text.end());
}

// Stores `body` on the server at `path` (the server serves it from then on); false when the
// server did not take it.
inline bool Upload(const std::wstring& path, const std::string& body) {
  HINTERNET session = ::WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  HINTERNET connect =
      session ? ::WinHttpConnect(session, L"127.0.0.1", static_cast<INTERNET_PORT>(ServerPort()), 0) : nullptr;
  HINTERNET request =
      connect ? ::WinHttpOpenRequest(connect, L"PUT", path.c_str(), nullptr, nullptr, nullptr, 0) : nullptr;
  const bool ok = request &&
                  ::WinHttpSendRequest(request, nullptr, 0, const_cast<char*>(body.data()),
                                       static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0) &&
                  ::WinHttpReceiveResponse(request, nullptr);
  for (HINTERNET h : {request, connect, session})
    if (h) ::WinHttpCloseHandle(h);
  return ok;
}

}  // namespace brisane::catalogue::test
