// File helpers against real files on the test prefix's own drive (the temporary folder).
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/handles.h"
#include "support/test_paths.h"
#include "util/file_helpers.h"
#include "util/md5.h"
#include "util/package_images.h"

namespace {

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = brisane::test::MakeScratchFolder(L"file-helpers");
    ASSERT_TRUE(IsFolder(root_));
  }
  void TearDown() override {
    if (IsFolder(root_)) DeleteDirectoryTree(root_.c_str());
  }

  std::wstring Path(const std::wstring& relative) const { return root_ + L"\\" + relative; }

  // Writes `bytes` to root\relative, making the folders on the way.
  std::wstring Write(const std::wstring& relative, const std::string& bytes, DWORD attributes = 0) {
    const std::wstring path = Path(relative);
    EXPECT_TRUE(brisane::test::WriteFileBytes(path, bytes, attributes)) << relative;
    return path;
  }

  static std::string Read(const std::wstring& path) { return brisane::test::ReadFileBytes(path); }

  static bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  static bool IsFolder(const std::wstring& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::wstring root_;
};

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return bytes;
}

std::wstring Upper(std::string hex) {
  std::wstring out;
  for (char c : hex) out += static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Makes `link` a junction (mount point) to the folder `target`; false where the file system
// does not support them.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  brisane::fw::UniqueFile dir(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!dir) return false;
  const std::wstring substitute = L"\\??\\" + target;
  const USHORT substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  // REPARSE_DATA_BUFFER with a MountPointReparseBuffer: substitute name, then an empty print name.
  std::vector<BYTE> buffer(8 + 8 + substituteBytes + 2 * sizeof(wchar_t), 0);
  auto put16 = [&](std::size_t at, USHORT v) { std::memcpy(&buffer[at], &v, 2); };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(&buffer[0], &tag, 4);
  put16(4, static_cast<USHORT>(buffer.size() - 8));                   // ReparseDataLength
  put16(8, 0);                                                        // SubstituteNameOffset
  put16(10, substituteBytes);                                         // SubstituteNameLength
  put16(12, static_cast<USHORT>(substituteBytes + sizeof(wchar_t)));  // PrintNameOffset
  put16(14, 0);                                                       // PrintNameLength
  std::memcpy(&buffer[16], substitute.data(), substituteBytes);
  DWORD ignored = 0;
  return ::DeviceIoControl(dir.Get(), FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                           nullptr, 0, &ignored, nullptr) != FALSE;
}

}  // namespace

// ---------------------------------------------------------------- removal

using ForceDeleteFileTest = TempFolder;

