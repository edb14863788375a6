// The server catalogue: an INI text, plain or protected, listing the images offered to
// the user, the support packages' links, two extra items and the program's options.
// This is the portable part: detection of the form, parsing into records, the start-up
// support package list and the default installer environment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/online_file_info.h"
#include "util/ini_document.h"

namespace brisane::catalogue {

// The stall limit when the catalogue gives none or an unreasonable one (at most an hour of polls).
inline constexpr int kDefaultMaxRetry = 20;
inline constexpr int kMostMaxRetry = 3600;

// Options the catalogue sets; the caller presets them with the application's current
// values (fields that the catalogue leaves alone keep them).
struct CatalogueOptions {
  std::wstring linkA, linkB;
  int showLinkA = 0, showLinkB = 0;
  int maxRetry = kDefaultMaxRetry;
  std::wstring tabOrder = L"zgpm", tabMask = L"1111";
  int hideSingleTab = 0;
  std::wstring usbTabOrder = L"zgpm", usbTabMask = L"1111";
  int usbHideSingleTab = 0;
  std::wstring updateUrl, minVersion, latestVersion, forceVersions, notice;
};

// What a parsed catalogue gives the application object.
struct ParsedCatalogue {
  std::vector<COnlinefileinfo> os;
  std::vector<CFileLinkInfo> links;
  COnlinefileinfo infoB, infoC;
  CatalogueOptions options;
};

enum class CatalogueForm { kNone, kPlain, kProtected };

// Finds the head line (the first line not equal to the filler text) and the marker in it.
CatalogueForm DetectCatalogueForm(std::wstring_view text, std::wstring_view protectedMarker);
// Whether a text without either marker still has a head line made like a protected marker (a
// comment of `markerLength` hexadecimal digits): a catalogue protected with another password.
bool LooksProtectedWithAnotherPassword(std::wstring_view text, std::size_t markerLength);

// Whether an installer environment can be chosen: it has a download address, or a valid copy
// was found on disk.
bool OffersEnvironment(const COnlinefileinfo& pe);

// Reads one section at a time, with the profile functions' default rules.
class CatalogueReader {
 public:
  CatalogueReader(const util::IniDocument& doc, bool protectedForm) : doc_(doc), protected_(protectedForm) {}
  void Select(std::wstring_view section) { section_ = section; }
  const std::wstring& Section() const { return section_; }
  std::wstring GetString(std::wstring_view key, std::wstring_view fallback = {}) const;
  int GetInt(std::wstring_view key, int fallback) const;
  const util::IniDocument& Document() const { return doc_; }

 private:
  const util::IniDocument& doc_;
  bool protected_;
  std::wstring section_;
};

// Fills `out` from the catalogue text; `pe` must hold at least three records, whose links
// and texts are refreshed. Returns 1.
int ParseCatalogue(std::wstring_view text, bool protectedForm, const util::IniDocument::Decrypt& decrypt,
                   const std::wstring& namePrefix, std::vector<COnlinefileinfo>& pe, ParsedCatalogue& out);

bool ParseImageSection(const CatalogueReader& ini, const std::wstring& section, std::vector<CFileLinkInfo>& links,
                       COnlinefileinfo& item);
void ParseLinkSection(CatalogueReader ini, std::vector<CFileLinkInfo>& links, COnlinefileinfo& item);
void ParseSupportSection(CatalogueReader ini, const std::wstring& namePrefix, std::vector<CFileLinkInfo>& links,
                         COnlinefileinfo& item);
void ParseExtraItems(CatalogueReader ini, std::vector<CFileLinkInfo>& links, COnlinefileinfo& infoB,
                     COnlinefileinfo& infoC);
void ParseOptions(CatalogueReader ini, CatalogueOptions& options);

std::uint8_t CategoryMask(std::wstring_view categories);
// A tab code pair "zgpm,1101": the four tab letters in any order, then four 0/1 with a 1.
bool ParseTabCodes(std::wstring_view value, std::wstring& order, std::wstring& mask);

// The support packages known before any catalogue: "7pe", "8pe", "10pe", "832pe", "ud".
std::vector<COnlinefileinfo> BuildPeList(const std::wstring& namePrefix, const std::wstring& workDir);
// Index into the support list of the installer environment to use by default.
int RecommendSystem(std::uint64_t memoryBytes, bool gpt);

// A file name from the catalogue is used only when it is a bare name that Windows keeps as
// given (util::IsSafeFileName: no folders, no device names, no trailing dots or blanks).
bool IsBareFileName(std::wstring_view name);

}  // namespace brisane::catalogue
