/*
 * Turns a UTF-8 description of images, installer environments, extras and settings into the
 * INI-style catalogue text the program reads. BuildCatalogue makes three passes. First it parses
 * lines into Entry records, refusing unknown entries, unknown keys and duplicates. Then it checks
 * the required keys and the files in the folder, collecting errors and warnings. Only when no
 * error was found does it compute MD5 digests, expand the download addresses and assemble the
 * sections. Writing optionally passes every section name, key and value through Recode and
 * ProtectBytes with the password. Errors gather in one newline-separated string, so all of them
 * are reported together.
 */
#include "catalogue_builder.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <fstream>
#include <sstream>
#include <vector>

#include "catalogue/catalogue_names.h"
#include "catalogue/package_fetcher.h"
#include "resources/wide_text.h"
#include "util/ascii_case.h"
#include "util/file_name_rules.h"
#include "util/md5.h"
#include "util/protected_text.h"

namespace brisane::catalogue {
namespace {

// The names header gives wide strings. Converting them lets them be compared byte for byte with
// the description's UTF-8 keys and written out as UTF-8.
std::string Utf8(const wchar_t* text) {
  return brisane::resources::WideToUtf8(text);
}

// Strips spaces, tabs, CR and LF at both ends, and an all-blank string gives an empty one. For
// example, "  a b \r" becomes "a b", and the inner space is kept.
std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// UTF-8 text in another code page; false when a character has no place in it.
bool Recode(const std::string& utf8, const std::string& encoding, std::string& out) {
  // Only these two spellings skip conversion. Any other name, such as "utf8", goes through iconv
  // and depends on what iconv accepts.
  if (encoding == "UTF-8" || encoding == "utf-8") {
    out = utf8;
    return true;
  }
  // iconv_open takes the target code page first, so this converts from UTF-8 into encoding. An
  // unknown code page name gives (iconv_t)-1, and the function then returns false with out
  // untouched.
  iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = utf8;
  // Reserves four output bytes per input byte plus four, so a single iconv call has room for the
  // whole converted text.
  out.assign(in.size() * 4 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t srcLeft = in.size(), dstLeft = out.size();
  // A character with no mapping in the target makes iconv return (size_t)-1, which becomes false.
  // out still keeps the bytes converted before that character.
  const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  // dstLeft is the unused tail of the buffer, so subtracting it leaves exactly the bytes iconv
  // wrote.
  out.resize(out.size() - dstLeft);
  return ok;
}

// Holds one bracketed entry with its keys in the order written. line is the header's line, which
// entry-level errors cite; each key keeps its own line for key errors.
struct Entry {
  std::string kind, id;  // kind: image, pe, extra, options, update
  int line = 0;
  struct Key {
    std::string name, value;
    int line;
  };
  std::vector<Key> keys;
  // Returns the first matching value. Duplicates are refused while parsing, so there is at most
  // one. A missing key and a key written with an empty value both give "", and every check below
  // treats them alike.
  std::string Get(const std::string& key) const {
    for (const auto& k : keys)
      if (k.name == key) return k.value;
    return {};
  }
  bool Has(const std::string& key) const {
    for (const auto& k : keys)
      if (k.name == key) return true;
    return false;
  }
  // An image, environment or extra: a file to download (the others are settings).
  bool IsItem() const { return kind == "image" || kind == "pe" || kind == "extra"; }
  // As the description writes it: [image win10], [options].
  std::string Name() const { return "[" + kind + (id.empty() ? "" : " " + id) + "]"; }
};

// The keys each kind of entry takes ("addresses" is the builder's own).
std::vector<std::string> KnownKeys(const std::string& kind) {
  using namespace names;
  // These are the keys shared by images, environments and extras. The names come from the
  // program's own names, so the description must use exactly the spellings the catalogue will
  // contain, and they are copied out unchanged.
  const std::vector<const wchar_t*> item = {FileName(), Digest(), CheckMode(), Description(), Info1(), Info2()};
  std::vector<const wchar_t*> list;
  if (kind == "image") {
    list = item;
    for (auto k : {Title(), Format(), Option1(), Family(), Variant(), Option2(), ExtraMode(), ExtraText1(),
                   ExtraText2(), ExtraSwitch(), Categories()})
      list.push_back(k);
  } else if (kind == "pe") {
    list = item;
    list.push_back(Title());
  } else if (kind == "extra") {
    list = item;
  } else if (kind == "options") {
    list = {LinkA(),         LinkB(), ShowLinkA(), ShowLinkB(),        MaxRetry(),
            HideSingleTab(), Tabs(),  UsbTabs(),   UsbHideSingleTab(), UsbHideTab()};
  } else {
    // Only "options" and "update" reach the settings kinds, because the parser refuses every other
    // non-item kind, so this branch is the update list.
    list = {UpdateUrl(), MinVersion(), LatestVersion(), ForceVersions(), Notice()};
  }
  std::vector<std::string> out;
  for (auto k : list) out.push_back(Utf8(k));
  // "addresses" is accepted here but never written out; BuildCatalogue turns it into the numbered
  // link keys.
  if (kind == "image" || kind == "pe" || kind == "extra") out.push_back("addresses");
  return out;
}

// What an unknown key was probably meant to be.
std::string Suggestion(const std::string& key, const std::vector<std::string>& known) {
  // Maps common misspellings to the right key. A suggestion is made only when that key is among
  // the entry's known keys, otherwise the full key list is given instead. For example, "Format"
  // lowercases to "format" and yields "write fmt = ... instead" only if fmt is a known key for
  // that entry.
  static const std::pair<const char*, const char*> kNear[] = {
      {"description", "desc"}, {"format", "fmt"},     {"category", "cats"},   {"categories", "cats"},
      {"checkmode", "check"},  {"name", "title"},     {"filename", "file"},   {"variant", "kind"},
      {"arch", "kind"},        {"md5sum", "md5"},     {"digest", "md5"},      {"url", "addresses"},
      {"urls", "addresses"},   {"link", "addresses"}, {"links", "addresses"}, {"mirrors", "addresses"},
      {"tab", "tabs"},         {"retries", "retry"},  {"maxretry", "retry"},  {"version", "latest"}};
  const std::string lower = LowerAscii(std::string_view(key));
  for (const auto& [wrong, right] : kNear)
    if (lower == wrong && std::find(known.begin(), known.end(), right) != known.end())
      return std::string("write ") + right + " = ... instead";
  // rfind(prefix, 0) == 0 is a prefix test, so any key starting with url_ or type_, and the key
  // urlcount, is pointed to addresses instead.
  if (lower.rfind("url_", 0) == 0 || lower.rfind("type_", 0) == 0 || lower == "urlcount")
    return "the builder writes the links itself: list them in addresses = ... instead";
  // Fallback: joins every accepted key with ", ", so the message shows the user the whole
  // vocabulary of this entry kind.
  std::string all;
  for (const auto& k : known) all += (all.empty() ? "" : ", ") + k;
  return "this entry takes " + all;
}

// Hashes the file in 1 MiB blocks, and the final short read still feeds its gcount bytes. Returns
// false only when the file cannot be opened.
bool Md5OfFile(const std::string& path, std::string& hex) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  util::Md5 md5;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    md5.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Writes uppercase hex, high nibble first, two characters per byte, so a byte 0x3A becomes "3A"
  // and a digest is 32 characters long.
  static const char* kHex = "0123456789ABCDEF";
  hex.clear();
  for (auto b : md5.Finish()) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return true;
}

}  // namespace

// On any error, ok stays false and text stays empty. Warnings never stop the build and are
// returned either way.
CatalogueBuild BuildCatalogue(std::string_view description, const CatalogueBuildOptions& options) {
  CatalogueBuild result;
  // A line number of 0 means no prefix; the code-page error at the end uses this.
  auto at = [](int line) { return line ? "line " + std::to_string(line) + ": " : std::string(); };
  auto error = [&](int line, const std::string& why) {
    result.error += (result.error.empty() ? "" : "\n") + at(line) + why;
  };
  auto warn = [&](int line, const std::string& why) { result.warnings.push_back(at(line) + why); };
  std::vector<Entry> entries;
  std::istringstream in{std::string(description)};
  std::string line;
  int lineNo = 0;
  // Set while a header is examined and left true when the header is refused. The refused entry's
  // key lines are then dropped silently instead of landing in the previous entry or each raising
  // its own error.
  bool skipping = false;  // inside an entry that was refused: its keys say nothing more
  while (std::getline(in, line)) {
    ++lineNo;
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // Reads the text between '[' and the first ']'; with no ']', find gives npos and substr
      // keeps the rest of the line. For example, "[image win10]" reads kind "image" and id
      // "win10", and any third word is ignored.
      std::istringstream head(line.substr(1, line.find(']') - 1));
      Entry e;
      e.line = lineNo;
      head >> e.kind >> e.id;
      skipping = true;
      const bool item = e.IsItem();
      if (!item && e.kind != "options" && e.kind != "update") {
        error(lineNo, "unknown entry kind '" + e.kind +
                          "': write [image NAME], [pe 7pe], [pe 8pe], [pe 10pe], [extra b], [extra c], [options] "
                          "or [update]");
        continue;
      }
      if (item && e.id.empty()) {
        error(lineNo, "[" + e.kind + "] needs a name, as in [" + e.kind +
                          (e.kind == "image" ? " win10_x64]"
                           : e.kind == "pe"  ? " 10pe]"
                                             : " b]"));
        continue;
      }
      if (e.kind == "extra" && e.id != "b" && e.id != "c") {
        error(lineNo, "the extra items are 'b' and 'c': write [extra b] or [extra c]");
        continue;
      }
      if (e.kind == "pe" && e.id != "7pe" && e.id != "8pe" && e.id != "10pe") {
        error(lineNo,
              "the program reads only the environments 7pe, 8pe and 10pe: write [pe 7pe], [pe 8pe] or "
              "[pe 10pe]");
        continue;
      }
      // Kind and id are compared exactly, so [image a] and [image A] both pass as different
      // entries.
      const auto same = std::find_if(entries.begin(), entries.end(),
                                     [&](const Entry& o) { return o.kind == e.kind && o.id == e.id; });
      if (same != entries.end()) {
        error(lineNo, e.Name() + " is already described on line " + std::to_string(same->line) +
                          ": the program would read only one of them; give each " +
                          (e.kind == "image" ? "image a name of its own" : "entry once"));
        continue;
      }
      skipping = false;
      entries.push_back(e);
      continue;
    }
    const auto eq = line.find('=');
    // A line without '=' is reported even inside a refused entry. A key before any header is
    // reported only when no refused header came before it, because skipping covers that case.
    if (eq == std::string::npos || (entries.empty() && !skipping)) {
      error(lineNo, "expected key = value inside an entry");
      continue;
    }
    if (skipping) continue;
    Entry& e = entries.back();
    const std::string key = Trim(line.substr(0, eq));
    // Keys match case-sensitively against the program's names, so "Title" is refused with a
    // suggestion rather than silently ignored by the program.
    const std::vector<std::string> known = KnownKeys(e.kind);
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      error(lineNo,
            "unknown key '" + key + "' in " + e.Name() + ", which the program would ignore: " + Suggestion(key, known));
      continue;
    }
    if (e.Has(key)) {
      error(lineNo, "'" + key + "' is given twice in " + e.Name());
      continue;
    }
    // The value is trimmed at both ends but keeps inner spaces and any further '=', so "desc = a =
    // b" stores "a = b".
    e.keys.push_back({key, Trim(line.substr(eq + 1)), lineNo});
  }

  // What each entry needs for the program to show and download it.
  const std::string title = Utf8(names::Title()), fileKey = Utf8(names::FileName()), kind = Utf8(names::Variant()),
                    cats = Utf8(names::Categories()), family = Utf8(names::Family());
  for (const Entry& e : entries) {
    const std::string where = e.Name();
    if (e.kind == "image") {
      if (e.Get(title).empty())
        error(e.line, where + " has no title, so the program would not list it: write title = ...");
      // An empty kind warns differently from a non-empty one that is not x64. Both are warnings,
      // because the image is still listed on other machines.
      if (e.Get(kind).empty())
        warn(e.line, where +
                         " has no kind: machines that start with UEFI from a GPT disk do not list it; write "
                         "kind = x64 for a 64-bit image");
      else if (e.Get(kind) != "x64")
        warn(e.line, where + ": kind = " + e.Get(kind) +
                         " is not listed on machines that start with UEFI from a GPT disk (only kind = x64 is)");
      const std::string categories = e.Get(cats);
      std::uint8_t mask = 0;
      std::string unknown;
      // Splits on any of , ; | and space; empty tokens from repeated separators are skipped. Each
      // token matching category i case-insensitively sets bit i. For example, "zhuangji,,foo" sets
      // one bit and leaves unknown = "foo", which is only a warning because some tab was found.
      // The loop bound p <= size keeps a trailing separator from reading past the end.
      for (std::size_t p = 0; p <= categories.size();) {
        const auto q = categories.find_first_of(",;| ", p);
        const std::string token = categories.substr(p, q == std::string::npos ? std::string::npos : q - p);
        bool found = false;
        for (int i = 0; i < 4; ++i)
          if (!token.empty() && EqualsNoCase(token, Utf8(names::CategoryName(i)))) found = true, mask |= 1 << i;
        if (!token.empty() && !found) unknown += (unknown.empty() ? "" : ", ") + token;
        if (q == std::string::npos) break;
        p = q + 1;
      }
      // No recognised tab at all is an error, since the image would appear nowhere.
      if (!mask)
        error(e.line, where +
                          " is listed under no tab: write cats = zhuangji, guanfang, chunjing or mini (one or "
                          "more, for the tabs 装机推荐, 官方原版, 纯净系统, 精简系统)");
      else if (!unknown.empty())
        warn(e.line, where + ": no tab is called " + unknown + " (the tabs are zhuangji, guanfang, chunjing, mini)");
      const std::string f = e.Get(family);
      bool knownFamily = false;
      // Compares case-insensitively, and an empty family gives no warning.
      for (const char* name : {"win7", "win8", "win10", "win11", "winxp"}) knownFamily |= EqualsNoCase(f, name);
      if (!f.empty() && !knownFamily)
        warn(e.line,
             where + ": family = " + f + " shows the \"?\" icon; the icons are win7, win8, win10, win11, winxp");
    }
    if (e.IsItem() && e.Get(fileKey).empty())
      error(e.line,
            where + " has no file, so it cannot be downloaded: write file = NAME (a file in " + options.folder + ")");
    const std::string file = e.Get(fileKey);
    if (e.IsItem() && !file.empty()) {
      std::wstring wideFile;
      const std::string path = options.folder + "/" + file;
      std::error_code ec;
      // The error_code overload does not throw, so a missing path sets ec and is reported below.
      const auto size = std::filesystem::file_size(path, ec);
      // The bare-name check comes first, so a name such as sub/x.iso is refused before its size is
      // looked at.
      if (!resources::Utf8ToWide(file, wideFile) || !util::IsSafeFileName(wideFile))
        error(e.line, "file names have no folders, device names or trailing dots: " + file);
      else if (ec)
        error(e.line, "cannot read " + path);
      else if (size < kFetchMinimumFileSize && e.kind != "extra")  // an extra may be smaller
        error(e.line, file + " has " + std::to_string(size) +
                          " bytes: the program deletes an image or environment under 5 MiB (" +
                          std::to_string(kFetchMinimumFileSize) + " bytes) as damaged; offer the whole file");
    }
    // Compares exactly: with [pe 10pe], file = brs10pe.wim passes and file = win10pe.wim warns.
    if (e.kind == "pe" && !file.empty() && file != "brs" + e.id + ".wim")
      warn(e.line, where + ": the program saves this environment as brs" + e.id + ".wim whatever it is called here");
  }

  // Third pass. Stopping here avoids reading every large file for digests when nothing will be
  // written.
  if (!result.error.empty()) return result;  // no digests for a catalogue that is not written
  std::string baseUrl = options.baseUrl;
  // Guarantees a trailing slash, so a base "X/isos" plus file "a.iso" gives "X/isos/a.iso".
  if (!baseUrl.empty() && baseUrl.back() != '/') baseUrl += '/';
  // Each element is a section name and its key/value pairs. Sections keep description order, which
  // the help text says is the catalogue order of images.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
  for (const Entry& e : entries) {
    std::string name;
    // For example, [image win10] becomes the image prefix, "_" and "win10". Environments append
    // their id to the support prefix with no underscore.
    if (e.kind == "image")
      name = Utf8(names::ImagePrefix()) + "_" + e.id;
    else if (e.kind == "pe")
      name = Utf8(names::SupportSectionPrefix()) + e.id;
    else if (e.kind == "extra")
      name = Utf8(e.id == "b" ? names::ExtraSectionB() : names::ExtraSectionC());
    else if (e.kind == "options")
      name = Utf8(names::OptionsSection());
    else
      name = Utf8(names::UpdateSection());
    // "addresses = a | main | b": the item's addresses in the order they are tried; "main" is
    // the file under the base address, "{base}" in an address stands for the base address.
    const std::string linkSpec = e.Get("addresses");
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& k : e.keys)
      if (k.name != "addresses") keys.emplace_back(k.name, k.value);
    const std::string file = e.Get(Utf8(names::FileName()));
    if (!file.empty() && e.IsItem()) {
      std::string md5;
      // A file that became unreadable after the checks gets an error and no section. The error
      // later stops the output.
      if (!Md5OfFile(options.folder + "/" + file, md5)) {
        error(e.line, "cannot read " + options.folder + "/" + file);
        continue;
      }
      // A digest written in the description is kept as given; the computed one is added only when
      // md5 is absent or empty.
      if (e.Get(Utf8(names::Digest())).empty()) keys.emplace_back(Utf8(names::Digest()), md5);
      // The strict check: a download whose digest is not the one written here is refused.
      if (e.Get(Utf8(names::CheckMode())).empty()) keys.emplace_back(Utf8(names::CheckMode()), "2");
      std::vector<std::string> addresses;
      // An empty or absent addresses value means the single address "main".
      std::istringstream linkList(linkSpec.empty() ? std::string("main") : linkSpec);
      // For example, base "B/", file "a.iso" and addresses "main | {base}old/a.iso" give "B/a.iso"
      // and "B/old/a.iso". Empty pieces are dropped, so "a || b" yields two addresses.
      for (std::string a; std::getline(linkList, a, '|');) {
        a = Trim(a);
        if (a == "main") a = baseUrl + file;
        for (auto at = a.find("{base}"); at != std::string::npos; at = a.find("{base}")) a.replace(at, 6, baseUrl);
        if (!a.empty()) addresses.push_back(a);
      }
      std::string list;
      // Three addresses give "l1|l2|l3", and no addresses give an empty list.
      for (std::size_t i = 0; i < addresses.size(); ++i) list += (i ? "|l" : "l") + std::to_string(i + 1);
      keys.emplace_back(Utf8(names::LinkList()), list);
      for (std::size_t i = 0; i < addresses.size(); ++i) {
        std::string addressKey = Utf8(names::LinkAddressFormat());
        // Requires the format to contain "%ls", since replace on npos would throw. Each l-number
        // takes its place to name that address's key.
        addressKey.replace(addressKey.find("%ls"), 3, "l" + std::to_string(i + 1));
        keys.emplace_back(addressKey, addresses[i]);
      }
      // Takes the text after the last dot, so "win10.x64.iso" gives "iso". A file name without a
      // dot gets no format key.
      if (e.kind == "image" && e.Get(Utf8(names::Format())).empty()) {
        const auto dot = file.rfind('.');
        if (dot != std::string::npos) keys.emplace_back(Utf8(names::Format()), file.substr(dot + 1));
      }
      // Only [extra b] gets the enable switch, which the help describes as the item downloaded
      // with every image.
      if (e.kind == "extra" && e.id == "b") keys.emplace_back(Utf8(names::ExtraEnable()), Utf8(names::SwitchOn()));
    }
    sections.emplace_back(name, keys);
  }

  const bool protect = !options.password.empty();
  std::string failed;
  // The program derives its key from the password in its own code page too.
  std::string password;
  // The key is derived from the password's bytes in the chosen code page, so the password is
  // recoded before any text is protected.
  if (protect && !Recode(options.password, options.encoding, password)) failed = options.password;
  // Empty texts stay empty and unprotected. A conversion failure is recorded but the text is still
  // protected; failed keeps only the last failing text, so one error is reported.
  auto P = [&](const std::string& text) {
    if (!protect || text.empty()) return text;
    std::string narrow;
    if (!Recode(text, options.encoding, narrow)) failed = text;
    return util::ProtectBytes(narrow, password);
  };
  std::ostringstream out;
  // The catalogue begins with a comment line carrying the marker, protected like everything else.
  out << ";" << P(Utf8(names::Marker())) << "\r\n";
  for (const auto& [name, keys] : sections) {
    // Lines end with CRLF, and a blank line separates sections.
    out << "[" << P(name) << "]\r\n";
    for (const auto& [k, v] : keys) out << P(k) << "=" << P(v) << "\r\n";
    out << "\r\n";
  }
  // Reported after every text has gone through P, so the error names the last text that could not
  // be converted.
  if (!failed.empty()) error(0, "'" + failed + "' cannot be written in " + options.encoding);
  if (!result.error.empty()) return result;
  result.ok = true;
  result.text = out.str();
  // Counts every section written, including options and update, and is printed by main.
  result.sections = static_cast<int>(sections.size());
  return result;
}

}  // namespace brisane::catalogue
