// Picture, animation and progress controls, and the off-screen DC of the owner-drawn lists.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/handles.h"
#include "framework/paint.h"
#include "framework/window.h"
#include "ui/picture.h"
#include "ui/tooltip.h"

namespace brisane::ui {

// One picture stretched over the control.
class CPicStaticCtrl : public fw::Window {
 public:
  CPicStaticCtrl();
  bool Attach(HWND label);  // the label becomes owner-drawn
  bool Create(HWND parent, UINT id, const RECT& rc, DWORD style = WS_CHILD | WS_VISIBLE);
  // Keeps the picture's file bytes and repaints at once. Bytes GDI+ cannot decode draw
  // nothing (the result is then false, with ERROR_INVALID_DATA as last error).
  bool SetPicture(const void* data, size_t size);
  bool SetPictureByName(const std::wstring& name);
  bool Loaded() const { return m_loaded; }

 private:
  std::unique_ptr<Picture> m_picture;
  bool m_loaded = false;
};

// An animated picture (GIF) with two optional alternate pictures.
class CGIFControl : public fw::Window {
 public:
  static constexpr UINT_PTR kFrameTimer = 1;

  CGIFControl();
  ~CGIFControl() override;
  bool Attach(HWND label);
  bool Create(HWND parent, UINT id, const RECT& rc, DWORD style = WS_CHILD | WS_VISIBLE);
  // The main picture by name and the alternates when their names are not empty.
  bool Load(const std::wstring& main, const std::wstring& firstAlternate = {},
            const std::wstring& secondAlternate = {});
  bool LoadFromBytes(const void* data, size_t size);  // the main picture only
  void Start();
  void Stop();
  // 0 the main picture, 1 the first alternate, 2 the second.
  void SetDisplay(int choice);

  bool Playing() const { return m_playing; }
  unsigned FrameCount() const { return m_frameCount; }
  unsigned CurrentFrame() const { return m_frame; }
  unsigned LastDelayMs() const { return m_lastDelayMs; }
  const std::vector<std::uint32_t>& Delays() const { return m_delays; }

 private:
  void ReadFrames();
  void SelectFrame(unsigned frame);
  void Tick();

  std::unique_ptr<Picture> m_main;
  std::unique_ptr<Picture> m_alternates[2];
  std::vector<GUID> m_dimensions;
  unsigned m_frameCount = 0;
  std::vector<std::uint32_t> m_delays;  // hundredths of a second
  unsigned m_frame = 0;
  unsigned m_lastDelayMs = 0;
  bool m_playing = false;
  int m_display = 0;
};

// A rounded, anti-aliased progress bar with its percentage written over it.
class CMyProgressCtrl : public fw::Window {
 public:
  CMyProgressCtrl();
  bool Attach(HWND progress);
  bool Create(HWND parent, UINT id, const RECT& rc, DWORD style = WS_CHILD | WS_VISIBLE);

  void SetRange(int low, int high);
  void SetPos(int pos);
  int GetPos() const;
  // ARGB colours.
  void SetColours(DWORD fill, DWORD track, DWORD outline, DWORD background, DWORD text);
  void SetShowText(bool show);
  void SetDrawBackground(bool draw);
  void SetToolTipText(const std::wstring& text);
  // The percentage the last painting showed (for tests).
  int LastPercent() const { return m_lastPercent; }

 private:
  void Paint(HDC dc);

  DWORD m_fill = 0xFF0000FF;
  DWORD m_track = 0xFFADD8E6;
  DWORD m_outline = 0xFF808080;
  DWORD m_background;
  DWORD m_text;
  bool m_drawBackground = true;
  bool m_showText = true;
  bool m_rounded = true;
  int m_lastPercent = -1;
  Tooltip m_tooltip;
};

// Off-screen DC over the target's clip box, white at first; the picture reaches the target
// when it ends (printers are drawn on directly).
class CMyMemDC {
 public:
  explicit CMyMemDC(HDC target);

  HDC Get() const { return m_offscreen.Get(); }
  operator HDC() const { return Get(); }
  const RECT& ClipRect() const { return m_offscreen.Area(); }

 private:
  fw::OffscreenDc m_offscreen;
};

}  // namespace brisane::ui
