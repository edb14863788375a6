// Our 7z extraction library: exports CreateObject, which answers the 7z format's class id
// with an IInArchive over the portable 7z reader (Copy and Deflate coders).
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "resources/sevenzip_archive.h"
#include "resources/sevenzip_interfaces.h"

namespace {

using namespace brisane::sevenzip;

// A numItems equal to this value selects every item and indices is not read.
constexpr UINT32 kAllItems = 0xFFFFFFFF;
constexpr DWORD kUnixExtension = 0x8000;  // writers on Unix keep the file mode in the high half

// The archive stream as random-access bytes (exact reads only).
class StreamSource : public ByteSource {
 public:
  // The stream is held for the source's whole life and released in the destructor.
  StreamSource(sevenzip::IInStream* stream, UINT64 size) : stream_(stream), size_(size) { stream_->AddRef(); }
  ~StreamSource() override { stream_->Release(); }
  std::uint64_t Size() const override { return size_; }
  // The stream has one position: reads from the two decoding threads take turns.
  bool ConcurrentReads() const override { return true; }
  bool ReadAt(std::uint64_t offset, void* dst, std::size_t size) override {
    // Written as size > size_ - offset so that offset + size cannot overflow.
    if (offset > size_ || size > size_ - offset) return false;
    std::lock_guard<std::mutex> hold(lock_);
    // Seeks only when a read does not continue where the last one ended. position_ starts at all
    // ones, so the first read always seeks.
    if (offset != position_) {
      UINT64 now = 0;
      if (stream_->Seek(static_cast<INT64>(offset), STREAM_SEEK_SET, &now) != S_OK || now != offset) return false;
      position_ = offset;
    }
    auto* out = static_cast<std::uint8_t*>(dst);
    while (size > 0) {
      // Read takes a UINT32 count, so at most 1 GiB is asked per call. Short reads loop, and a
      // zero-byte read fails so a truncated stream cannot loop forever.
      const UINT32 piece = static_cast<UINT32>(size < (1u << 30) ? size : (1u << 30));
      UINT32 got = 0;
      if (stream_->Read(out, piece, &got) != S_OK || got == 0) return false;
      out += got, size -= got, position_ += got;
    }
    return true;
  }

 private:
  sevenzip::IInStream* stream_;
  UINT64 size_;
  std::mutex lock_;
  UINT64 position_ = ~UINT64{0};
};

// Hands the reader's items to the client's extract callback.
class CallbackHandler : public ExtractHandler {
 public:
  // The callback is borrowed without AddRef; the handler exists only inside InArchive::Extract's
  // call.
  CallbackHandler(sevenzip::IArchiveExtractCallback* callback, INT32 askMode)
      : callback_(callback), askMode_(askMode) {}
  ~CallbackHandler() override { DropStream(); }

  long StartItem(std::uint32_t index, bool wanted, bool* writeData) override {
    *writeData = false;
    if (!wanted) return 0;
    DropStream();
    HRESULT hr = callback_->GetStream(index, &stream_, askMode_);
    if (hr != S_OK) return hr;
    // In extract mode an item for which the client gave no stream is reported as skipped. Data is
    // requested only when a stream exists, so Write always has stream_.
    const INT32 mode = askMode_ == sevenzip::kExtract && !stream_ ? sevenzip::kSkip : askMode_;
    hr = callback_->PrepareOperation(mode);
    if (hr != S_OK) return hr;
    *writeData = stream_ != nullptr;
    return 0;
  }
  long Write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      UINT32 done = 0;
      // Same 1 GiB cap per call as reads; a zero-byte write is E_FAIL so the loop cannot stall.
      const HRESULT hr = stream_->Write(data, static_cast<UINT32>(size < (1u << 30) ? size : (1u << 30)), &done);
      if (hr != S_OK) return hr;
      if (done == 0) return E_FAIL;
      data += done, size -= done;
    }
    return 0;
  }
  long EndItem(std::uint32_t, bool wanted, ItemResult result) override {
    if (!wanted) return 0;
    // The item's stream is released before its result is reported.
    DropStream();
    return callback_->SetOperationResult(result);
  }
  void Progress(std::uint64_t done) override {
    const UINT64 value = done;
    // SetCompleted takes a pointer, so the count is passed through a local.
    callback_->SetCompleted(&value);
  }

 private:
  void DropStream() {
    if (stream_) stream_->Release();
    stream_ = nullptr;
  }
  sevenzip::IArchiveExtractCallback* callback_;
  INT32 askMode_;
  sevenzip::ISequentialOutStream* stream_ = nullptr;
};

