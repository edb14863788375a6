#include <windows.h>

#include <cstring>

#include "resources/archive_client.h"
#include "resources/sevenzip_paths.h"
#include "text/stored_text.h"

namespace {

constexpr UINT32 kAllItems = 0xFFFFFFFF;
constexpr DWORD kMaxWritePerCall = 0x2000000;  // 32 MiB
// Attributes a new file takes from CreateFileW itself: changing them on the open file
// afterwards costs each file a change of its mode (about a tenth of the writing under Wine).
constexpr DWORD kCreationAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

HRESULT LastErrorResult() {
  const DWORD error = ::GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

void CreateFolderLevels(std::wstring path) {
  if (path.empty()) return;
  if (path.back() != L'\\') path.push_back(L'\\');
  for (std::size_t at = path.find(L'\\'); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
    // An existing level (ERROR_ALREADY_EXISTS) is what we want; other failures show later.
    ::CreateDirectoryW(path.substr(0, at + 1).c_str(), nullptr);
  }
}

// ---- InFileStream ----

InFileStream::~InFileStream() {
  if (m_hFile) ::CloseHandle(m_hFile);
}

void InFileStream::SetMemory(const std::uint8_t* data, std::uint64_t size) {
  m_nMode = kMemoryMode;
  m_pBuffer = data;
  m_nPosition = 0;
  m_nSize = size;
}

void* InFileStream::Answer(REFIID iid) {
  if (iid == IID_IUnknown || iid == sevenzip::IID_IInStream) return static_cast<sevenzip::IInStream*>(this);
  if (iid == sevenzip::IID_IStreamGetSize) return static_cast<sevenzip::IStreamGetSize*>(this);
  return nullptr;
}

HRESULT InFileStream::Read(void* data, UINT32 size, UINT32* processedSize) {
  if (processedSize) *processedSize = 0;
  if (m_nMode != kMemoryMode) return E_ABORT;
  if (m_nPosition > m_nSize || size > m_nSize - m_nPosition) return E_FAIL;
  if (size) std::memcpy(data, m_pBuffer + m_nPosition, size);
  m_nPosition += size;
  if (processedSize) *processedSize = size;
  return S_OK;
}

HRESULT InFileStream::Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition) {
  if (m_nMode != kMemoryMode) return E_ABORT;
  if (seekOrigin > 3) return STG_E_INVALIDFUNCTION;
  const auto size = static_cast<INT64>(m_nSize);
  const auto position = static_cast<INT64>(m_nPosition);
  INT64 target = position;
  switch (seekOrigin) {
    case STREAM_SEEK_SET:
      if (offset < 0 || offset > size) return E_FAIL;
      target = offset;
      break;
    case STREAM_SEEK_CUR:
      if (offset > size - position || offset < -position) return E_FAIL;
      target = position + offset;
      break;
    case STREAM_SEEK_END:
      if (offset > 0 || offset < -size) return E_FAIL;
      target = size + offset;
      break;
    default:
      break;  // 3: stays
  }
  m_nPosition = static_cast<std::uint64_t>(target);
  if (newPosition) *newPosition = m_nPosition;
  return S_OK;
}

HRESULT InFileStream::GetSize(UINT64* size) {
  if (m_nMode != kMemoryMode) return E_ABORT;
  if (size) *size = m_nSize;
  return S_OK;
}

// ---- OutFileStream ----

OutFileStream::~OutFileStream() {
  CloseFile();
}

HRESULT OutFileStream::CloseFile() {
  if (!m_hFile || m_hFile == INVALID_HANDLE_VALUE) return S_OK;
  const BOOL closed = ::CloseHandle(m_hFile);
  m_hFile = nullptr;
  return closed ? S_OK : LastErrorResult();
}

void* OutFileStream::Answer(REFIID iid) {
  if (iid == IID_IUnknown || iid == sevenzip::IID_IOutStream) return static_cast<sevenzip::IOutStream*>(this);
  return nullptr;
}

HRESULT OutFileStream::Write(const void* data, UINT32 size, UINT32* processedSize) {
  DWORD written = 0;
  const BOOL ok = ::WriteFile(m_hFile, data, size < kMaxWritePerCall ? size : kMaxWritePerCall, &written, nullptr);
  if (processedSize) *processedSize = written;
  return ok ? S_OK : LastErrorResult();
}

HRESULT OutFileStream::Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition) {
  if (seekOrigin > 3) return STG_E_INVALIDFUNCTION;
  LARGE_INTEGER move, now;
  move.QuadPart = offset;
  if (!::SetFilePointerEx(m_hFile, move, &now, seekOrigin)) return LastErrorResult();
  if (newPosition) *newPosition = static_cast<UINT64>(now.QuadPart);
  return S_OK;
}

