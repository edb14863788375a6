#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "resources/sevenzip_archive.h"
#include "resources/sevenzip_paths.h"
#include "resources/wide_text.h"
#include "sevenzip_test_util.h"

using namespace brisane::sevenzip;
namespace fs = std::filesystem;

namespace {

struct Collected {
  std::string data;
  int result = -1;
  int starts = 0;
};

class CollectingHandler : public ExtractHandler {
 public:
  std::map<std::uint32_t, Collected> items;
  long StartItem(std::uint32_t index, bool wanted, bool* writeData) override {
    current_ = index;
    *writeData = wanted;
    if (wanted) items[index].starts++;
    return 0;
  }
  long Write(const std::uint8_t* data, std::size_t size) override {
    items[current_].data.append(reinterpret_cast<const char*>(data), size);
    return 0;
  }
  long EndItem(std::uint32_t index, bool wanted, ItemResult result) override {
    if (wanted) items[index].result = result;
    return 0;
  }

 private:
  std::uint32_t current_ = 0;
};

std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::mt19937 rng(seed);
  for (auto& c : s) c = static_cast<char>(rng() % 7 == 0 ? rng() : 'a' + rng() % 3);
  return s;
}

// A folder of this process: ctest runs the cases of this file in parallel processes.
fs::path Scratch(const std::string& name) {
  return fs::path(::testing::TempDir()) / (name + "_" + std::to_string(getpid()));
}

// Removes this process's folders and archives when the tests end.
class ScratchCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    const std::string mark = "_" + std::to_string(getpid());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(::testing::TempDir(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("sz_") && name.find(mark) != std::string::npos) fs::remove_all(entry.path(), ec);
    }
  }
};
const auto* const kCleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

// The tree every test archives: nested folders, an empty file, an empty folder, a
// read-only file, Unicode names and a file big enough to span several read chunks.
const std::map<std::string, std::string>& TreeFiles() {
  static const std::map<std::string, std::string> files = {
      {"tools/bin/tool.exe", Pattern(300000, 1)}, {"tools/readme.txt", "read me\r\n"}, {"empty.dat", ""},
      {"数据/说明.txt", Pattern(5000, 2)},        {"big.bin", Pattern(1300000, 3)},    {"ro.txt", "read only"},
  };
  return files;
}

fs::path MakeTree() {
  static fs::path root;
  if (!root.empty()) return root;
  root = Scratch("sz_tree");
  fs::remove_all(root);
  for (const auto& [name, data] : TreeFiles()) sztest::WriteFile(root / name, data);
  fs::create_directories(root / "emptydir");
  fs::create_directories(root / "tools/empty sub");
  chmod((root / "ro.txt").c_str(), 0444);
  return root;
}

std::wstring Widen(const std::string& utf8) {
  std::wstring wide;
  brisane::resources::Utf8ToWide(utf8, wide);
  return wide;
}

void ExpectTreeExtracted(const std::vector<std::uint8_t>& bytes, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(bytes.empty());
  MemorySource source(bytes.data(), bytes.size());
  Archive archive;
  ASSERT_EQ(archive.Open(source), OpenResult::kOk);
  CollectingHandler handler;
  ASSERT_EQ(archive.Extract(nullptr, handler), 0);
  std::map<std::wstring, std::size_t> byPath;
  for (std::size_t i = 0; i < archive.Items().size(); ++i) byPath[archive.Items()[i].path] = i;
  for (const auto& [name, data] : TreeFiles()) {
    ASSERT_TRUE(byPath.count(Widen(name))) << name;
    const std::size_t i = byPath[Widen(name)];
    const Item& item = archive.Items()[i];
    EXPECT_FALSE(item.isDir) << name;
    EXPECT_EQ(item.size, data.size()) << name;
    EXPECT_TRUE(item.hasModificationTime) << name;
    EXPECT_GT(item.modificationTime, 116444736000000000ull) << name;  // after 1970
    EXPECT_EQ(handler.items[static_cast<std::uint32_t>(i)].result, kItemOk) << name;
    EXPECT_EQ(handler.items[static_cast<std::uint32_t>(i)].data == data, true) << name;
  }
  for (const char* dir : {"emptydir", "tools", "tools/bin", "tools/empty sub", "数据"}) {
    ASSERT_TRUE(byPath.count(Widen(dir))) << dir;
    const Item& item = archive.Items()[byPath[Widen(dir)]];
    EXPECT_TRUE(item.isDir) << dir;
    EXPECT_TRUE(item.hasAttributes && (item.attributes & 0x10)) << dir;
  }
  const Item& ro = archive.Items()[byPath[L"ro.txt"]];
  EXPECT_TRUE(ro.hasAttributes && (ro.attributes & 0x01));
  const Item& empty = archive.Items()[byPath[L"empty.dat"]];
  EXPECT_FALSE(empty.hasStream);
  EXPECT_EQ(handler.items[static_cast<std::uint32_t>(byPath[L"empty.dat"])].starts, 1);
}

}  // namespace