TEST_F(ForceDeleteFileTest, RemovesReadOnlyFilesAndCountsMissingAsDone) {
  const std::wstring file = Write(L"ro.txt", "x", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  ASSERT_FALSE(::DeleteFileW(file.c_str()));  // a plain delete is refused
  EXPECT_NE(ForceDeleteFile(file.c_str()), 0);
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(ForceDeleteFile(file.c_str()), 1);
  EXPECT_EQ(ForceDeleteFile(nullptr), 0);
}

TEST_F(ForceDeleteFileTest, LeavesFolders) {
  ::CreateDirectoryW(Path(L"dir").c_str(), nullptr);
  EXPECT_EQ(ForceDeleteFile(Path(L"dir").c_str()), 0);
  EXPECT_TRUE(IsFolder(Path(L"dir")));
}

using DeleteDirectoryTreeTest = TempFolder;

TEST_F(DeleteDirectoryTreeTest, RemovesNestedTreeWithReadOnlyEntries) {
  Write(L"tree\\a.txt", "a", FILE_ATTRIBUTE_READONLY);
  Write(L"tree\\sub\\b.txt", "b", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  Write(L"tree\\sub\\deeper\\c.bin", Pattern(10000));
  ::CreateDirectoryW(Path(L"tree\\empty").c_str(), nullptr);
  ::SetFileAttributesW(Path(L"tree\\sub\\deeper").c_str(), FILE_ATTRIBUTE_READONLY);
  ::SetFileAttributesW(Path(L"tree").c_str(), FILE_ATTRIBUTE_READONLY);

  EXPECT_NE(DeleteDirectoryTree(Path(L"tree\\").c_str()), 0);  // a trailing separator is fine
  EXPECT_FALSE(Exists(Path(L"tree")));
}

TEST_F(DeleteDirectoryTreeTest, RefusesFilesAndMissingPaths) {
  const std::wstring file = Write(L"file.txt", "keep");
  EXPECT_EQ(DeleteDirectoryTree(file.c_str()), 0);
  EXPECT_EQ(Read(file), "keep");
  EXPECT_EQ(DeleteDirectoryTree(Path(L"nothing").c_str()), 0);
  EXPECT_EQ(DeleteDirectoryTree(nullptr), 0);
}

TEST_F(DeleteDirectoryTreeTest, StopsAtAnEntryItCannotRemove) {
  const std::wstring held = Write(L"tree\\held.txt", "h");
  brisane::fw::UniqueFile lock(
      ::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock);
  EXPECT_EQ(DeleteDirectoryTree(Path(L"tree").c_str()), 0);
  EXPECT_TRUE(Exists(held));
  lock.Reset();
  EXPECT_NE(DeleteDirectoryTree(Path(L"tree").c_str()), 0);
  EXPECT_FALSE(Exists(Path(L"tree")));
}

TEST_F(DeleteDirectoryTreeTest, RemovesALinkedFolderButNotWhatItPointsTo) {
  const std::wstring kept = Write(L"outside\\precious.txt", "data");
  ::CreateDirectoryW(Path(L"tree").c_str(), nullptr);
  if (!MakeJunction(Path(L"tree\\link"), Path(L"outside")) || Read(Path(L"tree\\link\\precious.txt")) != "data")
    GTEST_SKIP() << "folder links are not available here";

  std::vector<_File_PATH_INFO> files;
  CollectFiles(Path(L"tree").c_str(), files);
  EXPECT_TRUE(files.empty());  // linked folders are not entered

  EXPECT_NE(DeleteDirectoryTree(Path(L"tree").c_str()), 0);
  EXPECT_FALSE(Exists(Path(L"tree")));
  EXPECT_EQ(Read(kept), "data");
}

// ---------------------------------------------------------------- copy and move

using CopyFileToTest = TempFolder;

TEST_F(CopyFileToTest, MakesMissingFolders) {
  const std::wstring source = Write(L"src.bin", Pattern(5000));
  const std::wstring target = Path(L"new\\deeper\\copy.bin");
  EXPECT_NE(CopyFileTo(source.c_str(), target.c_str(), true), 0);
  EXPECT_EQ(Read(target), Pattern(5000));
  EXPECT_EQ(Read(source), Pattern(5000));
}

TEST_F(CopyFileToTest, ExistingTargetIsKeptOrReplacedAsAsked) {
  const std::wstring source = Write(L"src.txt", "new");
  const std::wstring target = Write(L"dst\\t.txt", "old");
  EXPECT_EQ(CopyFileTo(source.c_str(), target.c_str(), true), kTransferTargetExists);
  EXPECT_EQ(Read(target), "old");
  EXPECT_NE(CopyFileTo(source.c_str(), target.c_str(), false), 0);
  EXPECT_EQ(Read(target), "new");
}

TEST_F(CopyFileToTest, AnExistingFolderReceivesTheCopyUnderTheSourceName) {
  const std::wstring source = Write(L"src.txt", "s");
  ::CreateDirectoryW(Path(L"into").c_str(), nullptr);
  for (const std::wstring& destination : {Path(L"into"), Path(L"into\\")}) {
    ForceDeleteFile(Path(L"into\\src.txt").c_str());
    EXPECT_NE(CopyFileTo(source.c_str(), destination.c_str(), true), 0) << destination;
    EXPECT_EQ(Read(Path(L"into\\src.txt")), "s") << destination;
  }
  EXPECT_EQ(CopyFileTo(source.c_str(), Path(L"into").c_str(), true), kTransferTargetExists);
  EXPECT_FALSE(Exists(Path(L"src.txt\\src.txt")));
}

TEST_F(CopyFileToTest, ResultCodes) {
  const std::wstring source = Write(L"src.txt", "s");
  ::CreateDirectoryW(Path(L"folder").c_str(), nullptr);
  EXPECT_EQ(CopyFileTo(Path(L"none.txt").c_str(), Path(L"x.txt").c_str(), false), kTransferSourceMissing);
  EXPECT_EQ(CopyFileTo(nullptr, Path(L"x.txt").c_str(), false), kTransferSourceMissing);
  EXPECT_EQ(CopyFileTo(Path(L"folder").c_str(), Path(L"x.txt").c_str(), false), kTransferSourceIsFolder);
  // A file stands where a folder of the destination would have to be.
  EXPECT_EQ(CopyFileTo(source.c_str(), Path(L"src.txt\\sub\\x.txt").c_str(), false), kTransferFolderFailed);
  EXPECT_EQ(Read(source), "s");
}

using MoveFileToTest = TempFolder;

TEST_F(MoveFileToTest, MovesAcrossFoldersIntoMissingOnes) {
  const std::wstring source = Write(L"a\\src.bin", Pattern(3000));
  const std::wstring target = Path(L"b\\c\\moved.bin");
  EXPECT_NE(MoveFileTo(source.c_str(), target.c_str()), 0);
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ(Read(target), Pattern(3000));
}

TEST_F(MoveFileToTest, ReplacesAnExistingFile) {
  const std::wstring source = Write(L"src.txt", "new");
  const std::wstring target = Write(L"dst\\t.txt", "old");
  EXPECT_NE(MoveFileTo(source.c_str(), target.c_str()), 0);
  EXPECT_EQ(Read(target), "new");
  EXPECT_FALSE(Exists(source));
}

TEST_F(MoveFileToTest, ResultCodes) {
  const std::wstring source = Write(L"src.txt", "s");
  ::CreateDirectoryW(Path(L"folder").c_str(), nullptr);
  EXPECT_EQ(MoveFileTo(Path(L"none.txt").c_str(), Path(L"x.txt").c_str()), kTransferSourceMissing);
  EXPECT_EQ(MoveFileTo(Path(L"folder").c_str(), Path(L"x.txt").c_str()), kTransferSourceIsFolder);
  EXPECT_EQ(MoveFileTo(source.c_str(), Path(L"src.txt\\sub\\x.txt").c_str()), kTransferFolderFailed);
  EXPECT_NE(MoveFileTo(source.c_str(), Path(L"folder").c_str()), 0);  // into the existing folder
  EXPECT_EQ(Read(Path(L"folder\\src.txt")), "s");
}

// ---------------------------------------------------------------- listing and sizes

using CollectFilesTest = TempFolder;

TEST_F(CollectFilesTest, ListsEveryFileBelowWithItsSize) {
  Write(L"t\\a.txt", "aaa");
  Write(L"t\\empty.txt", "");
  Write(L"t\\s1\\b.bin", Pattern(70000));
  Write(L"t\\s1\\s2\\c.txt", "c");
  Write(L"t\\s1\\s2\\d.txt", "dd");
  Write(L"t\\s3\\e.txt", "eeeee");
  ::CreateDirectoryW(Path(L"t\\nothing").c_str(), nullptr);

  std::vector<_File_PATH_INFO> files{{L"kept", 7}};
  CollectFiles(Path(L"t").c_str(), files);
  ASSERT_EQ(files.size(), 7u);
  EXPECT_EQ(files[0].path, L"kept");  // the list is appended to, not emptied

  std::map<std::wstring, std::uint64_t> found;
  for (std::size_t i = 1; i < files.size(); ++i) found[files[i].path] = files[i].size;
  const std::map<std::wstring, std::uint64_t> expected = {
      {Path(L"t\\a.txt"), 3},         {Path(L"t\\empty.txt"), 0},     {Path(L"t\\s1\\b.bin"), 70000},
      {Path(L"t\\s1\\s2\\c.txt"), 1}, {Path(L"t\\s1\\s2\\d.txt"), 2}, {Path(L"t\\s3\\e.txt"), 5},
  };
  EXPECT_EQ(found, expected);

  // Depth first: the files below one folder come together.
  auto index = [&](const wchar_t* rel) {
    return std::find_if(files.begin(), files.end(), [&](auto& f) { return f.path == Path(rel); }) - files.begin();
  };
  const auto b = index(L"t\\s1\\b.bin"), c = index(L"t\\s1\\s2\\c.txt"), d = index(L"t\\s1\\s2\\d.txt");
  EXPECT_EQ(std::abs(c - d), 1);
  EXPECT_TRUE(b == std::min(c, d) - 1 || b == std::max(c, d) + 1);

  const std::size_t before = files.size();
  CollectFiles(Path(L"missing").c_str(), files);
  CollectFiles(Path(L"t\\nothing").c_str(), files);
  EXPECT_EQ(files.size(), before);
}

TEST_F(CollectFilesTest, SizesBeyondFourGigabytes) {
  const std::wstring big = Write(L"big\\sparse.bin", "");
  {
    brisane::fw::UniqueFile file(::CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    DWORD ignored;
    ::DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = (5ll << 30) + 3;
    ASSERT_TRUE(::SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(file.Get()));
  }
  EXPECT_EQ(FileSizeOf(big.c_str()), (5ull << 30) + 3);
  std::vector<_File_PATH_INFO> files;
  CollectFiles(Path(L"big").c_str(), files);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].size, (5ull << 30) + 3);
  ForceDeleteFile(big.c_str());
}

using FileSizeOfTest = TempFolder;

TEST_F(FileSizeOfTest, SizeOrZero) {
  EXPECT_EQ(FileSizeOf(Write(L"f.bin", Pattern(12345)).c_str()), 12345u);
  EXPECT_EQ(FileSizeOf(Write(L"e.bin", "").c_str()), 0u);
  EXPECT_EQ(FileSizeOf(Path(L"missing").c_str()), 0u);
  EXPECT_EQ(FileSizeOf(nullptr), 0u);
}

// ---------------------------------------------------------------- digests

using FileMd5HexTest = TempFolder;

TEST_F(FileMd5HexTest, KnownDigests) {
  EXPECT_EQ(FileMd5Hex(Write(L"abc.txt", "abc").c_str()), L"900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(FileMd5Hex(Write(L"empty.txt", "").c_str()), L"D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(FileMd5Hex(Write(L"md.txt", "message digest").c_str()), L"F96B697D7CB7938D525A2F31AAF161D0");
}

TEST_F(FileMd5HexTest, FilesLargerThanOneReadMatchThePortableDigest) {
  for (std::size_t size : {8192u, 8193u, (3u << 20) + 17u}) {
    const std::string bytes = Pattern(size);
    const std::wstring file = Write(L"big.bin", bytes);
    DigestProgress progress;
    EXPECT_EQ(FileMd5Hex(file.c_str(), &progress), Upper(brisane::util::Md5::HexDigest(bytes))) << size;
    EXPECT_EQ(progress.total.load(), size);
    EXPECT_EQ(progress.done.load(), size);
    EXPECT_FALSE(progress.running.load());
  }
}

TEST_F(FileMd5HexTest, NoDigestWhenTheFileCannotBeRead) {
  EXPECT_EQ(FileMd5Hex(Path(L"missing.bin").c_str()), L"");
  EXPECT_EQ(ComputeFileMd5(Path(L"missing.bin").c_str()).status, DigestStatus::kMissing);
  EXPECT_EQ(FileMd5Hex(nullptr), L"");

  const std::wstring locked = Write(L"locked.bin", "x");
  brisane::fw::UniqueFile lock(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock);
  EXPECT_EQ(FileMd5Hex(locked.c_str()), L"");
  EXPECT_EQ(ComputeFileMd5(locked.c_str()).status, DigestStatus::kOpenFailed);
}

TEST_F(FileMd5HexTest, AnotherThreadCanWatchAndStopIt) {
  const std::wstring file = Write(L"watched.bin", Pattern(8u << 20));
  DigestProgress progress;
  std::uint64_t lastSeen = 0;
  bool sawRunning = false;
  std::thread watcher([&] {
    for (int i = 0; i < 2000 && !sawRunning; ++i) {
      sawRunning = progress.running;
      ::Sleep(0);
    }
    while (progress.running) lastSeen = std::max<std::uint64_t>(lastSeen, progress.done);
  });
  const FileDigest digest = ComputeFileMd5(file.c_str(), &progress);
  watcher.join();
  EXPECT_EQ(digest.status, DigestStatus::kOk);
  EXPECT_EQ(digest.bytes, 8u << 20);
  EXPECT_LE(lastSeen, 8u << 20);

  progress.cancel = true;
  EXPECT_EQ(ComputeFileMd5(file.c_str(), &progress).status, DigestStatus::kCancelled);
  EXPECT_EQ(FileMd5Hex(file.c_str(), &progress), L"");
}

// ---------------------------------------------------------------- text encodings

using DetectTextEncodingTest = TempFolder;

TEST_F(DetectTextEncodingTest, FromTheFirstBytes) {
  std::string chinese;
  while (chinese.size() < 300) chinese += "\xE4\xB8\xAD\xE6\x96\x87";      // 中文
  std::string cutAt500 = std::string(499, 'a') + "\xE4\xB8\xAD" + "tail";  // byte 500 opens a character
  std::string longAnsi = std::string(600, 'a') + "\xD6\xD0";

  const std::pair<std::string, int> cases[] = {
      {"\xFF\xFE", kTextUtf16Le},
      {"\xFE\xFF\x00\x41", kTextUtf16Be},
      {"\xEF\xBB\xBF[s]", kTextUtf8Bom},
      {"", kTextAnsi},
      {"[section]\r\nkey=value\r\n", kTextAnsi},
      {"k=\xD6\xD0\xCE\xC4", kTextAnsi},
      {chinese.substr(0, 300), kTextUtf8Plain},
      {cutAt500, kTextUtf8Plain},                       // the sample ends inside a character: still UTF-8
      {std::string(498, 'a') + "\xE4\xB8", kTextAnsi},  // the file itself ends inside one
      {longAnsi, kTextAnsi},                            // beyond the sample nothing is looked at
  };
  int n = 0;
  for (const auto& [bytes, expected] : cases) {
    const std::wstring file = Write(L"enc" + std::to_wstring(n++) + L".txt", bytes);
    EXPECT_EQ(DetectTextEncoding(file.c_str()), expected) << n;
  }
  EXPECT_EQ(DetectTextEncoding(Path(L"missing.txt").c_str()), kTextOpenFailed);
}

// ---------------------------------------------------------------- path texts

TEST(PathTextOnWindows, AgreesWithTheShellPathFunctions) {
  const wchar_t* paths[] = {
      L"C:\\a\\b.txt",      L"C:\\a",    L"C:\\", L"C:\\a\\", L"C:",         L"C:a",          L"\\a",
      L"\\\\srv\\share\\f", L"name.txt", L"a\\b", L"",        L"C:\\a.d\\b", L"C:\\a\\b.x y", L"C:/a/b.c",
      L"C:\\dir\\.hidden",  L"b.",
  };
  for (const wchar_t* path : paths) {
    wchar_t shell[MAX_PATH];
    std::wcscpy(shell, path);
    ::PathRemoveFileSpecW(shell);
    EXPECT_EQ(ParentDirectory(path), shell) << path;
    EXPECT_EQ(FileNameOf(path), ::PathFindFileNameW(path)) << path;
    EXPECT_EQ(ExtensionOf(path), ::PathFindExtensionW(path)) << path;
  }
}

// ---------------------------------------------------------------- pictures

namespace {

class GdiplusSession : public ::testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};
const auto* const kGdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusSession);

// A 3 x 2 PNG drawn and encoded with GDI+.
std::string MakePng() {
  Gdiplus::Bitmap bitmap(3, 2, PixelFormat32bppARGB);
  bitmap.SetPixel(0, 0, Gdiplus::Color(255, 255, 0, 0));
  bitmap.SetPixel(2, 1, Gdiplus::Color(255, 0, 0, 255));
  UINT count = 0, bytes = 0;
  Gdiplus::GetImageEncodersSize(&count, &bytes);
  std::vector<BYTE> storage(bytes);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(storage.data());
  Gdiplus::GetImageEncoders(count, bytes, encoders);
  CLSID png{};
  for (UINT i = 0; i < count; ++i)
    if (std::wcscmp(encoders[i].MimeType, L"image/png") == 0) png = encoders[i].Clsid;
  IStream* stream = nullptr;
  ::CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  bitmap.Save(stream, &png, nullptr);
  HGLOBAL memory = nullptr;
  ::GetHGlobalFromStream(stream, &memory);
  STATSTG stat{};
  stream->Stat(&stat, STATFLAG_NONAME);
  std::string out(static_cast<const char*>(::GlobalLock(memory)), static_cast<std::size_t>(stat.cbSize.QuadPart));
  ::GlobalUnlock(memory);
  stream->Release();
  return out;
}

std::uint8_t* MallocCopy(const std::string& bytes) {
  auto* block = static_cast<std::uint8_t*>(std::malloc(bytes.size() + 1));
  std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

std::map<std::wstring, std::string>& PackageMembers() {
  static std::map<std::wstring, std::string> members;
  return members;
}
std::wstring g_lastRequested;

std::uint8_t* ReadFromMemory(const wchar_t* name, std::uint32_t* size) {
  g_lastRequested = name;
  const auto it = PackageMembers().find(name);
  if (it == PackageMembers().end()) return nullptr;
  *size = static_cast<std::uint32_t>(it->second.size());
  return MallocCopy(it->second);
}

}  // namespace

TEST(ImageFromBytes, DecodesAPngAndRejectsGarbage) {
  const std::string png = MakePng();
  ASSERT_GT(png.size(), 8u);
  ASSERT_EQ(png.substr(1, 3), "PNG");
  auto image = ImageFromBytes(MallocCopy(png), static_cast<std::uint32_t>(png.size()));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetWidth(), 3u);
  EXPECT_EQ(image->GetHeight(), 2u);
  Gdiplus::Bitmap* bitmap = static_cast<Gdiplus::Bitmap*>(image.get());
  Gdiplus::Color pixel;
  ASSERT_EQ(bitmap->GetPixel(0, 0, &pixel), Gdiplus::Ok);
  EXPECT_EQ(pixel.GetValue(), Gdiplus::Color(255, 255, 0, 0).GetValue());
  ASSERT_EQ(bitmap->GetPixel(2, 1, &pixel), Gdiplus::Ok);
  EXPECT_EQ(pixel.GetValue(), Gdiplus::Color(255, 0, 0, 255).GetValue());

  EXPECT_FALSE(ImageFromBytes(MallocCopy("not a picture at all"), 20));
  EXPECT_FALSE(ImageFromBytes(nullptr, 10));
  EXPECT_FALSE(ImageFromBytes(MallocCopy(""), 0));
}

TEST(PackageFiles, ReadThroughTheInstalledReader) {
  PackageMembers()[L"skin/logo.png"] = MakePng();
  PackageMembers()[L"notes.txt"] = "hello";
  const PackageReader previous = SetPackageReader(&ReadFromMemory);

  std::uint32_t size = 99;
  std::uint8_t* bytes = ReadPackageFile(L"notes.txt", &size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), "hello");
  std::free(bytes);

  EXPECT_EQ(ReadPackageFile(L"absent.png", &size), nullptr);
  EXPECT_EQ(size, 0u);

  auto logo = LoadPackageImage(L"skin\\logo.png");  // backslashes name the archive's folders
  EXPECT_EQ(g_lastRequested, L"skin/logo.png");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->GetWidth(), 3u);
  EXPECT_FALSE(LoadPackageImage(L"absent.png"));
  EXPECT_FALSE(LoadPackageImage(L"notes.txt"));

  SetPackageReader(nullptr);
  size = 5;
  EXPECT_EQ(ReadPackageFile(L"notes.txt", &size), nullptr);
  EXPECT_EQ(size, 0u);
  SetPackageReader(previous);
}
