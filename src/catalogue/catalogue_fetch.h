// Fetching the catalogue from its mirrors over WinHTTP and parsing it (Windows side).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace brisane::catalogue {

inline constexpr std::size_t kMaxCatalogueBytes = 8 * 1024 * 1024;  // a catalogue is a few KiB
inline constexpr DWORD kCatalogueDeadlineMs = 60000;                // a whole fetch, however slowly it trickles

// Appends the body at `url` to `buffer`. True when the transfer completed with a status
// below 400, within kCatalogueDeadlineMs and `maxBytes`. When `stopEvent` is set, the
// transfer breaks off at once (false), even while it waits for the server. `status`, when
// given, receives the server's answer (0 when there was none, kStatusNotSafe when the
// server's certificate was refused).
inline constexpr int kStatusNotSafe = -1;
bool FetchToMemory(const std::string& url, std::string& buffer, std::size_t maxBytes = kMaxCatalogueBytes,
                   DWORD deadlineMs = kCatalogueDeadlineMs, HANDLE stopEvent = nullptr, int* status = nullptr);
// Fetches `url` and writes the body to `path` (created or replaced).
bool DownloadToFile(const std::wstring& path, const std::wstring& url, HANDLE stopEvent = nullptr,
                    int* status = nullptr);

// Why no catalogue was read, so the user (and whoever runs the server) can tell a server that
// cannot be reached from one that answers with something else. The worst cause over all
// mirrors is kept, in this order.
enum class CatalogueFailure {
  kNone,           // a catalogue was read
  kUnreachable,    // no answer, or an error other than "not found"
  kNotFound,       // the server answered 404
  kDamaged,        // a file came but is no catalogue
  kWrongPassword,  // a protected catalogue came, protected with another password
  kNotSafe,        // the server's certificate was refused: nothing was read from it
};
// The home page's words for a failure cause.
const wchar_t* CatalogueFailureText(CatalogueFailure failure);

// What the application object gives the fetch.
struct CatalogueFetchSettings {
  std::vector<std::wstring> urls;  // mirrors, tried in order
  std::wstring password;           // m_strIniPassword
  std::wstring workDir;            // m_strWorkDir
  std::wstring namePrefix;         // m_strNamePrefix
  HANDLE stopEvent = nullptr;      // set: the fetch gives up at once (the page is going away)
};

// Parses the catalogue file at `path`: 1 when it exists and was read, 0 otherwise.
int ParseCatalogue(const std::wstring& path, bool protectedForm, const CatalogueFetchSettings& settings,
                   std::vector<COnlinefileinfo>& pe, ParsedCatalogue& out);

// Tries each mirror until one serves a marked catalogue; 1 when one was parsed (the value
// for m_bCatalogueOk), else 0. `pe` (m_arrPe, at least three records) is refreshed and
// `out` filled; out.options must hold the application's current values on entry.
// `failure`, when given, says why none was read.
int FetchCatalogue(const CatalogueFetchSettings& settings, std::vector<COnlinefileinfo>& pe, ParsedCatalogue& out,
                   CatalogueFailure* failure = nullptr);

// The catalogue file's bytes as text: UTF-16 with its mark, UTF-8 (with or without mark),
// else the thread's ANSI code page.
std::wstring DecodeCatalogueText(const std::string& bytes);

}  // namespace brisane::catalogue
