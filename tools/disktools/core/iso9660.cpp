#include "iso9660.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "block_device.h"
#include "bytes.h"
#include "fat.h"

namespace brisane::disktools {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kBlock = 2048;

struct Node {
  std::string name;  // as on disk (UTF-8)
  fs::path source;
  bool folder = false;
  std::uint64_t size = 0;
  std::uint32_t extent = 0;  // files: first block of the data
  std::vector<std::unique_ptr<Node>> children;
  Node* parent = nullptr;
};

// Per name space (0: ISO 9660, 1: Joliet): identifiers, order and where each folder lives.
struct Space {
  std::map<const Node*, std::string> id;             // identifier bytes as recorded
  std::map<const Node*, std::vector<Node*>> sorted;  // a folder's children in recorded order
  std::vector<Node*> folders;                        // path-table order (breadth first)
  std::map<const Node*, std::uint32_t> number, extent, size;
  std::vector<std::uint8_t> pathL, pathM;
  std::uint32_t pathLBlock = 0, pathMBlock = 0;
};

std::uint32_t Blocks(std::uint64_t bytes) {
  return static_cast<std::uint32_t>((bytes + kBlock - 1) / kBlock);
}

std::string IsoIdentifier(const std::string& name, bool folder, int attempt) {
  std::string base = name, ext;
  const auto dot = name.rfind('.');
  if (!folder && dot != std::string::npos && dot > 0) {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  auto clean = [](std::string s, std::size_t max) {
    std::string out;
    for (char c : s) {
      const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      out += ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_') ? u : '_';
    }
    if (out.size() > max) out.resize(max);
    return out;
  };
  ext = clean(ext, 3);
  base = clean(base, folder ? 31 : 26 - ext.size());
  if (base.empty()) base = "_";
  if (attempt > 0) {
    const std::string tail = "_" + std::to_string(attempt);
    base = base.substr(0, std::max<std::size_t>(1, (folder ? 31 : 26 - ext.size()) - tail.size())) + tail;
  }
  return folder ? base : base + "." + ext + ";1";
}

std::string JolietIdentifier(const std::string& name) {
  std::u16string wide;
  if (!Utf8ToUtf16(name, wide)) wide = u"_";
  if (wide.size() > 64) wide.resize(64);
  std::string out;
  for (char16_t c : wide) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

bool BuildTree(Node& node, std::string& error) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(node.source, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    auto child = std::make_unique<Node>();
    child->name = PathText(it->path().filename());
    child->source = it->path();
    child->folder = it->is_directory(ec);
    child->parent = &node;
    if (child->folder) {
      if (!BuildTree(*child, error)) return false;
    } else {
      child->size = it->file_size(ec);
      if (child->size >= 0xFFFFFFFFull) {
        error = PathText(it->path()) + " is too large for an ISO 9660 image (4 GB)";
        return false;
      }
    }
    node.children.push_back(std::move(child));
  }
  if (ec) {
    error = "cannot list " + PathText(node.source) + ": " + ec.message();
    return false;
  }
  return true;
}

std::uint32_t RecordLength(std::size_t idLength) {
  const std::uint32_t n = static_cast<std::uint32_t>(33 + idLength);
  return n + (n & 1);
}

// Size in bytes of a folder's records, none crossing a block boundary.
std::uint32_t FolderBytes(const Space& space, const Node* folder) {
  std::uint32_t used = 2 * RecordLength(1), blocks = 1;
  for (const Node* child : space.sorted.at(folder)) {
    const std::uint32_t len = RecordLength(space.id.at(child).size());
    if (used + len > kBlock) {
      ++blocks;
      used = 0;
    }
    used += len;
  }
  return blocks * kBlock;
}

void Prepare(Space& space, Node& root, bool joliet) {
  std::vector<Node*> queue{&root};
  for (std::size_t i = 0; i < queue.size(); ++i) {
    Node* folder = queue[i];
    std::vector<Node*> kids;
    for (auto& c : folder->children) kids.push_back(c.get());
    // Names first, unique within the folder.
    for (Node* k : kids) space.id[k] = joliet ? JolietIdentifier(k->name) : IsoIdentifier(k->name, k->folder, 0);
    for (std::size_t a = 0; a < kids.size(); ++a)
      for (int attempt = 1; std::any_of(kids.begin(), kids.begin() + static_cast<std::ptrdiff_t>(a),
                                        [&](Node* o) { return space.id[o] == space.id[kids[a]]; });
           ++attempt) {
        space.id[kids[a]] = joliet ? JolietIdentifier(kids[a]->name.substr(0, 60) + "_" + std::to_string(attempt))
                                   : IsoIdentifier(kids[a]->name, kids[a]->folder, attempt);
      }
    std::sort(kids.begin(), kids.end(), [&](Node* a, Node* b) { return space.id[a] < space.id[b]; });
    space.sorted[folder] = kids;
    space.folders.push_back(folder);
    space.number[folder] = static_cast<std::uint32_t>(space.folders.size());
    for (Node* k : kids)
      if (k->folder) queue.push_back(k);
  }
  for (const Node* f : space.folders) space.size[f] = FolderBytes(space, f);
}

void BuildPathTables(Space& space) {
  space.pathL.clear();
  space.pathM.clear();
  for (const Node* f : space.folders) {
    const std::string id = f->parent ? space.id.at(f) : std::string(1, '\0');
    const std::uint32_t parent = f->parent ? space.number.at(f->parent) : 1;
    for (int big = 0; big < 2; ++big) {
      std::vector<std::uint8_t>& t = big ? space.pathM : space.pathL;
      std::uint8_t head[8]{};
      head[0] = static_cast<std::uint8_t>(id.size());
      if (big) {
        PutBe32(head + 2, space.extent.at(f));
        PutBe16(head + 6, parent);
      } else {
        Put32(head + 2, space.extent.at(f));
        Put16(head + 6, parent);
      }
      t.insert(t.end(), head, head + 8);
      t.insert(t.end(), id.begin(), id.end());
      if (id.size() & 1) t.push_back(0);
    }
  }
}

void PutDate7(std::uint8_t* p, const std::tm& t) {
  p[0] = static_cast<std::uint8_t>(t.tm_year);
  p[1] = static_cast<std::uint8_t>(t.tm_mon + 1);
  p[2] = static_cast<std::uint8_t>(t.tm_mday);
  p[3] = static_cast<std::uint8_t>(t.tm_hour);
  p[4] = static_cast<std::uint8_t>(t.tm_min);
  p[5] = static_cast<std::uint8_t>(t.tm_sec);
  p[6] = 0;
}

void PutRecord(std::vector<std::uint8_t>& out, std::size_t at, const std::string& id, std::uint32_t extent,
               std::uint32_t size, bool folder, const std::tm& t) {
  const std::uint32_t len = RecordLength(id.size());
  std::uint8_t* r = out.data() + at;
  r[0] = static_cast<std::uint8_t>(len);
  PutBoth32(r + 2, extent);
  PutBoth32(r + 10, size);
  PutDate7(r + 18, t);
  r[25] = folder ? 2 : 0;
  PutBoth16(r + 28, 1);
  r[32] = static_cast<std::uint8_t>(id.size());
  std::memcpy(r + 33, id.data(), id.size());
}

std::vector<std::uint8_t> FolderRecords(const Space& space, const Node* f, const std::tm& t) {
  std::vector<std::uint8_t> out(space.size.at(f), 0);
  const Node* parent = f->parent ? f->parent : f;
  PutRecord(out, 0, std::string(1, '\0'), space.extent.at(f), space.size.at(f), true, t);
  PutRecord(out, RecordLength(1), std::string(1, '\1'), space.extent.at(parent), space.size.at(parent), true, t);
  std::size_t at = 2 * RecordLength(1);
  for (const Node* c : space.sorted.at(f)) {
    const std::string& id = space.id.at(c);
    const std::uint32_t len = RecordLength(id.size());
    if (at % kBlock + len > kBlock) at = (at / kBlock + 1) * kBlock;
    if (c->folder)
      PutRecord(out, at, id, space.extent.at(c), space.size.at(c), true, t);
    else
      PutRecord(out, at, id, c->size ? c->extent : 0, static_cast<std::uint32_t>(c->size), false, t);
    at += len;
  }
  return out;
}

void PutText(std::uint8_t* p, std::size_t width, const std::string& text, bool joliet) {
  if (joliet) {
    std::u16string wide;
    if (!Utf8ToUtf16(text, wide)) wide.clear();
    for (std::size_t i = 0; i + 1 < width; i += 2) {
      const char16_t c = i / 2 < wide.size() ? wide[i / 2] : u' ';
      p[i] = static_cast<std::uint8_t>(c >> 8);
      p[i + 1] = static_cast<std::uint8_t>(c & 0xFF);
    }
    return;
  }
  for (std::size_t i = 0; i < width; ++i) p[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

void PutDate17(std::uint8_t* p, const std::tm* t) {
  char text[48];
  if (t)
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
                  t->tm_hour, t->tm_min, t->tm_sec);
  else
    std::memset(text, '0', 16);
  std::memcpy(p, text, 16);
  p[16] = 0;
}

std::vector<std::uint8_t> VolumeDescriptor(const Space& space, const Node& root, bool joliet, const std::string& label,
                                           std::uint32_t totalBlocks, const std::tm& t) {
  std::vector<std::uint8_t> d(kBlock, 0);
  d[0] = joliet ? 2 : 1;
  std::memcpy(d.data() + 1, "CD001", 5);
  d[6] = 1;
  std::string isoLabel;
  for (char c : label) {
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    isoLabel += ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_') ? u : '_';
  }
  PutText(d.data() + 8, 32, "", joliet);
  PutText(d.data() + 40, 32, joliet ? label : isoLabel.substr(0, 32), joliet);
  PutBoth32(d.data() + 80, totalBlocks);
  if (joliet) std::memcpy(d.data() + 88, "%/E", 3);
  PutBoth16(d.data() + 120, 1);
  PutBoth16(d.data() + 124, 1);
  PutBoth16(d.data() + 128, kBlock);
  PutBoth32(d.data() + 132, static_cast<std::uint32_t>(space.pathL.size()));
  Put32(d.data() + 140, space.pathLBlock);
  PutBe32(d.data() + 148, space.pathMBlock);
  std::vector<std::uint8_t> rootRecord(34, 0);
  PutRecord(rootRecord, 0, std::string(1, '\0'), space.extent.at(&root), space.size.at(&root), true, t);
  std::memcpy(d.data() + 156, rootRecord.data(), 34);
  for (std::size_t at : {190u, 318u, 446u}) PutText(d.data() + at, 128, "", joliet);
  PutText(d.data() + 574, 128, "BRISANE", joliet);
  for (std::size_t at : {702u, 739u, 776u}) PutText(d.data() + at, 37, "", joliet);
  PutDate17(d.data() + 813, &t);
  PutDate17(d.data() + 830, &t);
  PutDate17(d.data() + 847, nullptr);
  PutDate17(d.data() + 864, &t);
  d[881] = 1;
  return d;
}

// The FAT image of the UEFI entry: the tree's EFI folder.
bool BuildEfiImage(const Node& root, std::vector<std::uint8_t>& image, std::string& error) {
  const Node* efi = nullptr;
  for (const auto& c : root.children)
    if (c->folder && (c->name == "EFI" || c->name == "efi")) efi = c.get();
  if (!efi) return true;
  std::vector<std::pair<std::string, const Node*>> files;
  std::uint64_t bytes = 0;
  std::vector<std::pair<std::string, const Node*>> stack{{"EFI", efi}};
  while (!stack.empty()) {
    auto [path, node] = stack.back();
    stack.pop_back();
    for (const auto& c : node->children) {
      if (c->folder) {
        stack.emplace_back(path + "/" + c->name, c.get());
      } else {
        files.emplace_back(path + "/" + c->name, c.get());
        bytes += (c->size + 4095) / 4096 * 4096;
      }
    }
  }
  const bool loader = std::any_of(files.begin(), files.end(), [](const auto& f) {
    std::string lower = f.first;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower == "efi/boot/bootx64.efi";
  });
  if (!loader) return true;
  const std::uint64_t sectors = std::max<std::uint64_t>(2880, bytes / kSectorSize * 11 / 10 + 512);
  MemoryDevice device(sectors);
  FatFormatOptions options;
  options.label = "EFIBOOT";
  FatVolume fat;
  if (!FormatFat(device, options, error) || !fat.Open(device, error)) return false;
  for (const auto& [path, node] : files) {
    std::ifstream in(node->source, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() != node->size) {
      error = "cannot read " + PathText(node->source);
      return false;
    }
    if (!fat.WriteFile(path, data, error)) return false;
  }
  if (!fat.Flush(error)) return false;
  image = std::move(device.Bytes());
  return true;
}

}  // namespace

bool WriteIsoImage(const fs::path& folder, const IsoOptions& options, const fs::path& output, std::string& error,
                   const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  Node root;
  root.source = folder;
  root.folder = true;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = "no folder " + PathText(folder);
    return false;
  }
  if (!BuildTree(root, error)) return false;

  const Node* biosFile = nullptr;
  if (!options.biosBootFile.empty()) {
    const Node* at = &root;
    std::string rest = options.biosBootFile;
    while (at && !rest.empty()) {
      const auto slash = rest.find_first_of("/\\");
      const std::string part = rest.substr(0, slash);
      rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
      const Node* next = nullptr;
      for (const auto& c : at->children)
        if (c->name == part) next = c.get();
      at = next;
    }
    if (!at || at->folder || at->size == 0) {
      error = "the folder holds no BIOS boot file " + options.biosBootFile;
      return false;
    }
    biosFile = at;
  }
  std::vector<std::uint8_t> efiImage;
  if (options.efiBoot && !BuildEfiImage(root, efiImage, error)) return false;
  if (!biosFile && efiImage.empty()) {
    error = "nothing to start from: no BIOS boot file and no EFI/BOOT/BOOTX64.EFI";
    return false;
  }

  Space spaces[2];
  Prepare(spaces[0], root, false);
  Prepare(spaces[1], root, true);
  // Blocks: 16 system area, 16 PVD, 17 boot record, 18 Joliet, 19 terminator, 20 boot catalogue.
  std::uint32_t next = 21;
  for (Space& s : spaces) {
    for (const Node* f : s.folders) s.extent[f] = 0;
    BuildPathTables(s);  // sizes only depend on the names
    s.pathLBlock = next;
    next += Blocks(s.pathL.size());
    s.pathMBlock = next;
    next += Blocks(s.pathM.size());
  }
  for (Space& s : spaces)
    for (const Node* f : s.folders) {
      s.extent[f] = next;
      next += Blocks(s.size[f]);
    }
  for (Space& s : spaces) BuildPathTables(s);
  const std::uint32_t efiBlock = next;
  next += Blocks(efiImage.size());
  std::vector<Node*> files;
  std::vector<Node*> stack{&root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    for (auto& c : n->children) (c->folder ? stack : files).push_back(c.get());
  }
  std::uint64_t totalBytes = 0;
  for (Node* f : files) {
    if (f->size == 0) continue;
    f->extent = next;
    next += Blocks(f->size);
    totalBytes += f->size;
  }
  const std::uint32_t totalBlocks = next;

  const std::time_t now = std::time(nullptr);
  std::tm t{};
#ifdef _WIN32
  gmtime_s(&t, &now);
#else
  gmtime_r(&now, &t);
#endif
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot create " + PathText(output);
    return false;
  }
  auto put = [&](const std::vector<std::uint8_t>& bytes, std::uint32_t block) {
    out.seekp(static_cast<std::streamoff>(std::uint64_t{block} * kBlock));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  put(VolumeDescriptor(spaces[0], root, false, options.volumeLabel, totalBlocks, t), 16);
  std::vector<std::uint8_t> bootRecord(kBlock, 0);
  std::memcpy(bootRecord.data() + 1, "CD001", 5);
  bootRecord[6] = 1;
  std::memcpy(bootRecord.data() + 7, "EL TORITO SPECIFICATION", 23);
  Put32(bootRecord.data() + 71, 20);
  put(bootRecord, 17);
  put(VolumeDescriptor(spaces[1], root, true, options.volumeLabel, totalBlocks, t), 18);
  std::vector<std::uint8_t> terminator(kBlock, 0);
  terminator[0] = 255;
  std::memcpy(terminator.data() + 1, "CD001", 5);
  terminator[6] = 1;
  put(terminator, 19);

  // Boot catalogue: validation entry, the default entry, then a UEFI section.
  std::vector<std::uint8_t> catalogue(kBlock, 0);
  std::uint8_t* v = catalogue.data();
  v[0] = 1;
  v[1] = biosFile ? 0x00 : 0xEF;
  v[30] = 0x55;
  v[31] = 0xAA;
  std::uint32_t sum = 0;
  for (int i = 0; i < 32; i += 2) sum += Le16(v + i);
  Put16(v + 28, (0x10000 - (sum & 0xFFFF)) & 0xFFFF);
  auto entry = [&](std::uint8_t* e, std::uint32_t block, std::uint32_t count) {
    e[0] = 0x88;  // bootable, no emulation, load segment 0 (07C0)
    Put16(e + 6, count);
    Put32(e + 8, block);
  };
  const std::uint32_t efiCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(0xFFFF, efiImage.size() / 512));
  if (biosFile) {
    entry(catalogue.data() + 32, biosFile->extent, 4);
    if (!efiImage.empty()) {
      std::uint8_t* h = catalogue.data() + 64;
      h[0] = 0x91;  // last section header
      h[1] = 0xEF;
      Put16(h + 2, 1);
      entry(catalogue.data() + 96, efiBlock, efiCount);
    }
  } else {
    entry(catalogue.data() + 32, efiBlock, efiCount);
  }
  put(catalogue, 20);
  for (Space& s : spaces) {
    put(s.pathL, s.pathLBlock);
    put(s.pathM, s.pathMBlock);
    for (const Node* f : s.folders) put(FolderRecords(s, f, t), s.extent[f]);
  }
  if (!efiImage.empty()) put(efiImage, efiBlock);
  std::uint64_t done = 0;
  std::vector<char> buffer(1 << 20);
  for (Node* f : files) {
    if (f->size == 0) continue;
    std::ifstream in(f->source, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(std::uint64_t{f->extent} * kBlock));
    std::uint64_t copied = 0;
    while (in && copied < f->size) {
      in.read(buffer.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(buffer.size(), f->size - copied)));
      out.write(buffer.data(), in.gcount());
      copied += static_cast<std::uint64_t>(in.gcount());
      if (progress) progress(done + copied, totalBytes);
    }
    if (copied != f->size) {
      error = "cannot read " + PathText(f->source);
      return false;
    }
    done += copied;
  }
  // The image ends on a whole block.
  const std::vector<std::uint8_t> last(1, 0);
  out.seekp(static_cast<std::streamoff>(std::uint64_t{totalBlocks} * kBlock - 1));
  out.write(reinterpret_cast<const char*>(last.data()), 1);
  out.flush();
  if (!out) {
    error = "cannot write " + PathText(output);
    return false;
  }
  return true;
}

}  // namespace brisane::disktools
