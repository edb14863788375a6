// Reads a captured bitmap into a shots::Picture for the blank-shot check.
#pragma once

#include <windows.h>

#include "shot_check.h"

namespace brisane::shots {

inline Picture ReadPicture(HDC dc, HBITMAP bitmap, int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // If GetDIBits fails, every pixel becomes 0, so the picture is one black colour and the blank
  // check rejects it. 32-bit BI_RGB rows read as 0x00RRGGBB values.
  if (!::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), picture.pixels.data(), &info, DIB_RGB_COLORS))
    picture.pixels.assign(picture.pixels.size(), 0);
  return picture;
}

}  // namespace brisane::shots