TEST(SevenZip, ExtractsWhat7zzWritesWithCopyAndDeflate) {
  const fs::path tree = MakeTree();
  ExpectTreeExtracted(sztest::Make7z(tree, "-m0=Deflate -mhc=off"), "deflate, solid");
  ExpectTreeExtracted(sztest::Make7z(tree, "-m0=Deflate -mhc=off -ms=off -mx9"), "deflate, one folder per file");
  ExpectTreeExtracted(sztest::Make7z(tree, "-mx0 -mhc=off"), "copy");
  ExpectTreeExtracted(sztest::Make7z(tree, "-m0=Copy -mhc=off -mtc=on -mta=on"), "copy with all times");
}

TEST(SevenZip, ExtractsSelectedItemsOnly) {
  const auto bytes = sztest::Make7z(MakeTree(), "-m0=Deflate -mhc=off");
  MemorySource source(bytes.data(), bytes.size());
  Archive archive;
  ASSERT_EQ(archive.Open(source), OpenResult::kOk);
  std::vector<bool> wanted(archive.Items().size(), false);
  std::size_t pick = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (archive.Items()[i].path == L"tools/readme.txt") pick = i;
  }
  wanted[pick] = true;
  CollectingHandler handler;
  ASSERT_EQ(archive.Extract(&wanted, handler), 0);
  ASSERT_EQ(handler.items.size(), 1u);
  EXPECT_EQ(handler.items[static_cast<std::uint32_t>(pick)].data, "read me\r\n");
}

TEST(SevenZip, RefusesMethodsItDoesNotHandle) {
  const fs::path tree = Scratch("sz_small");
  fs::remove_all(tree);
  sztest::WriteFile(tree / "dir/tool.exe", Pattern(20000, 6));
  sztest::WriteFile(tree / "a.txt", "text");
  for (const char* switches : {"-mx5", "-m0=LZMA -mhc=off", "-m0=BZip2 -mhc=off", "-m0=Deflate -mhc=off -pSecret",
                               "-m0=Deflate -mhc=off -mf=BCJ"}) {
    const auto bytes = sztest::Make7z(tree, switches);
    ASSERT_FALSE(bytes.empty()) << switches;
    MemorySource source(bytes.data(), bytes.size());
    Archive archive;
    EXPECT_EQ(archive.Open(source), OpenResult::kUnsupported) << switches;
    CollectingHandler handler;
    EXPECT_NE(archive.Extract(nullptr, handler), 0);
  }
}