HRESULT OutFileStream::SetSize(UINT64 newSize) {
  LARGE_INTEGER zero{}, current, target;
  target.QuadPart = static_cast<LONGLONG>(newSize);
  if (!::SetFilePointerEx(m_hFile, zero, &current, FILE_CURRENT)) return E_FAIL;
  if (!::SetFilePointerEx(m_hFile, target, nullptr, FILE_BEGIN)) return E_FAIL;
  if (!::SetEndOfFile(m_hFile)) return E_FAIL;
  if (!::SetFilePointerEx(m_hFile, current, nullptr, FILE_BEGIN)) return E_FAIL;
  return S_OK;
}

// ---- ArchiveOpenCallBack ----

void* ArchiveOpenCallBack::Answer(REFIID iid) {
  if (iid == IID_IUnknown || iid == sevenzip::IID_ICryptoGetTextPassword) {
    return static_cast<sevenzip::ICryptoGetTextPassword*>(this);
  }
  return nullptr;
}
HRESULT ArchiveOpenCallBack::SetTotal(const UINT64*, const UINT64*) {
  return S_OK;
}
HRESULT ArchiveOpenCallBack::SetCompleted(const UINT64*, const UINT64*) {
  return S_OK;
}
HRESULT ArchiveOpenCallBack::CryptoGetTextPassword(BSTR* password) {
  if (!m_bPasswordDefined) return E_ABORT;
  *password = ::SysAllocString(m_strPassword.c_str());
  return *password ? S_OK : E_OUTOFMEMORY;
}

// ---- ArchiveExtractCallBack ----

ArchiveExtractCallBack::~ArchiveExtractCallBack() {
  DropOutStream();
  SetArchive(nullptr);
}

void ArchiveExtractCallBack::DropOutStream() {
  if (m_pOutStream) m_pOutStream->Release();
  m_pOutStream = nullptr;
}

void ArchiveExtractCallBack::SetArchive(sevenzip::IInArchive* archive) {
  if (archive) archive->AddRef();
  if (m_pArchive) m_pArchive->Release();
  m_pArchive = archive;
}

void ArchiveExtractCallBack::SetOutputDir(const std::wstring& folder) {
  m_strOutputDir = folder;
  if (m_strOutputDir.empty() || m_strOutputDir.back() != L'\\') m_strOutputDir.push_back(L'\\');
  m_strMadeFolder.clear();  // a new run makes its folders anew
}

void* ArchiveExtractCallBack::Answer(REFIID iid) {
  if (iid == IID_IUnknown || iid == sevenzip::IID_IArchiveExtractCallback || iid == sevenzip::IID_IProgress) {
    return static_cast<sevenzip::IArchiveExtractCallback*>(this);
  }
  if (iid == sevenzip::IID_ICryptoGetTextPassword) return static_cast<sevenzip::ICryptoGetTextPassword*>(this);
  return nullptr;
}

HRESULT ArchiveExtractCallBack::SetTotal(UINT64 total) {
  if (m_pfnTotal) m_pfnTotal(total);
  return S_OK;
}
HRESULT ArchiveExtractCallBack::SetCompleted(const UINT64* completeValue) {
  if (m_pfnCompleted) m_pfnCompleted(completeValue);
  return S_OK;
}

