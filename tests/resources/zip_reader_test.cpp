/*
 * Tests ZipArchive and the CResourceZip wrapper on archives built in memory by ziptest::Build, on
 * one written by Python's zipfile module, and on damaged variants. The builder's Layout offsets
 * let a test overwrite one chosen header field and check that Open refuses the archive or that
 * Unzip reports the damage. ReadAll is the harness for truncated and randomly mutated archives,
 * which only have to be handled without stray reads. The CResourceZip tests attach malloc'd copies
 * and look entries up with SetSearch and FindEntry or by name through ReadZipResourceFile.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "resources/resource_zip.h"
#include "resources/zip_reader.h"
#include "zip_builder.h"

using namespace brisane::resources;

namespace {

// Deterministic text of n characters drawn from an 11-character alphabet by a Mersenne Twister
// seeded with seed; the small alphabet makes it compress well, so deflated entries are far shorter
// than their data.
std::string Bytes(int n, int seed) {
  std::string s(static_cast<std::size_t>(n), '\0');
  std::mt19937 rng(static_cast<unsigned>(seed));
  for (auto& c : s) c = static_cast<char>("abcdefgh  \n"[rng() % 11]);
  return s;
}

// Built once, so every test compares against the same bytes. By index: 0 a directory, 1 deflated
// 5000 bytes, 2 stored 300 bytes, 3 deflated 70000 bytes under a non-ASCII name, 4 empty, 5 one
// byte; the tests below address entries by these positions.
const std::vector<ziptest::Item>& SampleItems() {
  static const std::vector<ziptest::Item> items = {
      {"pictures/", "", false},
      {"pictures/Home/Logo.PNG", Bytes(5000, 1), true},
      {"pictures/button.png", Bytes(300, 2), false},
      {"pictures/图片/界面.png", Bytes(70000, 3), true},
      {"empty.txt", "", false},
      {"a.png", "A", false},
  };
  return items;
}

// Gives each Attach a separate malloc'd buffer of exactly v.size() bytes.
std::uint8_t* HeapCopy(const std::vector<std::uint8_t>& v) {
  auto* p = static_cast<std::uint8_t*>(std::malloc(v.size()));
  std::memcpy(p, v.data(), v.size());
  return p;
}

// Reads every entry of an archive the reader accepted; only checks that nothing crashes.
void ReadAll(const std::vector<std::uint8_t>& bytes) {
  auto zip = ZipArchive::Open(bytes.data(), bytes.size());
  if (!zip) return;
  for (int i = 0; i < zip->Count(); ++i) {
    ZipEntryRecord e;
    ASSERT_TRUE(zip->GetEntry(i, &e));
    // One byte more than declared keeps the vector non-empty, so data() points at real storage
    // even for empty entries; Unzip is told only the declared size and its status is ignored.
    std::vector<std::uint8_t> out(e.uncompressedSize + 1);
    zip->Unzip(i, out.data(), e.uncompressedSize);
  }
}

}  // namespace

TEST(ZipReader, ListsAndUnpacksStoredAndDeflatedEntries) {
  const auto bytes = ziptest::Build(SampleItems());
  auto zip = ZipArchive::Open(bytes.data(), bytes.size());
  ASSERT_TRUE(zip);
  ZipEntryRecord count;
  // Index -1 asks for the entry count, which comes back in the index field.
  ASSERT_TRUE(zip->GetEntry(-1, &count));
  EXPECT_EQ(count.index, 6);
  for (int i = 0; i < 6; ++i) {
    const auto& item = SampleItems()[static_cast<std::size_t>(i)];
    ZipEntryRecord e;
    ASSERT_TRUE(zip->GetEntry(i, &e));
    EXPECT_EQ(e.index, i);
    EXPECT_EQ(e.uncompressedSize, item.data.size());
    EXPECT_EQ((e.attributes & kFileAttributeDirectory) != 0, item.name.back() == '/');
    EXPECT_GT(e.modificationTime, 0u);
    std::string out(item.data.size(), '\0');
    // A buffer of exactly the declared size must give kZipOk, including the two empty entries,
    // which pass a size of 0.
    EXPECT_EQ(zip->Unzip(i, out.data(), static_cast<std::uint32_t>(out.size())), kZipOk) << item.name;
    EXPECT_EQ(out, item.data);
  }
  ZipEntryRecord e;
  ASSERT_TRUE(zip->GetEntry(3, &e));
  EXPECT_EQ(std::wstring(e.name), L"pictures/图片/界面.png");
  // 6 is one past the last entry; -2 must report kZipArgs even with a null buffer.
  EXPECT_FALSE(zip->GetEntry(6, &e));
  EXPECT_EQ(zip->Unzip(-2, nullptr, 0), kZipArgs);
}

TEST(ZipReader, ShortBufferReportsMoreData) {
  const auto bytes = ziptest::Build(SampleItems());
  auto zip = ZipArchive::Open(bytes.data(), bytes.size());
  ASSERT_TRUE(zip);
  // 100 bytes is less than either entry (5000 and 300), so Unzip fills the buffer with the first
  // 100 bytes and reports kZipMore instead of an error.
  for (int index : {1, 2}) {  // deflated and stored
    std::string out(100, '\0');
    EXPECT_EQ(zip->Unzip(index, out.data(), 100), kZipMore);
    EXPECT_EQ(out, SampleItems()[static_cast<std::size_t>(index)].data.substr(0, 100));
  }
}

TEST(ZipReader, DamagedDataIsReportedNotReturnedAsGood) {
  ziptest::Layout layout;
  auto bytes = ziptest::Build(SampleItems(), &layout);
  // 30 is the fixed local header size and 19 the length of "pictures/button.png", so this flips
  // byte 10 of entry 2's stored data, which only the CRC check can catch.
  bytes[layout.localHeaders[2] + 30 + 19 + 10] ^= 0x55;  // a byte of the stored entry's data
  // 22 is the length of "pictures/Home/Logo.PNG"; this flips byte 40 of entry 1's deflate stream.
  bytes[layout.localHeaders[1] + 30 + 22 + 40] ^= 0xFF;  // inside the deflate stream
  auto zip = ZipArchive::Open(bytes.data(), bytes.size());
  ASSERT_TRUE(zip);
  std::string out(70000, '\0');
  // Both buffers are exactly the entries' sizes, so kZipMore cannot be the answer.
  EXPECT_EQ(zip->Unzip(2, out.data(), 300), kZipCorrupt);
  EXPECT_EQ(zip->Unzip(1, out.data(), 5000), kZipCorrupt);
}

// A deflated entry that unpacks to more than it declares is damaged, even when the first
// declared bytes carry the declared CRC: nothing of it is handed out.
TEST(ZipReader, DataRunningPastTheDeclaredSizeIsDamaged) {
  const std::string data = Bytes(2000, 8);
  ziptest::Layout layout;
  auto bytes = ziptest::Build({{"long.bin", data, true}}, &layout);
  const std::uint32_t declared = 1000;
  // CRC of the first 1000 bytes only, matching the declared size written below.
  const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), declared));
  // The CRC field sits 14 bytes into the local header and 16 into the directory entry; the
  // uncompressed size follows 8 bytes later. The compressed size still covers the full 2000-byte
  // stream, so inflating runs past the declared 1000.
  for (std::size_t header : {layout.localHeaders[0] + 14, layout.directoryEntries[0] + 16}) {
    for (int i = 0; i < 4; ++i) bytes[header + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    for (int i = 0; i < 4; ++i)
      bytes[header + 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(declared >> (8 * i));
  }
  auto zip = ZipArchive::Open(bytes.data(), bytes.size());
  ASSERT_TRUE(zip);
  std::string out(declared, '\0');
  EXPECT_EQ(zip->Unzip(0, out.data(), declared), kZipCorrupt);
  // Buffer is filled at 500 bytes, before the stream passes 1000, so only shortness is reported.
  EXPECT_EQ(zip->Unzip(0, out.data(), 500), kZipMore);  // a short buffer is still just short

  CResourceZip pack;
  pack.Attach(HeapCopy(bytes), static_cast<std::uint32_t>(bytes.size()), false);
  ASSERT_TRUE(pack.HasArchive());
  // Starts at 7 to show that a failed read resets it to 0.
  std::uint32_t size = 7;
  EXPECT_EQ(ReadZipResourceFile(pack, L"long.bin", &size), nullptr);
  EXPECT_EQ(size, 0u);
}

// Entries the reader cannot unpack are listed but never read, and so their declared size
// (which nothing bounds) is never allocated.
TEST(ZipReader, EntriesItCannotUnpackAreNotRead) {
  // Each pair is a method and flags value written into both headers; Build itself writes only
  // methods 0 and 8 with flags 0x0800.
  for (const auto& [method, flags] : {std::pair<unsigned, unsigned>{99, 0x0800}, {0, 0x0801}, {12, 0x0800}}) {
    ziptest::Layout layout;
    auto bytes = ziptest::Build({{"x.bin", "abcdef", false}}, &layout);
    // The flags field is 6 bytes into the local header and 8 into the directory entry, the method
    // follows it, and the uncompressed size is 16 bytes past the flags; writing FF FF FF F0 there
    // makes it 0xF0FFFFFF.
    for (std::size_t header : {layout.localHeaders[0] + 6, layout.directoryEntries[0] + 8}) {
      bytes[header] = static_cast<std::uint8_t>(flags), bytes[header + 1] = static_cast<std::uint8_t>(flags >> 8);
      bytes[header + 2] = static_cast<std::uint8_t>(method), bytes[header + 3] = 0;
      for (int i = 0; i < 4; ++i) bytes[header + 16 + static_cast<std::size_t>(i)] = 0xF0 | (i < 3 ? 0x0F : 0);
    }
    CResourceZip pack;
    pack.Attach(HeapCopy(bytes), static_cast<std::uint32_t>(bytes.size()), false);
    ASSERT_TRUE(pack.HasArchive()) << method;
    ZipEntryRecord e;
    pack.SetSearch(CResourceZip::kMatchEnd, 0, L"x.bin");
    ASSERT_TRUE(pack.FindEntry(&e));
    EXPECT_EQ(e.uncompressedSize, 0xF0FFFFFFu);
    EXPECT_EQ(pack.ExtractEntry(e.index), nullptr) << method;
  }
}

TEST(ZipReader, RefusesMalformedDirectories) {
  ziptest::Layout layout;
  const auto good = ziptest::Build(SampleItems(), &layout);
  auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // Each case overwrites one field of a good archive with a value Open must refuse. Offsets: end
  // record +8 the two entry counts (0x00070007 sets both to 7 for 6 entries), +12 directory size,
  // +16 directory offset; directory entry +20 compressed size, +24 uncompressed size, +28 name
  // length, +42 local header offset. Entry 2 is stored with 300 bytes, so 301 makes its sizes
  // disagree.
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  } cases[] = {
      {"directory offset past the buffer", layout.endRecord + 16, 0x7FFFFFFF},
      {"directory size past the buffer", layout.endRecord + 12, 0x7FFFFFFF},
      {"local header offset past the directory", layout.directoryEntries[1] + 42, 0x00FFFFFF},
      {"compressed size past the buffer", layout.directoryEntries[1] + 20, 0x7FFFFFF0},
      {"stored sizes differ", layout.directoryEntries[2] + 24, 301},
      {"deflate expansion beyond any real stream", layout.directoryEntries[1] + 24, 0x7FFFFFF0},
      {"bad local header signature", layout.localHeaders[0], 0x12345678},
      {"name length past the directory", layout.directoryEntries[5] + 28, 0xFFFF},
      {"ZIP64 marker", layout.directoryEntries[0] + 42, 0xFFFFFFFF},
      {"more entries than the directory holds", layout.endRecord + 8, 0x00070007},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    // The name length is a 16-bit field and a 32-bit write would also change the extra field
    // length; entry 5 is the last, so 0xFFFF runs past the directory's end.
    if (std::string(c.what) == "name length past the directory") {
      bytes[c.at] = 0xFF, bytes[c.at + 1] = 0xFF;
    } else {
      put32(bytes, c.at, c.value);
    }
    EXPECT_FALSE(ZipArchive::Open(bytes.data(), bytes.size())) << c.what;
  }
  // A null buffer, and 100 bytes that hold no end record.
  EXPECT_FALSE(ZipArchive::Open(nullptr, 0));
  const std::vector<std::uint8_t> junk(100, 'P');
  EXPECT_FALSE(ZipArchive::Open(junk.data(), junk.size()));
}

TEST(ZipReader, TruncatedAndMutatedArchivesNeverReadOutOfBounds) {
  const auto good = ziptest::Build(SampleItems());
  // Every length from 0 to 1999, then every 97th, so the cuts fall in the data, the directory and
  // the end record.
  for (std::size_t n = 0; n < good.size(); n += (n < 2000 ? 1 : 97)) {
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    ReadAll(cut);  // an exact-size copy: ASan catches any read past it
  }
  std::mt19937 rng(7);
  // Each round overwrites 1 to 4 bytes of a fresh copy with random values; the fixed seed makes
  // the rounds repeatable.
  for (int round = 0; round < 3000; ++round) {
    auto bytes = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      // Aim most mutations at the headers, where the lengths and offsets are.
      const std::size_t at = rng() % 2 ? bytes.size() - 1 - rng() % 400 : rng() % bytes.size();
      bytes[at] = static_cast<std::uint8_t>(rng());
    }
    ReadAll(bytes);
  }
}

TEST(ZipReader, ReadsAnArchiveWrittenByPythonZipfile) {
  const std::string unique = std::to_string(getpid());  // other builds may run this test at the same time
  const std::string path = ::testing::TempDir() + "py_made_" + unique + ".zip";
  const std::string script =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
      "z.writestr('dir/',b'')\n"
      "z.writestr(zipfile.ZipInfo('dir/stored.bin'),bytes(range(256))*4)\n"
      "z.writestr('dir/Deflated.txt',b'hello '*1000,compress_type=zipfile.ZIP_DEFLATED)\n"
      "z.writestr('名字.txt',b'x',compress_type=zipfile.ZIP_DEFLATED)\n"
      "z.close()\n";
  const std::string scriptPath = ::testing::TempDir() + "make_zip_" + unique + ".py";
  // The script runs from a temporary file and the test stops if python3 exits non-zero; both files
  // are removed once the archive has been read into bytes.
  std::ofstream(scriptPath) << script;
  ASSERT_EQ(std::system(("python3 " + scriptPath + " " + path).c_str()), 0);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  std::remove(scriptPath.c_str());

  CResourceZip pack;
  pack.Attach(HeapCopy(bytes), static_cast<std::uint32_t>(bytes.size()), false);
  ASSERT_TRUE(pack.HasArchive());
  std::uint32_t size = 0;
  // Names match case-insensitively at their end, so "deflated.TXT" finds "dir/Deflated.txt"; the
  // returned buffer is released with std::free.
  std::uint8_t* data = ReadZipResourceFile(pack, L"deflated.TXT", &size);
  ASSERT_NE(data, nullptr);
  // b'hello ' is 6 bytes, repeated 1000 times.
  EXPECT_EQ(size, 6000u);
  EXPECT_EQ(std::memcmp(data, "hello hello ", 12), 0);
  std::free(data);
  data = ReadZipResourceFile(pack, L"STORED.bin", &size);
  ASSERT_NE(data, nullptr);
  // bytes(range(256))*4 is 1024 bytes, and byte 255 holds 255.
  EXPECT_EQ(size, 1024u);
  EXPECT_EQ(data[255], 255);
  std::free(data);
  data = ReadZipResourceFile(pack, L"名字.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 'x');
  std::free(data);
}

TEST(ResourceZip, FindEntrySearchModes) {
  const auto bytes = ziptest::Build(SampleItems());
  CResourceZip pack;
  pack.Attach(HeapCopy(bytes), static_cast<std::uint32_t>(bytes.size()), false);
  ASSERT_TRUE(pack.HasArchive());
  struct Case {
    int mode;
    int start;
    const wchar_t* pattern;
    int found;  // -1: none
  } cases[] = {
      {CResourceZip::kMatchEnd, 0, L"logo.png", 1},
      {CResourceZip::kMatchEnd, 0, L"HOME/LOGO.PNG", 1},
      {CResourceZip::kMatchEnd, 2, L"logo.png", -1},
      {CResourceZip::kMatchEnd, 0, L"a.png", 5},
      {CResourceZip::kMatchEnd, 0, L"x/pictures/button.png", -1},
      {CResourceZip::kMatchAnywhere, 0, L"BUTTON", 2},
      {CResourceZip::kMatchAnywhere, 0, L"图片", 3},
      {CResourceZip::kMatchStart, 0, L"PICTURES/b", 2},
      {CResourceZip::kMatchStart, 0, L"button", -1},
      {7, 0, L"empty", 4},
      {CResourceZip::kMatchEnd, 6, L"a.png", -1},
      {CResourceZip::kMatchEnd, -1, L"a.png", -1},
  };
  // FindEntry scans from the start index for a name matching the pattern case-insensitively and,
  // after a hit, leaves SearchStartIndex at the found entry. Starting at 2 skips Logo.PNG at 1; a
  // pattern longer than the name never matches its end; starts of 6 and -1 find nothing; mode 7,
  // none of the named constants, still finds "empty.txt".
  for (const auto& c : cases) {
    pack.SetSearch(c.mode, c.start, c.pattern);
    ZipEntryRecord e;
    const bool found = pack.FindEntry(&e);
    EXPECT_EQ(found ? e.index : -1, c.found) << c.mode << " " << c.start;
    if (found) {
      EXPECT_EQ(pack.SearchStartIndex(), c.found);
    }
  }
}

TEST(ResourceZip, ReadByNameDirectoriesAndClosedArchives) {
  const auto bytes = ziptest::Build(SampleItems());
  CResourceZip pack;
  std::uint32_t size = 99;
  EXPECT_EQ(ReadZipResourceFile(pack, L"a.png", &size), nullptr);  // nothing opened yet
  // The size is reset to 0 even when nothing is attached.
  EXPECT_EQ(size, 0u);
  pack.Attach(HeapCopy(bytes), static_cast<std::uint32_t>(bytes.size()), false);

  std::uint8_t* data = ReadZipResourceFile(pack, L"界面.png", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 70000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), SampleItems()[3].data);
  // At least 10 zero bytes follow the data in the returned buffer.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(data[size + static_cast<std::uint32_t>(i)], 0);
  std::free(data);

  data = ReadZipResourceFile(pack, L"empty.txt", &size);
  ASSERT_NE(data, nullptr);
  // An empty entry still gives a non-null buffer, with size 0.
  EXPECT_EQ(size, 0u);
  std::free(data);

  EXPECT_EQ(pack.ExtractEntry(0), nullptr);  // the directory entry
  EXPECT_EQ(ReadZipResourceFile(pack, L"missing.png", &size), nullptr);

  std::vector<std::uint8_t> junk(64, 7);
  CResourceZip bad;
  bad.Attach(HeapCopy(junk), 64, false);  // not an archive: the buffer is released again
  EXPECT_FALSE(bad.IsOpen());
  EXPECT_FALSE(bad.HasArchive());
}
