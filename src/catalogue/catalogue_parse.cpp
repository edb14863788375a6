/*
 * Reads catalogue text into image records, support-package records, two extra items and option
 * values. ParseCatalogue parses the text as an INI document, decrypts it when protected, and wraps
 * it in a CatalogueReader whose selected section each step switches. Every section whose name
 * starts with the image prefix becomes an image, the first three support records are refreshed,
 * then the extra, options and update sections are read. All download links go into one shared
 * table, and each record keeps the index of its first link and their count. Helpers also detect
 * the form from the head line and build the default support list.
 */
#include <cstdio>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_names.h"
#include "text/stored_text.h"
#include "util/ascii_case.h"
#include "util/file_name_rules.h"
#include "util/text_helpers.h"

namespace brisane::catalogue {

using util::LeadingInt;

namespace {

// Applies only to the numbered "urlcount" form, not to an explicit list of names.
constexpr int kMaxLinkCount = 64;  // a count above this in a catalogue is taken as this

// ASCII letters only; every other character is left as it is.
std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return text;
}

// Always returns at least one part: "" gives one empty part, and "a||b" gives "a", "", "b".
// ParseLinkSection later drops names whose address is empty.
std::vector<std::wstring> SplitByChar(std::wstring_view text, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::wstring_view::npos ? std::wstring_view::npos : at - start));
    if (at == std::wstring_view::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

bool IsBareFileName(std::wstring_view name) {
  return util::IsSafeFileName(name);
}

namespace {

// Returns the first line not equal to the filler, with any trailing CR removed. If every line is
// filler, the last one is returned; empty text gives an empty view.
std::wstring_view HeadLine(std::wstring_view text) {
  if (!text.empty() && text.front() == 0xFEFF) text.remove_prefix(1);
  std::wstring_view head;
  while (!text.empty()) {
    const auto nl = text.find(L'\n');
    head = text.substr(0, nl);
    text = nl == std::wstring_view::npos ? std::wstring_view{} : text.substr(nl + 1);
    if (!head.empty() && head.back() == L'\r') head.remove_suffix(1);
    if (head != names::Filler()) break;
  }
  return head;
}

}  // namespace

// True only for ';' followed by exactly markerLength characters, all hex digits. For example, with
// markerLength 4, ";0A1f" matches, while ";0A1" and ";0A1g" do not.
bool LooksProtectedWithAnotherPassword(std::wstring_view text, std::size_t markerLength) {
  std::wstring_view head = HeadLine(text);
  if (head.empty() || head.front() != L';') return false;
  head.remove_prefix(1);
  if (markerLength == 0 || head.size() != markerLength) return false;
  for (wchar_t c : head)
    if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'))) return false;
  return true;
}

// The plain marker is tested first. An empty protectedMarker is skipped, because finding an empty
// view succeeds on any line.
CatalogueForm DetectCatalogueForm(std::wstring_view text, std::wstring_view protectedMarker) {
  const std::wstring_view head = HeadLine(text);
  if (head.find(names::Marker()) != std::wstring_view::npos) return CatalogueForm::kPlain;
  if (!protectedMarker.empty() && head.find(protectedMarker) != std::wstring_view::npos)
    return CatalogueForm::kProtected;
  return CatalogueForm::kNone;
}

// In a protected catalogue an empty value counts as missing and yields the fallback.
std::wstring CatalogueReader::GetString(std::wstring_view key, std::wstring_view fallback) const {
  auto value = doc_.Get(section_, key);
  if (!value || (protected_ && value->empty())) return std::wstring(fallback);
  return *value;
}

// The same empty-as-missing rule applies; otherwise only the leading integer of the value is
// taken.
int CatalogueReader::GetInt(std::wstring_view key, int fallback) const {
  auto value = doc_.Get(section_, key);
  if (!value || (protected_ && value->empty())) return fallback;
  return LeadingInt(*value);
}

// Bit 0x80 is always set. Tokens split on any delimiter and match without case, and empty tokens
// from doubled or trailing delimiters match nothing. Example: "zhuangji, mini" splits into
// "zhuangji", "", "mini", giving 0x80 | 0x10 | 0x02 = 0x92.
std::uint8_t CategoryMask(std::wstring_view categories) {
  static constexpr std::uint8_t kBits[4] = {0x10, 0x08, 0x04, 0x02};
  std::uint8_t mask = 0x80;
  const std::wstring_view delimiters = names::CategoryDelimiters();
  std::size_t start = 0;
  while (start <= categories.size()) {
    const auto end = categories.find_first_of(delimiters, start);
    const std::wstring_view token = categories.substr(start, end == std::wstring_view::npos ? end : end - start);
    for (int i = 0; i < 4; ++i)
      if (!token.empty() && EqualsNoCase(token, names::CategoryName(i))) mask |= kBits[i];
    if (end == std::wstring_view::npos) break;
    start = end + 1;
  }
  return mask;
}

// Accepts four characters containing each of z, g, p and m, then a comma, then four 0/1 digits
// with at least one 1. "gzmp,0110" passes and "zgpm,0000" fails. On failure the outputs are
// untouched, so earlier values stay.
bool ParseTabCodes(std::wstring_view value, std::wstring& order, std::wstring& mask) {
  const auto comma = value.find(L',');
  if (comma == std::wstring_view::npos) return false;
  const std::wstring_view first = value.substr(0, comma), second = value.substr(comma + 1);
  if (first.size() != 4 || second.size() != 4) return false;
  for (wchar_t letter : {L'z', L'g', L'p', L'm'})
    if (first.find(letter) == std::wstring_view::npos) return false;
  bool anyOn = false;
  for (wchar_t c : second) {
    if (c != L'0' && c != L'1') return false;
    anyOn |= c == L'1';
  }
  if (!anyOn) return false;
  order = first;
  mask = second;
  return true;
}

// The reader is taken by value, so selecting the link section does not move the caller's reader.
// Without a link section key, links are read from the current section, and the digest default uses
// whichever section ends up selected. Only a count of 2 or more produces numbered names.
void ParseLinkSection(CatalogueReader ini, std::vector<CFileLinkInfo>& links, COnlinefileinfo& item) {
  const std::wstring linkSection = ini.GetString(names::LinkSection());
  if (!linkSection.empty()) ini.Select(linkSection);
  item.expectedDigest = Upper(ini.GetString(names::Digest(), ini.Section() + names::DigestSuffix()));

  std::vector<std::wstring> linkNames;
  const std::wstring list = ini.GetString(names::LinkList());
  if (!list.empty()) {
    linkNames = SplitByChar(list, L'|');
  } else {
    const int count = std::min(ini.GetInt(names::LinkCount(), 0), kMaxLinkCount);
    if (count > 1)
      for (int i = 1; i <= count; ++i) linkNames.push_back(FormatText(names::LinkNumberFormat(), i));
  }
  // Every named link with an address, side by side in the link table: the item's links are
  // linkIndex, linkIndex + 1, ... so that a download can fall back on the next one.
  item.linkCount = 0;
  for (const std::wstring& name : linkNames) {
    const std::wstring url = ini.GetString(FormatText(names::LinkAddressFormat(), name.c_str()));
    if (url.empty()) continue;
    links.push_back({ini.GetInt(FormatText(names::LinkTypeFormat(), name.c_str()), 0), url});
    // On the first kept link the count becomes 1 and the index points at it. For example, with 5
    // links already in the table and two kept, the item gets linkIndex 5 and linkCount 2. With
    // none kept, linkIndex is not touched.
    if (item.linkCount++ == 0) item.linkIndex = static_cast<int>(links.size()) - 1;
  }
}

// The item is reset first, so a rejected section leaves a default record. A section is rejected
// when its prefix differs, its title is empty, or no bare file name can be formed.
bool ParseImageSection(const CatalogueReader& source, const std::wstring& section, std::vector<CFileLinkInfo>& links,
                       COnlinefileinfo& item) {
  item = COnlinefileinfo{};
  if (section.size() < 2 || !EqualsNoCase(std::wstring_view(section).substr(0, 2), names::ImagePrefix())) return false;
  CatalogueReader ini = source;
  ini.Select(section);
  item.title = ini.GetString(names::Title());
  if (item.title.empty()) return false;
  item.key = section;
  item.format = ini.GetString(names::Format(), names::DefaultFormat());
  item.intOption1 = ini.GetInt(names::Option1(), 1);
  item.checkMode = ini.GetInt(names::CheckMode(), 0);
  item.family = ini.GetString(names::Family());
  item.variant = ini.GetString(names::Variant());
  item.intOption2 = ini.GetInt(names::Option2(), 5);
  item.description = ini.GetString(names::Description());
  item.info1 = ini.GetString(names::Info1());
  item.info2 = ini.GetString(names::Info2());
  const std::wstring defaultName = section + names::FileNameSeparator() + item.format;
  item.fileName = ini.GetString(names::FileName(), defaultName);
  // A given name that is not bare is replaced by the default; if the default, built from the
  // section name, is not bare either, the section is dropped.
  if (!IsBareFileName(item.fileName)) item.fileName = defaultName;  // never a path from outside
  if (!IsBareFileName(item.fileName)) return false;
  item.extraMode = ini.GetInt(names::ExtraMode(), 0);
  if (item.extraMode == 1) {
    item.extraText1 = ini.GetString(names::ExtraText1());
    item.extraText2 = ini.GetString(names::ExtraText2());
  }
  if (ini.GetString(names::ExtraSwitch()) == names::SwitchOff()) item.includeExtra = 0;
  item.categories = ini.GetString(names::Categories());
  // categoryMask is left at its default when no categories are given.
  if (!item.categories.empty()) item.categoryMask = CategoryMask(item.categories);
  ParseLinkSection(ini, links, item);
  return true;
}

// The record is refreshed in place: its key's name prefix is swapped for the support prefix to
// find its section. The title falls back to the record's current title, or to the fixed support
// title when that is empty. checkMode defaults to 1 here, unlike images.
void ParseSupportSection(CatalogueReader ini, const std::wstring& namePrefix, std::vector<CFileLinkInfo>& links,
                         COnlinefileinfo& item) {
  std::wstring section = item.key;
  if (!namePrefix.empty() && section.compare(0, namePrefix.size(), namePrefix) == 0)
    section.replace(0, namePrefix.size(), names::SupportSectionPrefix());
  ini.Select(section);
  item.checkMode = ini.GetInt(names::CheckMode(), 1);
  item.title = ini.GetString(names::Title(), item.title.empty() ? names::SupportTitle() : item.title);
  item.description = ini.GetString(names::Description());
  item.info1 = ini.GetString(names::Info1());
  item.info2 = ini.GetString(names::Info2());
  item.isSupport = 1;
  ParseLinkSection(ini, links, item);
}

namespace {

// Builds a fresh record and assigns it at the end, so the target is replaced entirely. A file name
// that is not bare is cleared rather than replaced with a default.
void ParseExtraItem(CatalogueReader& ini, std::vector<CFileLinkInfo>& links, COnlinefileinfo& target) {
  COnlinefileinfo item;
  item.key = ini.Section();
  item.format = names::ExtraFormat();
  item.title = names::ExtraTitle();
  item.intOption1 = 1;
  item.checkMode = ini.GetInt(names::CheckMode(), 0);
  item.description = ini.GetString(names::Description());
  item.info1 = ini.GetString(names::Info1());
  item.info2 = ini.GetString(names::Info2());
  item.fileName = ini.GetString(names::FileName());
  if (!item.fileName.empty() && !IsBareFileName(item.fileName)) item.fileName.clear();
  item.intOption3 = -1;
  item.required = 0;
  item.categories = names::ExtraCategories();
  ParseLinkSection(ini, links, item);
  target = item;
}

}  // namespace

// When the first section is not enabled, infoB keeps whatever it held on entry; infoC is parsed
// every time.
void ParseExtraItems(CatalogueReader ini, std::vector<CFileLinkInfo>& links, COnlinefileinfo& infoB,
                     COnlinefileinfo& infoC) {
  ini.Select(names::ExtraSectionB());
  if (ini.GetString(names::ExtraEnable()) == names::SwitchOn()) ParseExtraItem(ini, links, infoB);
  ini.Select(names::ExtraSectionC());
  ParseExtraItem(ini, links, infoC);
}

// Most values fall back to the ones already in o, which is why callers must pass the current
// options in. onOff changes a flag only on the exact on or off values.
void ParseOptions(CatalogueReader ini, CatalogueOptions& o) {
  ini.Select(names::OptionsSection());
  o.linkA = ini.GetString(names::LinkA(), o.linkA);
  o.linkB = ini.GetString(names::LinkB(), o.linkB);
  auto onOff = [&](const wchar_t* key, int& flag) {
    const std::wstring v = ini.GetString(key);
    if (v == names::On())
      flag = 1;
    else if (v == names::Off())
      flag = 0;
  };
  onOff(names::ShowLinkA(), o.showLinkA);
  onOff(names::ShowLinkB(), o.showLinkB);
  // Polls without data before a download counts as stalled: none or a negative count would
  // fail every download at its first report, an absurd one would never give up.
  const int retry = ini.GetInt(names::MaxRetry(), kDefaultMaxRetry);
  o.maxRetry = retry >= 1 && retry <= kMostMaxRetry ? retry : kDefaultMaxRetry;
  o.hideSingleTab = ini.GetString(names::HideSingleTab()) == names::HideValue() ? 1 : 0;
  const bool firstOk = ParseTabCodes(ini.GetString(names::Tabs()), o.tabOrder, o.tabMask);
  const bool secondOk = ParseTabCodes(ini.GetString(names::UsbTabs()), o.usbTabOrder, o.usbTabMask);
  // When only the main tabs are valid, the USB tabs copy them, and their hide-single setting comes
  // from its own key or, when that key is empty, from the main one. In every other case the USB
  // hide setting comes from a different key.
  if (firstOk && !secondOk) {
    o.usbTabOrder = o.tabOrder;
    o.usbTabMask = o.tabMask;
    const std::wstring v = ini.GetString(names::UsbHideSingleTab());
    o.usbHideSingleTab = v.empty() ? o.hideSingleTab : (v == names::HideValue() ? 1 : 0);
  } else {
    o.usbHideSingleTab = ini.GetString(names::UsbHideTab()) == names::HideValue() ? 1 : 0;
  }
  ini.Select(names::UpdateSection());
  o.updateUrl = ini.GetString(names::UpdateUrl(), o.updateUrl);
  o.minVersion = ini.GetString(names::MinVersion(), o.minVersion);
  o.latestVersion = ini.GetString(names::LatestVersion(), o.latestVersion);
  o.forceVersions = ini.GetString(names::ForceVersions(), o.forceVersions);
  o.notice = ini.GetString(names::Notice(), o.notice);
}

// Clears only os and links; infoB keeps its old value when not enabled, and options fall back to
// their own values. Image sections are taken in document order through one reused scratch record,
// which ParseImageSection resets each time. Only the first three pe records are refreshed. Returns
// 1 every time.
int ParseCatalogue(std::wstring_view text, bool protectedForm, const util::IniDocument::Decrypt& decrypt,
                   const std::wstring& namePrefix, std::vector<COnlinefileinfo>& pe, ParsedCatalogue& out) {
  out.os.clear();
  out.links.clear();
  util::IniDocument doc = util::IniDocument::Parse(text);
  if (protectedForm) doc = doc.Decrypted(decrypt);
  const CatalogueReader ini(doc, protectedForm);
  COnlinefileinfo scratch;
  for (const std::wstring& section : doc.SectionNames())
    if (ParseImageSection(ini, section, out.links, scratch)) out.os.push_back(scratch);
  for (std::size_t i = 0; i < 3 && i < pe.size(); ++i) ParseSupportSection(ini, namePrefix, out.links, pe[i]);
  ParseExtraItems(ini, out.links, out.infoB, out.infoC);
  ParseOptions(ini, out.options);
  return 1;
}

// Makes four support records, keyed namePrefix plus a suffix with file key + ".wim". A fifth is
// copied from the last of them, so it inherits that record's format, variant and categories before
// its own key, file, title, checkMode and folder under workDir are set.
std::vector<COnlinefileinfo> BuildPeList(const std::wstring& namePrefix, const std::wstring& workDir) {
  const wchar_t* suffixes[4] = {LW("7pe"), LW("8pe"), LW("10pe"), LW("832pe")};
  const wchar_t* kinds[4] = {LW("win7pe"), LW("win8pe"), LW("win10pe"), LW("win8pe32")};
  // What the pages call them until the catalogue gives titles: plain words, no section names.
  const wchar_t* titles[4] = {LW("Win7PE 安装环境"), LW("Win8PE 安装环境"), LW("Win10PE 安装环境"),
                              LW("Win8PE 32位安装环境")};
  std::vector<COnlinefileinfo> list;
  for (int i = 0; i < 4; ++i) {
    COnlinefileinfo pe;
    pe.key = namePrefix + suffixes[i];
    pe.format = LW("wim");
    pe.intOption1 = 1;
    pe.intOption3 = -1;
    pe.isSupport = 1;
    pe.checkMode = 1;
    pe.categories = LW("pe");
    pe.fileName = pe.key + LW(".wim");
    pe.variant = kinds[i];
    pe.title = titles[i];
    list.push_back(pe);
  }
  COnlinefileinfo ud = list.back();
  ud.key = namePrefix + LW("ud");
  ud.fileName = LW("ud.zip");
  ud.title = LW("U盘启动组件");
  ud.checkMode = 0;
  ud.folder = workDir + LW("\\ud");
  list.push_back(ud);
  return list;
}

// True when the record has at least one link or its state is 2 or 3.
bool OffersEnvironment(const COnlinefileinfo& pe) {
  return pe.linkCount > 0 || pe.state == 2 || pe.state == 3;
}

// Gives 0 only when the disk is not GPT and the memory is at most 3000 MiB; otherwise 2. For
// example, 2 GiB (2048 MiB) without GPT gives 0, while 4 GiB (4096 MiB) gives 2.
int RecommendSystem(std::uint64_t memoryBytes, bool gpt) {
  int index = 2;
  if (!gpt && static_cast<double>(memoryBytes) / 1024 / 1024 <= 3000.0) index = 0;
  return index;
}

}  // namespace brisane::catalogue