HRESULT ArchiveExtractCallBack::GetStream(UINT32 index, sevenzip::ISequentialOutStream** outStream,
                                          INT32 askExtractMode) {
  if (!outStream) return E_POINTER;
  *outStream = nullptr;
  DropOutStream();
  if (!m_pArchive) return E_FAIL;

  PROPVARIANT prop;
  PropVariantInit(&prop);
  m_pArchive->GetProperty(index, sevenzip::kpidPath, &prop);
  if (prop.vt == VT_EMPTY) {
    m_strItemPath = LW("[Content]");
  } else if (prop.vt == VT_BSTR) {
    m_strItemPath.assign(prop.bstrVal ? prop.bstrVal : L"");
  } else {
    PropVariantClear(&prop);
    return E_FAIL;
  }
  PropVariantClear(&prop);
  if (askExtractMode != sevenzip::kExtract) return S_OK;

  m_pArchive->GetProperty(index, sevenzip::kpidAttrib, &prop);
  if (prop.vt == VT_EMPTY) {
    m_bAttributesDefined = false;
  } else if (prop.vt == VT_UI4) {
    m_bAttributesDefined = true;
    m_nAttributes = prop.ulVal;
  } else {
    PropVariantClear(&prop);
    return E_FAIL;
  }
  PropVariantClear(&prop);

  m_pArchive->GetProperty(index, sevenzip::kpidIsDir, &prop);
  if (prop.vt == VT_EMPTY) {
    m_bIsDirectory = false;
  } else if (prop.vt == VT_BOOL) {
    m_bIsDirectory = prop.boolVal != VARIANT_FALSE;
  } else {
    PropVariantClear(&prop);
    return E_FAIL;
  }
  PropVariantClear(&prop);

  m_pArchive->GetProperty(index, sevenzip::kpidMTime, &prop);
  if (prop.vt == VT_EMPTY) {
    m_bModifiedDefined = false;
  } else if (prop.vt == VT_FILETIME) {
    m_bModifiedDefined = true;
    m_ftModified = prop.filetime;
  } else {
    PropVariantClear(&prop);
    return E_FAIL;
  }
  PropVariantClear(&prop);

  // Nothing may be written outside the output folder, whatever the archive says.
  if (!brisane::sevenzip::IsSafeItemPath(m_strItemPath)) {
    m_nError = kExtractUnsafePath;
    return E_ABORT;
  }
  const std::size_t lastSlash = m_strItemPath.rfind(L'\\');
  if (lastSlash != std::wstring::npos) {
    // Items come folder by folder: each folder's levels are made once, not once per file.
    std::wstring folder = m_strOutputDir + m_strItemPath.substr(0, lastSlash);
    if (folder != m_strMadeFolder) {
      CreateFolderLevels(folder);
      m_strMadeFolder = std::move(folder);
    }
  }
  m_strOutputPath = m_strOutputDir + m_strItemPath;
  if (m_bIsDirectory) {
    CreateFolderLevels(m_strOutputPath);
    return S_OK;
  }
  const DWORD creationAttributes = m_bAttributesDefined ? m_nAttributes & kCreationAttributes : 0;
  const bool allAtCreation =
      m_bAttributesDefined && (m_nAttributes & ~(kCreationAttributes | FILE_ATTRIBUTE_NORMAL)) == 0;
  auto create = [&] {
    HANDLE created =
        ::CreateFileW(m_strOutputPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                      creationAttributes ? creationAttributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file written over keeps attributes of its own: those are then set on the open file.
    m_bAttributesAtCreation = allAtCreation && ::GetLastError() != ERROR_ALREADY_EXISTS;
    return created;
  };
  HANDLE file = create();
  // An old file in the way (read-only, hidden, ...) is removed and the creation tried again;
  // checking first would cost every file a call.
  if (file == INVALID_HANDLE_VALUE && ::GetFileAttributesW(m_strOutputPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
    ::SetFileAttributesW(m_strOutputPath.c_str(), 0);
    if (!::DeleteFileW(m_strOutputPath.c_str())) {
      m_nError = kExtractCannotDelete;
      return E_ABORT;
    }
    file = create();
  }
  if (file == INVALID_HANDLE_VALUE) {
    m_nError = kExtractCannotCreate;
    return E_ABORT;
  }
  m_pOutStream = new OutFileStream(file);
  m_pOutStream->AddRef();
  m_pOutStream->AddRef();
  *outStream = m_pOutStream;
  return S_OK;
}

HRESULT ArchiveExtractCallBack::PrepareOperation(INT32 askExtractMode) {
  m_bExtractMode = askExtractMode == sevenzip::kExtract;
  return S_OK;
}

HRESULT ArchiveExtractCallBack::SetOperationResult(INT32 opRes) {
  if (m_pfnResult) m_pfnResult(opRes);
  const bool damaged = opRes != sevenzip::kOpOk;
  bool attributesSet = false;
  if (m_pOutStream) {
    if (!damaged) attributesSet = SetTimeAndAttributes(m_pOutStream->File());
    const HRESULT closed = m_pOutStream->CloseFile();
    DropOutStream();
    if (closed != S_OK) return closed;
    if (damaged) {
      // A file whose data did not check out is not left behind as if it were good (nor kept
      // by the read-only attribute it was created with).
      ::SetFileAttributesW(m_strOutputPath.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(m_strOutputPath.c_str());
      if (m_nError == kExtractNoError) m_nError = kExtractDamagedItem;
      return S_OK;
    }
  } else if (damaged && m_bExtractMode && m_nError == kExtractNoError) {
    m_nError = kExtractDamagedItem;
  }
  if (m_bExtractMode && m_bAttributesDefined && !attributesSet)
    ::SetFileAttributesW(m_strOutputPath.c_str(), m_nAttributes);
  return S_OK;
}

// The time and the attributes in one call on the open file: setting the attributes by name
// afterwards costs an open and a close per file. False when the attributes are still to set.
bool ArchiveExtractCallBack::SetTimeAndAttributes(HANDLE file) {
  if (m_bAttributesAtCreation && !m_bModifiedDefined) return true;
  const bool attributes = m_bExtractMode && m_bAttributesDefined && !m_bAttributesAtCreation;
  FILE_BASIC_INFO info{};
  if (m_bModifiedDefined) {
    info.LastWriteTime.LowPart = m_ftModified.dwLowDateTime;
    info.LastWriteTime.HighPart = static_cast<LONG>(m_ftModified.dwHighDateTime);
  }
  // Zero leaves the attributes as they are; plain files then want FILE_ATTRIBUTE_NORMAL.
  if (attributes) info.FileAttributes = m_nAttributes ? m_nAttributes : FILE_ATTRIBUTE_NORMAL;
  if (::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info)) return true;
  if (m_bModifiedDefined) ::SetFileTime(file, nullptr, nullptr, &m_ftModified);
  return !attributes;
}

HRESULT ArchiveExtractCallBack::CryptoGetTextPassword(BSTR* password) {
  if (!m_bPasswordDefined) {
    m_nError = kExtractNeedsPassword;
    return E_ABORT;
  }
  *password = ::SysAllocString(m_strPassword.c_str());
  return *password ? S_OK : E_OUTOFMEMORY;
}

// ---- CArchiveClient ----

int CArchiveClient::LoadArchiveLibrary(const std::wstring& libraryPath) {
  HMODULE module = ::LoadLibraryW(libraryPath.c_str());
  if (module) {
    if (m_hModule) ::FreeLibrary(m_hModule);
    m_hModule = module;
  }
  if (!m_hModule) return 1;
  auto create = reinterpret_cast<sevenzip::CreateObjectFunc>(
      reinterpret_cast<void*>(::GetProcAddress(m_hModule, LA("CreateObject"))));
  if (!create) return 2;
  void* object = nullptr;
  if (FAILED(create(&sevenzip::CLSID_Format7z, &sevenzip::IID_IInArchive, &object)) || !object) return 3;
  m_pArchive = static_cast<sevenzip::IInArchive*>(object);
  m_pInStream = new InFileStream();
  m_pInStream->AddRef();
  m_pOpenCallback = new ArchiveOpenCallBack();
  m_pOpenCallback->AddRef();
  m_pOpenCallback->m_bPasswordDefined = false;
  m_pExtractCallback = new ArchiveExtractCallBack();
  m_pExtractCallback->AddRef();
  return 0;
}

HRESULT CArchiveClient::OpenMemory(const std::uint8_t* data, std::uint64_t size) {
  if (!m_pArchive || !m_pInStream || !data || size == 0) return E_FAIL;
  m_pInStream->SetMemory(data, size);
  return m_pArchive->Open(m_pInStream, nullptr, m_pOpenCallback);
}

int CArchiveClient::ExtractAll(const std::wstring& outputFolder) {
  if (!m_pArchive || !m_pExtractCallback) return kExtractFailed;
  m_pExtractCallback->SetArchive(m_pArchive);
  m_pExtractCallback->SetOutputDir(outputFolder);
  m_pExtractCallback->m_pfnTotal = nullptr;
  m_pExtractCallback->m_pfnCompleted = nullptr;
  m_pExtractCallback->m_pfnResult = nullptr;
  const HRESULT hr = m_pArchive->Extract(nullptr, kAllItems, 0, m_pExtractCallback);
  const int error = m_pExtractCallback->m_nError;
  if (hr == S_OK) return error;  // damaged items are reported even when the library went on
  return error ? error : kExtractFailed;
}

void CArchiveClient::ReleaseClient() {
  if (m_pExtractCallback) m_pExtractCallback->Release();
  if (m_pOpenCallback) m_pOpenCallback->Release();
  if (m_pInStream) m_pInStream->Release();
  if (m_pArchive) m_pArchive->Release();
  m_pExtractCallback = nullptr;
  m_pOpenCallback = nullptr;
  m_pInStream = nullptr;
  m_pArchive = nullptr;
  if (m_hModule) ::FreeLibrary(m_hModule);
  m_hModule = nullptr;
}
