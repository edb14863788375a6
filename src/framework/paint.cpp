#include "framework/paint.h"

namespace brisane::fw {

OffscreenDc::OffscreenDc(HDC target, const RECT& area, bool buffer) : m_target(target), m_area(area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (!buffer || width <= 0 || height <= 0) return;
  m_dc.Reset(::CreateCompatibleDC(target));
  m_bitmap.Reset(::CreateCompatibleBitmap(target, width, height));
  if (!m_dc || !m_bitmap) return;
  m_old = ::SelectObject(m_dc.Get(), m_bitmap.Get());
  ::SetMapMode(m_dc.Get(), ::GetMapMode(target));
  ::SetWindowOrgEx(m_dc.Get(), area.left, area.top, nullptr);
}

OffscreenDc::~OffscreenDc() {
  if (!m_old) return;
  ::BitBlt(m_target, m_area.left, m_area.top, m_area.right - m_area.left, m_area.bottom - m_area.top, m_dc.Get(),
           m_area.left, m_area.top, SRCCOPY);
  ::SelectObject(m_dc.Get(), m_old);
}

}  // namespace brisane::fw