namespace {

void PutLe(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(n)));
}
void PutNumber(std::vector<std::uint8_t>& out, std::uint64_t v) {  // the 7z variable-length number
  int extra = 0;
  while (extra < 8 && v >= (std::uint64_t(1) << (7 * (extra + 1)))) ++extra;
  if (extra == 8) {
    out.push_back(0xFF);
  } else {
    out.push_back(static_cast<std::uint8_t>((0xFF00 >> extra) | (v >> (8 * extra))));
  }
  for (int i = 0; i < extra; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void FixStartHeader(std::vector<std::uint8_t>& b, std::uint64_t nextOffset, std::uint64_t nextSize) {
  PutLe(b, 12, nextOffset, 8);
  PutLe(b, 20, nextSize, 8);
  PutLe(b, 28, Crc32(b.data() + 32 + nextOffset, static_cast<std::size_t>(nextSize)), 4);
  PutLe(b, 8, Crc32(b.data() + 12, 20), 4);
}

// Rewrites a plain-header archive so that its header is stored deflated, as an encoded header.
std::vector<std::uint8_t> WithDeflatedHeader(const std::vector<std::uint8_t>& plain) {
  std::uint64_t offset = 0, size = 0;
  for (int i = 0; i < 8; ++i) offset |= std::uint64_t(plain[12 + i]) << (8 * i);
  for (int i = 0; i < 8; ++i) size |= std::uint64_t(plain[20 + i]) << (8 * i);
  const std::uint8_t* header = plain.data() + 32 + offset;
  std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(size)) + 64);
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  zs.next_in = const_cast<Bytef*>(header);
  zs.avail_in = static_cast<uInt>(size);
  zs.next_out = packed.data();
  zs.avail_out = static_cast<uInt>(packed.size());
  deflate(&zs, Z_FINISH);
  packed.resize(zs.total_out);
  deflateEnd(&zs);

  std::vector<std::uint8_t> out(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(32 + offset));
  const std::uint64_t packPos = offset;
  out.insert(out.end(), packed.begin(), packed.end());
  std::vector<std::uint8_t> enc = {0x17, 0x06};
  PutNumber(enc, packPos);
  enc.push_back(1);
  enc.push_back(0x09);
  PutNumber(enc, packed.size());
  enc.push_back(0x00);
  enc.insert(enc.end(), {0x07, 0x0B, 0x01, 0x00, 0x01, 0x03, 0x04, 0x01, 0x08, 0x0C});
  PutNumber(enc, size);
  enc.insert(enc.end(), {0x0A, 0x01});
  const std::uint32_t crc = Crc32(header, static_cast<std::size_t>(size));
  for (int i = 0; i < 4; ++i) enc.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  enc.insert(enc.end(), {0x00, 0x00});
  const std::uint64_t encOffset = out.size() - 32;
  out.insert(out.end(), enc.begin(), enc.end());
  FixStartHeader(out, encOffset, enc.size());
  return out;
}

}  // namespace

TEST(SevenZip, ReadsADeflatedEncodedHeader) {
  const auto plain = sztest::Make7z(MakeTree(), "-m0=Deflate -mhc=off");
  ExpectTreeExtracted(WithDeflatedHeader(plain), "deflated header");
}

// 7-Zip writes one level of encoded header, holding the plain header; deeper nesting only
// multiplies what a small file makes the reader unpack.
TEST(SevenZip, AnEncodedHeaderMustHoldThePlainHeader) {
  const auto plain = sztest::Make7z(MakeTree(), "-m0=Deflate -mhc=off");
  const auto twice = WithDeflatedHeader(WithDeflatedHeader(plain));
  MemorySource source(twice.data(), twice.size());
  Archive archive;
  EXPECT_EQ(archive.Open(source), OpenResult::kCorrupt);
  EXPECT_TRUE(archive.Items().empty());
}

TEST(SevenZip, EmptyArchiveAndForeignData) {
  const fs::path dir = Scratch("sz_emptytree");
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto bytes = sztest::Make7z(dir, "-m0=Deflate -mhc=off");
  if (!bytes.empty()) {
    MemorySource source(bytes.data(), bytes.size());
    Archive archive;
    EXPECT_EQ(archive.Open(source), OpenResult::kOk);
    EXPECT_TRUE(archive.Items().empty());
  }
  const std::string junk = "PK\x03\x04 not a 7z archive at all, but long enough to look";
  MemorySource source(junk.data(), junk.size());
  Archive archive;
  EXPECT_EQ(archive.Open(source), OpenResult::kNotArchive);
}

