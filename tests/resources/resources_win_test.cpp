// Windows side of the payloads: the embedded resources of this test program (the same three
// brisane.exe carries), the start-up unpacking, and the 7z extraction client with our library.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/archive_client.h"
#include "resources/payloads.h"
#include "resources/resource_p7z.h"
#include "resources/resource_zip.h"
#include "resources/tool_extraction.h"
#include "support/test_paths.h"

namespace {

using brisane::test::BinFolder;
using brisane::test::MakeScratchFolder;
using brisane::test::ReadFileBytes;
using brisane::test::RemoveTree;

std::wstring LibraryPath() {
  return BinFolder() + L"p7zlib.dll";
}
std::wstring TestData(const wchar_t* name) {
  return BinFolder() + L"resources_testdata\\" + name;
}

DWORD Attributes(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str());
}
bool Has(const std::wstring& path, DWORD attribute) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute);
}

// Attaches a copy of a file's bytes to a reader.
void AttachFile(CResourceFile& reader, const std::wstring& path) {
  const std::string bytes = ReadFileBytes(path);
  ASSERT_NE(bytes, "<missing>");
  auto* copy = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  std::memcpy(copy, bytes.data(), bytes.size());
  reader.Attach(copy, static_cast<std::uint32_t>(bytes.size()), false);
}

constexpr std::uint64_t kFixedFileTime = (1715000000ull + 11644473600ull) * 10000000ull;

std::uint64_t ModifiedTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace

TEST(Payloads, EmbeddedResourcesDecipherUnderTheDefaultKeys) {
  CResourceFile library;
  ASSERT_NE(LoadEncryptedResource(library, kArchiveLibraryResource, DefaultPackPassword()), 0);
  EXPECT_EQ(std::memcmp(library.Data(), "MZ", 2), 0);

  CResourceFile package;
  ASSERT_NE(LoadEncryptedResource(package, kToolPackageResource, DefaultPackPassword()), 0);
  EXPECT_EQ(std::memcmp(package.Data(), "7z\xBC\xAF\x27\x1C", 6), 0);

  CResourceZip pictures;
  ASSERT_NE(LoadEncryptedResource(pictures, kImageArchiveResource, DefaultZipPassword()), 0);
  std::uint32_t size = 0;
  std::uint8_t* png = ReadZipResourceFile(pictures, L".PNG", &size);
  ASSERT_NE(png, nullptr);
  ASSERT_GT(size, 8u);
  EXPECT_EQ(std::memcmp(png, "\x89PNG\r\n\x1a\n", 8), 0);
  std::free(png);

  CResourceZip wrongKey;
  EXPECT_EQ(LoadEncryptedResource(wrongKey, kImageArchiveResource, L"not the key"), 0);
  EXPECT_FALSE(wrongKey.IsOpen());
  CResourceFile plain;  // nothing is stored without encipherment
  EXPECT_EQ(LoadEncryptedResource(plain, kToolPackageResource, L""), 0);
}

TEST(Payloads, StartupExtractionUnpacksTheToolsAndRemovesTheLibrary) {
  const std::wstring work = MakeScratchFolder(L"tools");
  HANDLE thread = StartToolExtraction(work, DefaultPackPassword());
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(WaitForToolExtraction(120000));
  ::CloseHandle(thread);
  EXPECT_EQ(ToolExtractionResult(), 1);
  EXPECT_EQ(Attributes(work + L"\\bzx7lib.dll"), INVALID_FILE_ATTRIBUTES);

  const std::wstring tool = work + L"\\argecho.exe";
  ASSERT_NE(Attributes(tool), INVALID_FILE_ATTRIBUTES);
  std::wstring cmd = L"\"" + tool + L"\" --exit 7";
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(
      ::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  ::WaitForSingleObject(pi.hProcess, 30000);
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 7u);

  // A wrong key: the library cannot be deciphered into anything useful, the run fails cleanly.
  const std::wstring other = MakeScratchFolder(L"tools-badkey");
  HANDLE second = StartToolExtraction(other, L"wrong key");
  ASSERT_TRUE(WaitForToolExtraction(120000));
  ::CloseHandle(second);
  EXPECT_EQ(ToolExtractionResult(), 0);
  EXPECT_EQ(Attributes(other + L"\\bzx7lib.dll"), INVALID_FILE_ATTRIBUTES);
  RemoveTree(work);
  RemoveTree(other);
}

