#include "util/package_images.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "text/stored_text.h"

namespace {

std::atomic<PackageReader> g_reader{nullptr};
std::mutex g_readerLock;  // the archive keeps its search state between calls

void ReplaceAll(std::wstring& text, const wchar_t* from, const wchar_t* to) {
  const std::size_t fromLength = std::wcslen(from);
  const std::size_t toLength = std::wcslen(to);
  if (fromLength == 0) return;
  for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + toLength))
    text.replace(at, fromLength, to);
}

}  // namespace

PackageReader SetPackageReader(PackageReader reader) {
  return g_reader.exchange(reader);
}

std::uint8_t* ReadPackageFile(const wchar_t* name, std::uint32_t* size) {
  if (size) *size = 0;
  const PackageReader reader = g_reader.load();
  if (name == nullptr || size == nullptr || reader == nullptr) return nullptr;
  std::wstring member = name;
  ReplaceAll(member, LW("\\"), LW("/"));
  std::lock_guard<std::mutex> lock(g_readerLock);
  std::uint8_t* bytes = reader(member.c_str(), size);
  if (bytes == nullptr) *size = 0;
  return bytes;
}

std::unique_ptr<Gdiplus::Image> ImageFromBytes(std::uint8_t* buffer, std::uint32_t size) {
  if (buffer == nullptr) return nullptr;
  HGLOBAL memory = size ? ::GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
  if (memory) {
    if (void* target = ::GlobalLock(memory)) {
      std::memcpy(target, buffer, size);
      ::GlobalUnlock(memory);
    } else {
      ::GlobalFree(memory);
      memory = nullptr;
    }
  }
  std::free(buffer);
  if (memory == nullptr) return nullptr;
  // The stream frees the memory when its last reference goes; the image holds one.
  IStream* stream = nullptr;
  if (FAILED(::CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    ::GlobalFree(memory);
    return nullptr;
  }
  std::unique_ptr<Gdiplus::Image> image(new Gdiplus::Image(stream));
  stream->Release();
  if (image->GetLastStatus() != Gdiplus::Ok) return nullptr;
  return image;
}

std::unique_ptr<Gdiplus::Image> LoadPackageImage(const wchar_t* name) {
  std::uint32_t size = 0;
  std::uint8_t* bytes = ReadPackageFile(name, &size);
  return ImageFromBytes(bytes, size);
}