TEST(SevenZip, DamagedDataIsReportedPerItem) {
  const fs::path dir = Scratch("sz_damage");
  fs::remove_all(dir);
  sztest::WriteFile(dir / "a.txt", Pattern(50000, 9));
  for (const char* switches : {"-m0=Copy -mhc=off", "-m0=Deflate -mhc=off"}) {
    auto bytes = sztest::Make7z(dir, switches);
    bytes[32 + 1000] ^= 0x10;  // inside the packed data, outside the headers
    MemorySource source(bytes.data(), bytes.size());
    Archive archive;
    ASSERT_EQ(archive.Open(source), OpenResult::kOk);
    CollectingHandler handler;
    EXPECT_EQ(archive.Extract(nullptr, handler), 0);
    EXPECT_NE(handler.items[0].result, kItemOk) << switches;
  }
}

// One folder per file: the second thread decodes every other folder ahead of the handler.
// Whatever the split, the handler sees the items in order with their exact bytes, and a
// damaged folder (decoded on either thread) spoils only its own items.
TEST(SevenZip, SeparateFoldersExtractInOrderWithTheirOwnBytes) {
  std::map<std::wstring, std::string> expected;
  for (const auto& [name, data] : TreeFiles()) expected[Widen(name)] = data;
  for (const char* switches : {"-m0=Deflate -mhc=off -ms=off", "-m0=Copy -mhc=off -ms=off"}) {
    const auto good = sztest::Make7z(MakeTree(), switches);
    MemorySource goodSource(good.data(), good.size());
    Archive layout;
    ASSERT_EQ(layout.Open(goodSource), OpenResult::kOk);
    ASSERT_GE(layout.Folders().size(), 4u) << switches;
    const int damagedFolders[] = {-1, 0, 1, 2};
    for (int damaged : damagedFolders) {
      for (bool subset : {false, true}) {
        SCOPED_TRACE(::testing::Message() << switches << " damaged folder " << damaged << " subset " << subset);
        auto bytes = good;
        if (damaged >= 0) {
          const auto& folder = layout.Folders()[static_cast<std::size_t>(damaged)];
          bytes[folder.packOffset + folder.packSize / 2] ^= 0x40;
        }
        MemorySource source(bytes.data(), bytes.size());
        Archive archive;
        ASSERT_EQ(archive.Open(source), OpenResult::kOk);
        std::vector<bool> wanted(archive.Items().size(), true);
        if (subset) {  // the Unicode-named file and the big one are left out
          for (std::size_t i = 0; i < wanted.size(); ++i) {
            const auto& path = archive.Items()[i].path;
            wanted[i] = path != Widen("数据/说明.txt") && path != L"big.bin";
          }
        }
        struct OrderedHandler : CollectingHandler {
          std::vector<std::uint32_t> order;
          long StartItem(std::uint32_t index, bool wanted, bool* writeData) override {
            if (wanted) order.push_back(index);
            return CollectingHandler::StartItem(index, wanted, writeData);
          }
        } handler;
        ASSERT_EQ(archive.Extract(&wanted, handler), 0);
        EXPECT_TRUE(std::is_sorted(handler.order.begin(), handler.order.end()));
        for (std::size_t i = 0; i < archive.Items().size(); ++i) {
          const Item& item = archive.Items()[i];
          const auto found = handler.items.find(static_cast<std::uint32_t>(i));
          if (!wanted[i]) {
            EXPECT_TRUE(found == handler.items.end() || found->second.starts == 0);
            continue;
          }
          ASSERT_TRUE(found != handler.items.end()) << i;
          if (item.hasStream && item.folder == damaged) {
            EXPECT_NE(found->second.result, kItemOk) << i;
          } else {
            EXPECT_EQ(found->second.result, kItemOk) << i;
            if (!item.isDir) {
              EXPECT_TRUE(found->second.data == expected[item.path]) << i;
            }
          }
        }
      }
    }
  }
}

// Stopping early while the second thread is decoding ahead returns the handler's code.
TEST(SevenZip, HandlerCanAbortWhileFoldersDecodeAhead) {
  const auto bytes = sztest::Make7z(MakeTree(), "-m0=Deflate -mhc=off -ms=off");
  MemorySource source(bytes.data(), bytes.size());
  Archive archive;
  ASSERT_EQ(archive.Open(source), OpenResult::kOk);
  for (int stopAt = 1; stopAt <= 3; ++stopAt) {
    struct Aborting : CollectingHandler {
      int left = 0;
      long Write(const std::uint8_t* data, std::size_t size) override {
        CollectingHandler::Write(data, size);
        return --left == 0 ? 0x80004004L : 0;
      }
    } handler;
    handler.left = stopAt;
    EXPECT_EQ(archive.Extract(nullptr, handler), 0x80004004L) << stopAt;
  }
}

