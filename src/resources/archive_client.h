// Client side of the 7z extraction library: the objects the library calls back and the
// driver that loads the library, opens an archive held in memory and extracts every item.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "resources/sevenzip_interfaces.h"

// Reference counting and QueryInterface of the objects the library calls back. The object
// is deleted on its final Release; Answer names the interface pointer each IID reaches.
template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = Answer(iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_nRefs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;
  // The interface pointer for `iid`, or null when the object does not offer it.
  virtual void* Answer(REFIID iid) = 0;

 private:
  ULONG m_nRefs = 0;
};

// The archive as a readable stream over a memory buffer (mode 1); other modes refuse.
class InFileStream : public ComObject<sevenzip::IInStream, sevenzip::IStreamGetSize> {
 public:
  static constexpr int kMemoryMode = 1;
  InFileStream() = default;
  void SetMemory(const std::uint8_t* data, std::uint64_t size);

  HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processedSize) override;
  HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition) override;
  HRESULT STDMETHODCALLTYPE GetSize(UINT64* size) override;

 private:
  ~InFileStream() override;
  void* Answer(REFIID iid) override;
  HANDLE m_hFile = nullptr;
  int m_nMode = 0;
  const std::uint8_t* m_pBuffer = nullptr;
  std::uint64_t m_nPosition = 0;
  std::uint64_t m_nSize = 0;
};

// One output file; the handle is closed on the final release.
class OutFileStream : public ComObject<sevenzip::IOutStream> {
 public:
  explicit OutFileStream(HANDLE file) : m_hFile(file) {}
  HANDLE File() const { return m_hFile; }
  HRESULT CloseFile();  // closes now; S_OK or the error's HRESULT

  HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processedSize) override;
  HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(UINT64 newSize) override;

 private:
  ~OutFileStream() override;
  void* Answer(REFIID iid) override;
  HANDLE m_hFile;
};

class ArchiveOpenCallBack : public ComObject<sevenzip::IArchiveOpenCallback, sevenzip::ICryptoGetTextPassword> {
 public:
  bool m_bPasswordDefined = false;
  std::wstring m_strPassword;

  HRESULT STDMETHODCALLTYPE SetTotal(const UINT64* files, const UINT64* bytes) override;
  HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* files, const UINT64* bytes) override;
  HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;

 private:
  ~ArchiveOpenCallBack() override = default;
  void* Answer(REFIID iid) override;
};

// Error codes of an extraction (ExtractAll's result).
enum ExtractError : int {
  kExtractNoError = 0,
  kExtractCannotDelete = 1,   // an existing file could not be removed
  kExtractCannotCreate = 2,   // a file could not be created
  kExtractNeedsPassword = 3,  // the archive asked for a password and none was given
  kExtractFailed = 4,         // the library failed without a reason of ours
  kExtractUnsafePath = 5,     // an item would land outside the output folder
  kExtractDamagedItem = 6,    // the library reported an item as damaged or unsupported
};

class ArchiveExtractCallBack : public ComObject<sevenzip::IArchiveExtractCallback, sevenzip::ICryptoGetTextPassword> {
 public:
  using TotalHook = void (*)(UINT64 total);
  using CompletedHook = void (*)(const UINT64* completed);
  using ResultHook = void (*)(INT32 result);

  bool m_bPasswordDefined = false;
  std::wstring m_strPassword;
  DWORD m_nAttributes = 0;
  bool m_bAttributesDefined = false;
  bool m_bAttributesAtCreation = false;  // the output file was created with all of them
  bool m_bIsDirectory = false;
  FILETIME m_ftModified = {};
  bool m_bModifiedDefined = false;
  sevenzip::IInArchive* m_pArchive = nullptr;  // referenced
  OutFileStream* m_pOutStream = nullptr;       // referenced
  std::wstring m_strItemPath;
  std::wstring m_strOutputDir;   // ends with a backslash
  std::wstring m_strMadeFolder;  // the last item folder made (all its levels exist)
  std::wstring m_strOutputPath;
  int m_nError = kExtractNoError;
  bool m_bExtractMode = false;
  TotalHook m_pfnTotal = nullptr;
  CompletedHook m_pfnCompleted = nullptr;
  ResultHook m_pfnResult = nullptr;

  bool SetTimeAndAttributes(HANDLE file);
  void SetArchive(sevenzip::IInArchive* archive);
  void SetOutputDir(const std::wstring& folder);

  HRESULT STDMETHODCALLTYPE SetTotal(UINT64 total) override;
  HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* completeValue) override;
  HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, sevenzip::ISequentialOutStream** outStream,
                                      INT32 askExtractMode) override;
  HRESULT STDMETHODCALLTYPE PrepareOperation(INT32 askExtractMode) override;
  HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 opRes) override;
  HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;

 private:
  ~ArchiveExtractCallBack() override;
  void* Answer(REFIID iid) override;
  void DropOutStream();
};

// One extraction attempt: the library, the archive and the callback objects.
class CArchiveClient {
 public:
  CArchiveClient() = default;
  CArchiveClient(const CArchiveClient&) = delete;
  CArchiveClient& operator=(const CArchiveClient&) = delete;
  ~CArchiveClient() { ReleaseClient(); }

  // 0 ready; 1 the library could not be loaded; 2 it lacks the CreateObject export; 3 that failed.
  int LoadArchiveLibrary(const std::wstring& libraryPath);
  // Opens the archive in `data` (held, not copied). S_OK when opened.
  HRESULT OpenMemory(const std::uint8_t* data, std::uint64_t size);
  // 0 on success, else the extract callback's error code, or 4 when it has none.
  int ExtractAll(const std::wstring& outputFolder);
  void ReleaseClient();

 private:
  HMODULE m_hModule = nullptr;
  sevenzip::IInArchive* m_pArchive = nullptr;
  InFileStream* m_pInStream = nullptr;
  ArchiveOpenCallBack* m_pOpenCallback = nullptr;
  ArchiveExtractCallBack* m_pExtractCallback = nullptr;
};

// Creates every folder level of `path` (a trailing backslash is added when missing).
void CreateFolderLevels(std::wstring path);