class InArchive final : public sevenzip::IInArchive {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == sevenzip::IID_IInArchive) {
      *out = static_cast<sevenzip::IInArchive*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at zero and CreateObject adds the first reference. The destructor is private,
  // so only the last Release deletes the object.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Open(sevenzip::IInStream* stream, const UINT64*, sevenzip::IArchiveOpenCallback*) override {
    // Any previous archive and source are dropped first, so an object can be opened again.
    Close();
    if (!stream) return E_INVALIDARG;
    UINT64 size = 0;
    // The size comes from seeking to the end, which moves the stream. The new source's unknown
    // position_ makes its first read seek back.
    if (stream->Seek(0, STREAM_SEEK_END, &size) != S_OK) return E_FAIL;
    source_ = std::make_unique<StreamSource>(stream, size);
    // Any result but kOk leaves the object closed. Unsupported archives map to E_NOTIMPL and every
    // other failure maps to S_FALSE.
    switch (archive_.Open(*source_)) {
      case OpenResult::kOk:
        return S_OK;
      case OpenResult::kUnsupported:
        Close();
        return E_NOTIMPL;
      default:
        Close();
        return S_FALSE;
    }
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    archive_.Close();
    source_.reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNumberOfItems(UINT32* numItems) override {
    if (!numItems) return E_POINTER;
    *numItems = static_cast<UINT32>(archive_.Items().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetProperty(UINT32 index, PROPID propID, PROPVARIANT* value) override {
    if (!value) return E_POINTER;
    // Initialized before the index check, so value is VT_EMPTY on every early return and for
    // unknown or absent properties.
    PropVariantInit(value);
    if (index >= archive_.Items().size()) return E_INVALIDARG;
    const Item& item = archive_.Items()[index];
    switch (propID) {
      case sevenzip::kpidPath:
        if (item.hasPath) {
          // The stored separator is turned into the Windows one: "docs/a.txt" is returned as
          // "docs\a.txt".
          std::wstring path = item.path;
          for (auto& ch : path) {
            if (ch == L'/') ch = L'\\';
          }
          value->vt = VT_BSTR;
          value->bstrVal = ::SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
          // vt is reset so the caller never sees a VT_BSTR with a null string.
          if (!value->bstrVal) return value->vt = VT_EMPTY, E_OUTOFMEMORY;
        }
        break;
      case sevenzip::kpidIsDir:
        value->vt = VT_BOOL;
        value->boolVal = item.isDir ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case sevenzip::kpidSize:
        value->vt = VT_UI8;
        value->uhVal.QuadPart = item.size;
        break;
      case sevenzip::kpidAttrib:
        if (item.hasAttributes) {
          value->vt = VT_UI4;
          // With the flag set only the low 15 bits are kept: 0x81A48020 is returned as 0x0020.
          value->ulVal = item.attributes & kUnixExtension ? item.attributes & 0x7FFF : item.attributes;
        }
        break;
      case sevenzip::kpidMTime:
        if (item.hasModificationTime) {
          value->vt = VT_FILETIME;
          value->filetime.dwLowDateTime = static_cast<DWORD>(item.modificationTime);
          value->filetime.dwHighDateTime = static_cast<DWORD>(item.modificationTime >> 32);
        }
        break;
      default:
        break;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Extract(const UINT32* indices, UINT32 numItems, INT32 testMode,
                                    sevenzip::IArchiveExtractCallback* callback) override {
    if (!callback) return E_INVALIDARG;
    if (!source_) return E_FAIL;
    std::vector<bool> wanted;
    const bool all = numItems == kAllItems;
    if (!all) {
      // A null indices array is accepted only with zero items, which extracts nothing.
      if (!indices && numItems) return E_INVALIDARG;
      wanted.assign(archive_.Items().size(), false);
      for (UINT32 i = 0; i < numItems; ++i) {
        // Out-of-range indices fail before any callback. Duplicates set the same flag, so the item
        // is extracted once.
        if (indices[i] >= wanted.size()) return E_INVALIDARG;
        wanted[indices[i]] = true;
      }
    }
    // The total sums the sizes of the chosen items, each counted once through wanted.
    UINT64 total = 0;
    for (std::size_t i = 0; i < archive_.Items().size(); ++i) {
      if (all || wanted[i]) total += archive_.Items()[i].size;
    }
    callback->SetTotal(total);
    CallbackHandler handler(callback, testMode ? sevenzip::kTest : sevenzip::kExtract);
    // Sink codes are the client's HRESULTs passed back unchanged; when all items are chosen, the
    // wanted vector is not used.
    return static_cast<HRESULT>(archive_.Extract(all ? nullptr : &wanted, handler));
  }
  // No archive-level properties exist: every query succeeds with an empty value and a count of
  // zero.
  HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID, PROPVARIANT* value) override {
    if (value) PropVariantInit(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNumberOfProperties(UINT32* numProps) override {
    if (numProps) *numProps = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyInfo(UINT32, BSTR*, PROPID*, VARTYPE*) override { return E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(UINT32* numProps) override {
    if (numProps) *numProps = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(UINT32, BSTR*, PROPID*, VARTYPE*) override { return E_INVALIDARG; }

 private:
  ~InArchive() = default;
  std::atomic<ULONG> refs_{0};
  Archive archive_;
  std::unique_ptr<StreamSource> source_;
};

}  // namespace

// Only the 7z format's class id with IInArchive or IUnknown is served. The object is returned
// holding one reference, so the caller's Release frees it.
extern "C" __declspec(dllexport) HRESULT WINAPI CreateObject(const GUID* clsid, const GUID* iid, void** outObject) {
  if (!clsid || !iid || !outObject) return E_POINTER;
  *outObject = nullptr;
  if (*clsid != sevenzip::CLSID_Format7z) return CLASS_E_CLASSNOTAVAILABLE;
  if (*iid != sevenzip::IID_IInArchive && *iid != IID_IUnknown) return E_NOINTERFACE;
  auto* archive = new (std::nothrow) InArchive();
  if (!archive) return E_OUTOFMEMORY;
  archive->AddRef();
  *outObject = static_cast<sevenzip::IInArchive*>(archive);
  return S_OK;
}
