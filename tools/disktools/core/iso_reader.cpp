#include "iso_reader.h"

#include <cstring>
#include <fstream>
#include <set>

#include "bytes.h"

namespace brisane::disktools {
namespace {

constexpr std::uint64_t kBlock = 2048;
constexpr std::size_t kMaxFiles = 200000;

bool ReadAt(std::ifstream& in, std::uint64_t offset, void* out, std::size_t size) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(in.read(static_cast<char*>(out), static_cast<std::streamsize>(size)));
}

std::string NameOf(const std::uint8_t* id, std::size_t len, bool joliet) {
  std::string name;
  if (joliet) {
    std::u16string wide;
    for (std::size_t i = 0; i + 1 < len; i += 2) wide += static_cast<char16_t>(id[i] << 8 | id[i + 1]);
    for (std::size_t i = 0; i < wide.size(); ++i) {
      std::uint32_t cp = wide[i];
      if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size())
        cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
      if (cp < 0x80) {
        name += static_cast<char>(cp);
      } else if (cp < 0x800) {
        name += static_cast<char>(0xC0 | cp >> 6);
        name += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        name += static_cast<char>(0xE0 | cp >> 12);
        name += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        name += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        name += static_cast<char>(0xF0 | cp >> 18);
        name += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        name += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        name += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
  } else {
    name.assign(reinterpret_cast<const char*>(id), len);
  }
  const auto version = name.find(';');
  if (version != std::string::npos) name.erase(version);
  if (!joliet && !name.empty() && name.back() == '.') name.pop_back();
  return name;
}

struct Walker {
  std::ifstream& in;
  std::uint64_t imageSize;
  bool joliet;
  IsoContents& out;
  std::set<std::uint32_t> seen;  // folders already walked: a loop ends here
  std::string error;

  bool Walk(std::uint32_t extent, std::uint32_t size, const std::string& prefix, int depth) {
    if (depth > 64 || !seen.insert(extent).second) return true;
    if (std::uint64_t{extent} * kBlock + size > imageSize) {
      error = "a folder of the image lies beyond its end";
      return false;
    }
    std::vector<std::uint8_t> data(size);
    if (!ReadAt(in, std::uint64_t{extent} * kBlock, data.data(), size)) {
      error = "cannot read a folder of the image";
      return false;
    }
    for (std::size_t at = 0; at < data.size();) {
      const std::uint8_t len = data[at];
      if (len == 0) {  // the rest of this block is padding
        at = (at / kBlock + 1) * kBlock;
        continue;
      }
      if (len < 34 || at + len > data.size() || 33u + data[at + 32] > len) {
        error = "a folder of the image is damaged";
        return false;
      }
      const std::uint8_t* r = data.data() + at;
      at += len;
      const std::uint8_t idLen = r[32];
      if (idLen == 1 && (r[33] == 0 || r[33] == 1)) continue;  // "." and ".."
      const std::string name = NameOf(r + 33, idLen, joliet);
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
          name.find('\\') != std::string::npos) {
        error = "the image names an unsafe path";
        return false;
      }
      IsoFile f;
      f.path = prefix.empty() ? name : prefix + "/" + name;
      f.folder = (r[25] & 2) != 0;
      f.offset = std::uint64_t{Le32(r + 2)} * kBlock;
      f.size = Le32(r + 10);
      if (out.files.size() >= kMaxFiles) {
        error = "the image holds too many files";
        return false;
      }
      if (!f.folder && f.size > 0 && (f.offset > imageSize || f.size > imageSize - f.offset)) {
        error = f.path + " lies beyond the end of the image";
        return false;
      }
      out.files.push_back(f);
      if (f.folder && !Walk(Le32(r + 2), Le32(r + 10), f.path, depth + 1)) return false;
    }
    return true;
  }
};

}  // namespace

bool IsIsoImage(const std::filesystem::path& image) {
  std::ifstream in(image, std::ios::binary);
  std::uint8_t d[6];
  return in && ReadAt(in, 16 * kBlock, d, 6) && std::memcmp(d + 1, "CD001", 5) == 0;
}

bool ReadIsoContents(const std::filesystem::path& image, IsoContents& contents, std::string& error) {
  contents = IsoContents{};
  std::ifstream in(image, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "cannot open " + PathText(image);
    return false;
  }
  const auto imageSize = static_cast<std::uint64_t>(in.tellg());
  std::vector<std::uint8_t> primary, joliet;
  std::uint32_t catalogue = 0;
  for (std::uint64_t block = 16; block < 64; ++block) {
    std::vector<std::uint8_t> d(kBlock);
    if (!ReadAt(in, block * kBlock, d.data(), kBlock) || std::memcmp(d.data() + 1, "CD001", 5) != 0) break;
    if (d[0] == 255) break;
    if (d[0] == 1) primary = d;
    if (d[0] == 2 && d[88] == '%' && d[89] == '/' && (d[90] == '@' || d[90] == 'C' || d[90] == 'E')) joliet = d;
    if (d[0] == 0 && std::memcmp(d.data() + 7, "EL TORITO SPECIFICATION", 23) == 0) catalogue = Le32(d.data() + 71);
  }
  if (primary.empty()) {
    error = PathText(image) + " is not an ISO 9660 image";
    return false;
  }
  const std::vector<std::uint8_t>& use = joliet.empty() ? primary : joliet;
  Walker walker{in, imageSize, !joliet.empty(), contents, {}, {}};
  if (!walker.Walk(Le32(use.data() + 156 + 2), Le32(use.data() + 156 + 10), "", 0)) {
    error = walker.error;
    return false;
  }
  if (catalogue != 0) {
    std::uint8_t c[64];
    // The default entry boots BIOS machines when the validation entry names platform 0 (x86).
    if (ReadAt(in, std::uint64_t{catalogue} * kBlock, c, 64) && c[0] == 1 && c[1] == 0 && c[30] == 0x55 &&
        c[31] == 0xAA && c[32] == 0x88) {
      contents.biosBoot.resize(512);
      if (!ReadAt(in, std::uint64_t{Le32(c + 40)} * kBlock, contents.biosBoot.data(), 512)) contents.biosBoot.clear();
    }
  }
  return true;
}

}  // namespace brisane::disktools
