#include "catalogue_builder.h"

#include <iconv.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "catalogue/catalogue_names.h"
#include "resources/wide_text.h"
#include "util/file_name_rules.h"
#include "util/md5.h"
#include "util/protected_text.h"

namespace brisane::catalogue {
namespace {

std::string Utf8(const wchar_t* text) { return brisane::resources::WideToUtf8(text); }

std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// UTF-8 text in another code page; false when a character has no place in it.
bool Recode(const std::string& utf8, const std::string& encoding, std::string& out) {
  if (encoding == "UTF-8" || encoding == "utf-8") {
    out = utf8;
    return true;
  }
  iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = utf8;
  out.assign(in.size() * 4 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t srcLeft = in.size(), dstLeft = out.size();
  const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return ok;
}

struct Entry {
  std::string kind, id;  // kind: image, pe, extra, options, update
  int line = 0;
  std::vector<std::pair<std::string, std::string>> keys;
  std::string Get(const std::string& key) const {
    for (const auto& [k, v] : keys)
      if (k == key) return v;
    return {};
  }
};

bool Md5OfFile(const std::string& path, std::string& hex) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  util::Md5 md5;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    md5.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  static const char* kHex = "0123456789ABCDEF";
  hex.clear();
  for (auto b : md5.Finish()) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return true;
}

}  // namespace

CatalogueBuild BuildCatalogue(std::string_view description, const CatalogueBuildOptions& options) {
  CatalogueBuild result;
  auto fail = [&](int line, const std::string& why) {
    result.error = (line ? "line " + std::to_string(line) + ": " : std::string()) + why;
    return result;
  };
  std::vector<Entry> entries;
  std::istringstream in{std::string(description)};
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      std::istringstream head(line.substr(1, line.find(']') - 1));
      Entry e;
      e.line = lineNo;
      head >> e.kind >> e.id;
      const bool item = e.kind == "image" || e.kind == "pe" || e.kind == "extra";
      if (!item && e.kind != "options" && e.kind != "update")
        return fail(lineNo, "unknown entry kind '" + e.kind + "'");
      if (item && e.id.empty()) return fail(lineNo, "[" + e.kind + "] needs a name");
      if (e.kind == "extra" && e.id != "b" && e.id != "c") return fail(lineNo, "the extra items are 'b' and 'c'");
      entries.push_back(e);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos || entries.empty()) return fail(lineNo, "expected key = value inside an entry");
    entries.back().keys.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }

  std::string baseUrl = options.baseUrl;
  if (!baseUrl.empty() && baseUrl.back() != '/') baseUrl += '/';
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
  for (const Entry& e : entries) {
    std::string name;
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
    for (const auto& kv : e.keys)
      if (kv.first != "addresses") keys.push_back(kv);
    const std::string file = e.Get(Utf8(names::FileName()));
    if (!file.empty() && e.kind != "options" && e.kind != "update") {
      std::wstring wideFile;
      if (!resources::Utf8ToWide(file, wideFile) || !util::IsSafeFileName(wideFile))
        return fail(e.line, "file names have no folders, device names or trailing dots: " + file);
      std::string md5;
      if (!Md5OfFile(options.folder + "/" + file, md5))
        return fail(e.line, "cannot read " + options.folder + "/" + file);
      if (e.Get(Utf8(names::Digest())).empty()) keys.emplace_back(Utf8(names::Digest()), md5);
      // The strict check: a download whose digest is not the one written here is refused.
      if (e.Get(Utf8(names::CheckMode())).empty()) keys.emplace_back(Utf8(names::CheckMode()), "2");
      std::vector<std::string> addresses;
      std::istringstream linkList(linkSpec.empty() ? std::string("main") : linkSpec);
      for (std::string a; std::getline(linkList, a, '|');) {
        a = Trim(a);
        if (a == "main") a = baseUrl + file;
        for (auto at = a.find("{base}"); at != std::string::npos; at = a.find("{base}")) a.replace(at, 6, baseUrl);
        if (!a.empty()) addresses.push_back(a);
      }
      std::string list;
      for (std::size_t i = 0; i < addresses.size(); ++i) list += (i ? "|l" : "l") + std::to_string(i + 1);
      keys.emplace_back(Utf8(names::LinkList()), list);
      for (std::size_t i = 0; i < addresses.size(); ++i) {
        std::string addressKey = Utf8(names::LinkAddressFormat());
        addressKey.replace(addressKey.find("%s"), 2, "l" + std::to_string(i + 1));
        keys.emplace_back(addressKey, addresses[i]);
      }
      if (e.kind == "image" && e.Get(Utf8(names::Format())).empty()) {
        const auto dot = file.rfind('.');
        if (dot != std::string::npos) keys.emplace_back(Utf8(names::Format()), file.substr(dot + 1));
      }
      if (e.kind == "extra" && e.id == "b") keys.emplace_back(Utf8(names::ExtraEnable()), Utf8(names::SwitchOn()));
    }
    sections.emplace_back(name, keys);
  }

  const bool protect = !options.password.empty();
  std::string failed;
  auto P = [&](const std::string& text) {
    if (!protect || text.empty()) return text;
    std::string narrow;
    if (!Recode(text, options.encoding, narrow)) failed = text;
    return util::ProtectBytes(narrow, options.password);
  };
  std::ostringstream out;
  out << ";" << P(Utf8(names::Marker())) << "\r\n";
  for (const auto& [name, keys] : sections) {
    out << "[" << P(name) << "]\r\n";
    for (const auto& [k, v] : keys) out << P(k) << "=" << P(v) << "\r\n";
    out << "\r\n";
  }
  if (!failed.empty()) return fail(0, "'" + failed + "' cannot be written in " + options.encoding);
  result.ok = true;
  result.text = out.str();
  result.sections = static_cast<int>(sections.size());
  return result;
}

}  // namespace brisane::catalogue
