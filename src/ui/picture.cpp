#include "ui/picture.h"

#include <cstdlib>
#include <mutex>

#include "framework/handles.h"
#include "text/stored_text.h"
#include "util/file_helpers.h"
#include "util/package_images.h"

namespace brisane::ui {
namespace {

std::mutex g_sourceLock;
PictureLoader g_loader;
std::wstring g_folder;

bool ReadWholeFile(const std::wstring& path, PictureBytes& out) {
  fw::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > (64 << 20)) return false;
  out.resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  if (!::ReadFile(file.Get(), out.data(), static_cast<DWORD>(out.size()), &got, nullptr) || got != out.size()) {
    out.clear();
    return false;
  }
  return true;
}

// The image archive when the program has opened one, else the picture folder.
bool LoadFromArchive(const std::wstring& name, PictureBytes& out) {
  std::uint32_t size = 0;
  std::uint8_t* data = ReadPackageFile(name.c_str(), &size);
  if (!data) return false;
  out.assign(data, data + size);
  std::free(data);
  return !out.empty();
}

bool LoadFromFolder(const std::wstring& name, PictureBytes& out) {
  if (name.empty() || name.find(L"..") != std::wstring::npos) return false;
  return ReadWholeFile(PictureFolder() + L"\\" + name, out);
}

}  // namespace

PictureLoader SetPictureLoader(PictureLoader loader) {
  std::lock_guard lock(g_sourceLock);
  PictureLoader previous = std::move(g_loader);
  g_loader = std::move(loader);
  return previous;
}

bool LoadPictureBytes(const std::wstring& name, PictureBytes& out) {
  PictureLoader loader;
  {
    std::lock_guard lock(g_sourceLock);
    loader = g_loader;
  }
  out.clear();
  if (loader) return loader(name, out);
  return LoadFromArchive(name, out) || LoadFromFolder(name, out);
}

void SetPictureFolder(const std::wstring& folder) {
  std::lock_guard lock(g_sourceLock);
  g_folder = folder;
}

std::wstring PictureFolder() {
  std::lock_guard lock(g_sourceLock);
  if (g_folder.empty()) g_folder = ParentDirectory(ModulePath()) + LW("\\pictures");
  return g_folder;
}

bool EnsureGdiplus() {
  static const bool started = [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;  // kept for the whole process: GDI+ ends with it
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  return started;
}

Picture::~Picture() {
  m_image.reset();
  if (m_stream) m_stream->Release();
}

std::unique_ptr<Picture> Picture::FromBytes(const void* data, size_t size) {
  if (!data || size == 0 || size > MAXDWORD || !EnsureGdiplus()) return nullptr;
  std::unique_ptr<Picture> picture(new Picture);
  if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, &picture->m_stream))) return nullptr;
  ULONG written = 0;
  if (FAILED(picture->m_stream->Write(data, static_cast<ULONG>(size), &written)) || written != size) return nullptr;
  LARGE_INTEGER zero{};
  picture->m_stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  picture->m_image.reset(Gdiplus::Image::FromStream(picture->m_stream));
  if (!picture->m_image || picture->m_image->GetLastStatus() != Gdiplus::Ok || picture->m_image->GetWidth() == 0)
    return nullptr;
  return picture;
}

std::unique_ptr<Picture> Picture::Load(const std::wstring& name) {
  PictureBytes bytes;
  if (!LoadPictureBytes(name, bytes)) return nullptr;
  return FromBytes(bytes.data(), bytes.size());
}

void Picture::Draw(HDC dc, const RECT& rc) const {
  Gdiplus::Graphics g(dc);
  Draw(g, rc);
}

void Picture::Draw(Gdiplus::Graphics& g, const RECT& rc) const {
  g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  g.DrawImage(m_image.get(), Gdiplus::Rect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top));
}

}  // namespace brisane::ui
