// Painting helpers: the paint DC of WM_PAINT for a scope, and double-buffered drawing.
#pragma once

#include <windows.h>

#include "framework/handles.h"

namespace brisane::fw {

// BeginPaint at construction, EndPaint at scope end.
class PaintDc {
 public:
  explicit PaintDc(HWND hwnd) : m_hwnd(hwnd), m_dc(::BeginPaint(hwnd, &m_ps)) {}
  ~PaintDc() { ::EndPaint(m_hwnd, &m_ps); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  HDC Get() const { return m_dc; }

 private:
  HWND m_hwnd;
  PAINTSTRUCT m_ps{};
  HDC m_dc;
};

// Drawing for `area` of `target` goes to an off-screen bitmap (in the target's coordinates)
// and reaches the target in one copy at scope end, so the screen never shows half a
// picture. Without `buffer`, or when no bitmap can be made, drawing goes to the target.
class OffscreenDc {
 public:
  OffscreenDc(HDC target, const RECT& area, bool buffer = true);
  ~OffscreenDc();
  OffscreenDc(const OffscreenDc&) = delete;
  OffscreenDc& operator=(const OffscreenDc&) = delete;

  HDC Get() const { return m_old ? m_dc.Get() : m_target; }
  bool Buffered() const { return m_old != nullptr; }
  const RECT& Area() const { return m_area; }

 private:
  HDC m_target;
  RECT m_area;
  UniqueMemoryDc m_dc;
  UniqueBitmap m_bitmap;
  HGDIOBJ m_old = nullptr;
};

}  // namespace brisane::fw
