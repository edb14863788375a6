// A tooltip control for one window, created on first use. The tooltip subclasses the
// window (TTF_SUBCLASS), so the window's mouse messages reach it without relaying.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

namespace brisane::ui {

class Tooltip {
 public:
  struct Options {
    int maxWidth = 200;
    DWORD delayKind = TTDT_AUTOMATIC;
    int delayMs = 100;
  };
  ~Tooltip();
  // Sets (or replaces) the tool text for `owner` and activates the tooltip.
  void SetText(HWND owner, const std::wstring& text, const Options& options);
  // The same for the place of `control` in its parent, watched through the parent: a disabled
  // control gets no mouse messages, its parent does, so this tip shows while `control` is
  // disabled (and an enabled control keeps its own). An empty text turns the tip off.
  void SetTextOverControl(HWND control, const std::wstring& text, const Options& options);
  HWND Hwnd() const { return m_tip; }
  const std::wstring& Text() const { return m_text; }

 private:
  HWND m_tip = nullptr;
  bool m_added = false;
  std::wstring m_text;
};

}  // namespace brisane::ui