TEST(ArchiveClient, ExtractsTreesWrittenBy7zz) {
  for (const wchar_t* archive : {L"tree.7z", L"tree_copy.7z", L"tree_folders.7z"}) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(archive[5]));
    const std::wstring out = MakeScratchFolder(L"tree");
    CResourceP7z package(LibraryPath());
    AttachFile(package, TestData(archive));
    ASSERT_EQ(package.Extract(out), 1) << package.LastError();  // no trailing backslash given
    EXPECT_EQ(package.AttemptsMade(), 1);

    EXPECT_EQ(ReadFileBytes(out + L"\\tools\\readme.txt"), "read me\r\n");
    EXPECT_EQ(ReadFileBytes(out + L"\\tools\\bin\\tool.exe").size(), 300000u);
    EXPECT_EQ(ReadFileBytes(out + L"\\数据\\说明.txt").size(), 5000u);
    EXPECT_EQ(ReadFileBytes(out + L"\\empty.dat"), "");
    EXPECT_TRUE(Has(out + L"\\emptydir", FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(Has(out + L"\\tools\\empty sub", FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(Has(out + L"\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(Has(out + L"\\tools\\readme.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ModifiedTime(out + L"\\tools\\readme.txt"), kFixedFileTime);
    EXPECT_EQ(ModifiedTime(out + L"\\数据\\说明.txt"), kFixedFileTime);

    // Again over the first run's files: the read-only one is replaced too.
    ASSERT_EQ(package.Extract(out + L"\\"), 1) << package.LastError();
    EXPECT_EQ(ReadFileBytes(out + L"\\ro.txt"), "read only");
    EXPECT_TRUE(Has(out + L"\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(Has(out + L"\\tools\\readme.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ModifiedTime(out + L"\\tools\\readme.txt"), kFixedFileTime);
    RemoveTree(out);
  }
  const std::wstring a = MakeScratchFolder(L"tree-a"), b = MakeScratchFolder(L"tree-b"),
                     c = MakeScratchFolder(L"tree-c");
  CResourceP7z deflated(LibraryPath()), copied(LibraryPath()), separate(LibraryPath());
  AttachFile(deflated, TestData(L"tree.7z"));
  AttachFile(copied, TestData(L"tree_copy.7z"));
  AttachFile(separate, TestData(L"tree_folders.7z"));
  ASSERT_EQ(deflated.Extract(a), 1);
  ASSERT_EQ(copied.Extract(b), 1);
  ASSERT_EQ(separate.Extract(c), 1);
  for (const wchar_t* file : {L"\\tools\\bin\\tool.exe", L"\\数据\\说明.txt", L"\\tools\\readme.txt", L"\\ro.txt"}) {
    EXPECT_EQ(ReadFileBytes(a + file), ReadFileBytes(b + file));
    EXPECT_EQ(ReadFileBytes(c + file), ReadFileBytes(b + file));
  }
  RemoveTree(a);
  RemoveTree(b);
  RemoveTree(c);
}

TEST(ArchiveClient, RefusesUnsafeDamagedAndUnsupportedArchives) {
  const std::wstring parent = MakeScratchFolder(L"refuse");
  const std::wstring out = parent + L"\\out";
  ::CreateDirectoryW(out.c_str(), nullptr);
  struct Case {
    const wchar_t* archive;
    int error;
  } cases[] = {
      {L"unsafe.7z", kExtractUnsafePath},
      {L"damaged.7z", kExtractDamagedItem},
      {L"tree_lzma.7z", kExtractFailed},  // not opened: 7-Zip's default coders are not ours
      // Failing late, after a whole file: that file stays, the failing one does not.
      {L"unsafe_late.7z", kExtractUnsafePath},
      {L"damaged_late.7z", kExtractDamagedItem},
  };
  for (const auto& c : cases) {
    CResourceP7z package(LibraryPath());
    AttachFile(package, TestData(c.archive));
    EXPECT_EQ(package.Extract(out), 0);
    EXPECT_EQ(package.LastError(), c.error);
    EXPECT_EQ(package.AttemptsMade(), CResourceP7z::kAttempts);
  }
  EXPECT_EQ(Attributes(parent + L"\\evil.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Attributes(out + L"\\data.bin"), INVALID_FILE_ATTRIBUTES);  // the damaged file is not left
  EXPECT_EQ(ReadFileBytes(out + L"\\AAbig.bin").size(), 10u << 20);     // whole: written before the refusal
  EXPECT_EQ(ReadFileBytes(out + L"\\a.txt"), "good");
  EXPECT_EQ(Attributes(out + L"\\b.bin"), INVALID_FILE_ATTRIBUTES);

  CResourceP7z noLibrary(BinFolder() + L"no_such_library.dll");
  AttachFile(noLibrary, TestData(L"tree.7z"));
  EXPECT_EQ(noLibrary.Extract(out), 0);
  EXPECT_EQ(noLibrary.LastError(), 101);
  CResourceP7z closed(LibraryPath());
  EXPECT_EQ(closed.Extract(out), 0);
  EXPECT_EQ(closed.AttemptsMade(), 0);

  CArchiveClient client;
  wchar_t system[MAX_PATH];
  ::GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(client.LoadArchiveLibrary(std::wstring(system) + L"\\kernel32.dll"), 2);
  client.ReleaseClient();
  EXPECT_EQ(client.LoadArchiveLibrary(LibraryPath()), 0);
  RemoveTree(parent);
}

TEST(ArchiveClient, InFileStreamSeekAndRead) {
  const std::uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  auto* stream = new InFileStream();
  stream->AddRef();
  UINT64 pos = 99;
  EXPECT_EQ(stream->Seek(0, STREAM_SEEK_SET, &pos), E_ABORT);  // no memory attached yet
  stream->SetMemory(bytes, sizeof bytes);
  struct Case {
    INT64 offset;
    UINT32 origin;
    HRESULT hr;
    UINT64 position;
  } cases[] = {
      {0, 2, S_OK, 10},   {-10, 2, S_OK, 0},  {1, 2, E_FAIL, 0},
      {4, 0, S_OK, 4},    {11, 0, E_FAIL, 4}, {6, 1, S_OK, 10},
      {1, 1, E_FAIL, 10}, {0, 3, S_OK, 10},   {0, 4, STG_E_INVALIDFUNCTION, 10},
  };
  for (const auto& c : cases) {
    UINT64 now = 12345;
    EXPECT_EQ(stream->Seek(c.offset, c.origin, &now), c.hr) << c.offset << "," << c.origin;
    stream->Seek(0, STREAM_SEEK_CUR, &now);
    EXPECT_EQ(now, c.position) << c.offset << "," << c.origin;
  }
  stream->Seek(7, STREAM_SEEK_SET, nullptr);
  std::uint8_t out[10] = {};
  UINT32 got = 99;
  EXPECT_EQ(stream->Read(out, 4, &got), E_FAIL);  // only three bytes left: no short read
  EXPECT_EQ(stream->Read(out, 3, &got), S_OK);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(out[0], 7);

  sevenzip::IStreamGetSize* getSize = nullptr;
  ASSERT_EQ(stream->QueryInterface(sevenzip::IID_IStreamGetSize, reinterpret_cast<void**>(&getSize)), S_OK);
  UINT64 size = 0;
  EXPECT_EQ(getSize->GetSize(&size), S_OK);
  EXPECT_EQ(size, 10u);
  getSize->Release();
  void* other = nullptr;
  EXPECT_EQ(stream->QueryInterface(sevenzip::IID_IOutStream, &other), E_NOINTERFACE);
  EXPECT_EQ(stream->Release(), 0u);
}

namespace {

// An archive that answers only GetProperty, with values a test sets.
class FakeArchive : public sevenzip::IInArchive {
 public:
  PROPVARIANT path{}, isDir{}, attrib{}, mtime{};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE Open(sevenzip::IInStream*, const UINT64*, sevenzip::IArchiveOpenCallback*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetNumberOfItems(UINT32* n) override { return *n = 1, S_OK; }
  HRESULT STDMETHODCALLTYPE GetProperty(UINT32, PROPID id, PROPVARIANT* value) override {
    const PROPVARIANT* source = id == sevenzip::kpidPath     ? &path
                                : id == sevenzip::kpidIsDir  ? &isDir
                                : id == sevenzip::kpidAttrib ? &attrib
                                : id == sevenzip::kpidMTime  ? &mtime
                                                             : nullptr;
    PropVariantInit(value);
    if (source) PropVariantCopy(value, source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Extract(const UINT32*, UINT32, INT32, sevenzip::IArchiveExtractCallback*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID, PROPVARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNumberOfProperties(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPropertyInfo(UINT32, BSTR*, PROPID*, VARTYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(UINT32, BSTR*, PROPID*, VARTYPE*) override { return E_NOTIMPL; }
  ULONG refs = 1;
};

HRESULT WriteItem(ArchiveExtractCallBack* callback, const std::string& data, INT32 result = sevenzip::kOpOk) {
  sevenzip::ISequentialOutStream* out = nullptr;
  HRESULT hr = callback->GetStream(0, &out, sevenzip::kExtract);
  if (hr != S_OK) return hr;
  callback->PrepareOperation(sevenzip::kExtract);
  if (out) {
    UINT32 done = 0;
    out->Write(data.data(), static_cast<UINT32>(data.size()), &done);
    out->Release();
  }
  return callback->SetOperationResult(result);
}

}  // namespace

TEST(ArchiveClient, ExtractCallbackItemRules) {
  const std::wstring out = MakeScratchFolder(L"callback");
  FakeArchive archive;
  auto* callback = new ArchiveExtractCallBack();
  callback->AddRef();
  callback->SetArchive(&archive);
  callback->SetOutputDir(out);
  EXPECT_EQ(callback->m_strOutputDir, out + L"\\");
  callback->SetOutputDir(out + L"\\");
  EXPECT_EQ(callback->m_strOutputDir, out + L"\\");

  // No stored path: the item is written as "[Content]".
  EXPECT_EQ(WriteItem(callback, "abc"), S_OK);
  EXPECT_EQ(ReadFileBytes(out + L"\\[Content]"), "abc");

  // An existing read-only file at the item's path is replaced; the item's attributes apply.
  archive.path.vt = VT_BSTR;
  archive.path.bstrVal = ::SysAllocString(L"sub\\deeper\\file.txt");
  archive.attrib.vt = VT_UI4;
  archive.attrib.ulVal = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
  EXPECT_EQ(WriteItem(callback, "first"), S_OK);
  EXPECT_TRUE(Has(out + L"\\sub\\deeper\\file.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(WriteItem(callback, "second"), S_OK);
  EXPECT_EQ(ReadFileBytes(out + L"\\sub\\deeper\\file.txt"), "second");

  // A damaged item is removed and reported.
  ::SysFreeString(archive.path.bstrVal);
  archive.path.bstrVal = ::SysAllocString(L"bad.bin");
  archive.attrib.vt = VT_EMPTY;
  EXPECT_EQ(WriteItem(callback, "garbage", sevenzip::kOpCrcError), S_OK);
  EXPECT_EQ(Attributes(out + L"\\bad.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(callback->m_nError, kExtractDamagedItem);
  callback->m_nError = kExtractNoError;

  // Test mode asks for no stream; unexpected property types fail the item.
  sevenzip::ISequentialOutStream* stream = reinterpret_cast<sevenzip::ISequentialOutStream*>(1);
  EXPECT_EQ(callback->GetStream(0, &stream, sevenzip::kTest), S_OK);
  EXPECT_EQ(stream, nullptr);
  archive.isDir.vt = VT_UI4;
  EXPECT_EQ(callback->GetStream(0, &stream, sevenzip::kExtract), E_FAIL);
  archive.isDir.vt = VT_EMPTY;
  ::SysFreeString(archive.path.bstrVal);
  archive.path.vt = VT_UI4;
  EXPECT_EQ(callback->GetStream(0, &stream, sevenzip::kExtract), E_FAIL);

  // Paths that would leave the output folder are refused before anything is created.
  archive.path.vt = VT_BSTR;
  for (const wchar_t* unsafe : {L"..\\escaped.txt", L"C:\\escaped.txt", L"\\escaped.txt", L"sub\\NUL"}) {
    archive.path.bstrVal = ::SysAllocString(unsafe);
    callback->m_nError = kExtractNoError;
    EXPECT_EQ(callback->GetStream(0, &stream, sevenzip::kExtract), E_ABORT) << unsafe;
    EXPECT_EQ(callback->m_nError, kExtractUnsafePath);
    ::SysFreeString(archive.path.bstrVal);
  }
  archive.path.vt = VT_EMPTY;

  // Without a password the request aborts with code 3.
  BSTR password = nullptr;
  callback->m_nError = kExtractNoError;
  EXPECT_EQ(callback->CryptoGetTextPassword(&password), E_ABORT);
  EXPECT_EQ(callback->m_nError, kExtractNeedsPassword);
  EXPECT_EQ(callback->Release(), 0u);
  EXPECT_EQ(archive.refs, 1u);  // the callback let go of the archive
  RemoveTree(out);
}
