// Pictures for the controls: bytes by name from the picture source, decoded with GDI+.
//
// The picture source is a seam: by default a picture is the member `name` of the image
// archive the program has opened (ReadPackageFile), else the file `name` in the picture
// folder (`pictures` beside the executable); SetPictureLoader replaces both (tests).
#pragma once

#include <windows.h>

#include <objidl.h>
#include <wtypes.h>

#include <gdiplus.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brisane::ui {

using PictureBytes = std::vector<unsigned char>;
// Fills `out` with the file bytes of the picture `name`; false when there is none.
using PictureLoader = std::function<bool(const std::wstring& name, PictureBytes& out)>;

// Replaces the picture source; returns the previous one. An empty loader restores the folder.
PictureLoader SetPictureLoader(PictureLoader loader);
bool LoadPictureBytes(const std::wstring& name, PictureBytes& out);

// Folder of the default source (set before the first picture is loaded).
void SetPictureFolder(const std::wstring& folder);
std::wstring PictureFolder();

// Starts GDI+ once for the process (safe when the application has started it already).
bool EnsureGdiplus();

// A decoded picture that keeps the stream GDI+ reads it from.
class Picture {
 public:
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Null when the bytes are empty or GDI+ cannot decode them.
  static std::unique_ptr<Picture> FromBytes(const void* data, size_t size);
  static std::unique_ptr<Picture> Load(const std::wstring& name);

  Gdiplus::Image* Image() const { return m_image.get(); }
  UINT Width() const { return m_image->GetWidth(); }
  UINT Height() const { return m_image->GetHeight(); }
  // Draws the picture stretched over `rc`.
  void Draw(HDC dc, const RECT& rc) const;
  void Draw(Gdiplus::Graphics& g, const RECT& rc) const;

 private:
  Picture() = default;
  IStream* m_stream = nullptr;
  std::unique_ptr<Gdiplus::Image> m_image;
};

}  // namespace brisane::ui