TEST(SevenZip, HandlerCanAbort) {
  const auto bytes = sztest::Make7z(MakeTree(), "-m0=Deflate -mhc=off");
  MemorySource source(bytes.data(), bytes.size());
  Archive archive;
  ASSERT_EQ(archive.Open(source), OpenResult::kOk);
  struct Aborting : CollectingHandler {
    long StartItem(std::uint32_t, bool, bool*) override { return 0x80004004L; }
  } handler;
  EXPECT_EQ(archive.Extract(nullptr, handler), 0x80004004L);
}

TEST(SevenZip, MalformedArchivesAreRefusedOrReadSafely) {
  const fs::path dir = Scratch("sz_fuzz");
  fs::remove_all(dir);
  sztest::WriteFile(dir / "a/b.txt", Pattern(3000, 4));
  sztest::WriteFile(dir / "c.txt", Pattern(100, 5));
  sztest::WriteFile(dir / "e.txt", "");
  fs::create_directories(dir / "d");
  for (const auto& good :
       {sztest::Make7z(dir, "-m0=Deflate -mhc=off"), WithDeflatedHeader(sztest::Make7z(dir, "-m0=Copy -mhc=off"))}) {
    ASSERT_FALSE(good.empty());
    auto tryOne = [](const std::vector<std::uint8_t>& bytes, bool fixCrcs) {
      std::vector<std::uint8_t> b = bytes;
      if (fixCrcs && b.size() >= 32) {
        std::uint64_t off = 0, size = 0;
        for (int i = 0; i < 8; ++i) off |= std::uint64_t(b[12 + i]) << (8 * i);
        for (int i = 0; i < 8; ++i) size |= std::uint64_t(b[20 + i]) << (8 * i);
        if (off < b.size() && size <= b.size() - 32 - std::min<std::uint64_t>(off, b.size() - 32)) {
          FixStartHeader(b, off, size);
        }
      }
      MemorySource source(b.data(), b.size());
      Archive archive;
      if (archive.Open(source) != OpenResult::kOk) return;
      CollectingHandler handler;
      archive.Extract(nullptr, handler);
    };
    for (std::size_t n = 0; n < good.size(); ++n) {
      tryOne(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), false);
    }
    std::mt19937 rng(11);
    for (int round = 0; round < 2500; ++round) {
      auto b = good;
      // Damage the headers (the end of the file) and keep their checksums valid, so the
      // parser itself meets the damage instead of the CRC check.
      const int flips = 1 + static_cast<int>(rng() % 3);
      for (int f = 0; f < flips; ++f) {
        const std::size_t at = b.size() - 1 - rng() % std::min<std::size_t>(b.size() - 32, 200);
        b[at] = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
      }
      tryOne(b, true);
    }
  }
}

TEST(SevenZipPaths, SafeAndUnsafeItemPaths) {
  for (const wchar_t* safe : {L"a.txt", L"tools\\bin\\x.exe", L"tools/bin/x.exe", L"a..b\\c", L"..a", L"icon.d\\x",
                              L"console.txt", L"COM10", L"数据\\说明.txt", L"[Content]", L"a\\.\\b"}) {
    EXPECT_TRUE(IsSafeItemPath(safe)) << safe;
  }
  for (const wchar_t* unsafe : {L"",
                                L"..",
                                L"..\\x",
                                L"a\\..\\..\\x",
                                L"a/../b",
                                L"\\Windows\\x",
                                L"/etc/x",
                                L"C:\\x",
                                L"C:x",
                                L"a:stream",
                                L"\\\\server\\share\\x",
                                L"NUL",
                                L"a\\nul.txt",
                                L"con",
                                L"Com1.log",
                                L"LPT9",
                                L"aux ",
                                L"...",
                                L"a\\.. \\b",
                                L"CONOUT$"}) {
    EXPECT_FALSE(IsSafeItemPath(unsafe)) << unsafe;
  }
}
