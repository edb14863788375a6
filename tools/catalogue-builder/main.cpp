// catalogue-builder: writes a catalogue for the images and packages in a folder.
//
//   catalogue-builder --dir FOLDER --base-url URL --out FILE [--password PW] DESCRIPTION
//
// The description is a small UTF-8 text:
//   [image win10]          an image: section os_win10
//   title = Windows 10     any keys of the catalogue format; "file" names the file in FOLDER
//   file = win10.iso
//   [pe 10pe]              a support package: section pe_10pe
//   file = pe10.wim
//   [extra b] / [extra c]  the two extra items
//   [options] / [update]   copied as they stand
// For each item with a file, the MD5 digest and a link (URL + file name) are added. With
// --password, section names, keys and values are protected as the program expects.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue_names.h"
#include "util/md5.h"
#include "util/protected_text.h"

namespace {

namespace names = brisane::catalogue::names;

std::string Utf8(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) {
    const auto c = static_cast<std::uint32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

struct Entry {
  std::string kind, id;  // kind: image, pe, extra, options, update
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
  brisane::util::Md5 md5;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    md5.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  const auto digest = md5.Finish();
  static const char* kHex = "0123456789ABCDEF";
  hex.clear();
  for (auto b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return true;
}

int Usage() {
  std::cerr << "usage: catalogue-builder --dir FOLDER --base-url URL --out FILE [--password PW] DESCRIPTION\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, baseUrl, outPath, password, description;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--dir")
      dir = next();
    else if (a == "--base-url")
      baseUrl = next();
    else if (a == "--out")
      outPath = next();
    else if (a == "--password")
      password = next();
    else if (!a.empty() && a[0] != '-')
      description = a;
    else
      return Usage();
  }
  if (dir.empty() || baseUrl.empty() || outPath.empty() || description.empty()) return Usage();
  if (baseUrl.back() != '/') baseUrl += '/';

  std::ifstream in(description);
  if (!in) {
    std::cerr << "cannot read " << description << "\n";
    return 1;
  }
  std::vector<Entry> entries;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      std::istringstream head(line.substr(1, line.find(']') - 1));
      Entry e;
      head >> e.kind >> e.id;
      if ((e.kind == "image" || e.kind == "pe" || e.kind == "extra") && e.id.empty()) {
        std::cerr << description << ":" << lineNo << ": [" << e.kind << "] needs a name\n";
        return 1;
      }
      if (e.kind != "image" && e.kind != "pe" && e.kind != "extra" && e.kind != "options" && e.kind != "update") {
        std::cerr << description << ":" << lineNo << ": unknown entry kind '" << e.kind << "'\n";
        return 1;
      }
      entries.push_back(e);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos || entries.empty()) {
      std::cerr << description << ":" << lineNo << ": expected key = value inside an entry\n";
      return 1;
    }
    entries.back().keys.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }

  // Sections of the catalogue, in order.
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
    std::vector<std::pair<std::string, std::string>> keys = e.keys;
    const std::string file = e.Get(Utf8(names::FileName()));
    if (!file.empty() && e.kind != "options" && e.kind != "update") {
      std::string md5;
      if (!Md5OfFile(dir + "/" + file, md5)) {
        std::cerr << "cannot read " << dir << "/" << file << "\n";
        return 1;
      }
      if (e.Get(Utf8(names::Digest())).empty()) keys.emplace_back(Utf8(names::Digest()), md5);
      keys.emplace_back(Utf8(names::LinkList()), "main");
      std::string addressKey = Utf8(names::LinkAddressFormat());
      addressKey.replace(addressKey.find("%s"), 2, "main");
      keys.emplace_back(addressKey, baseUrl + file);
      if (e.kind == "image" && e.Get(Utf8(names::Format())).empty()) {
        const auto dot = file.rfind('.');
        if (dot != std::string::npos) keys.emplace_back(Utf8(names::Format()), file.substr(dot + 1));
      }
      if (e.kind == "extra" && e.id == "b") keys.emplace_back(Utf8(names::ExtraEnable()), Utf8(names::SwitchOn()));
    }
    sections.emplace_back(name, keys);
  }

  const bool protect = !password.empty();
  auto P = [&](const std::string& text) { return protect ? brisane::util::ProtectBytes(text, password) : text; };
  std::ostringstream out;
  out << ";" << P(Utf8(names::Marker())) << "\r\n";
  for (const auto& [name, keys] : sections) {
    out << "[" << P(name) << "]\r\n";
    for (const auto& [k, v] : keys) out << P(k) << "=" << (v.empty() ? v : P(v)) << "\r\n";
    out << "\r\n";
  }
  std::ofstream file(outPath, std::ios::binary);
  file << out.str();
  if (!file) {
    std::cerr << "cannot write " << outPath << "\n";
    return 1;
  }
  std::cout << "wrote " << outPath << ": " << sections.size() << " sections" << (protect ? " (protected)" : "") << "\n";
  return 0;
}
