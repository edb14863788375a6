// Flat push buttons filled with GDI+ brushes, with a face and a text colour for the normal,
// hover and pressed states. CColorButton serves the message box, CMyButtonEx the OS list.
#pragma once

#include <windows.h>

#include <string>

#include "framework/hover_tracker.h"
#include "framework/window.h"
#include "ui/control_font.h"

namespace brisane::ui {

struct ButtonColours {  // ARGB
  DWORD face[3];        // normal, hover, pressed
  DWORD text[3];
};

class CColorButton : public fw::Window {
 public:
  CColorButton();
  // Takes over a button; its style becomes owner-drawn.
  bool Attach(HWND button);
  // Creates the button as a child of `parent` and takes it over.
  bool Create(HWND parent, UINT id, const std::wstring& caption, const RECT& rc, DWORD style = WS_CHILD | WS_VISIBLE);

  // The four colours of the message box: normal text, normal face, hover text, hover face
  // (COLORREF values); pressed uses the hover colours.
  void SetColours(COLORREF normalText, COLORREF normalFace, COLORREF hoverText, COLORREF hoverFace);
  void SetColours(const ButtonColours& colours);
  const ButtonColours& Colours() const { return m_colours; }

  bool SetFont(const LOGFONTW& lf, bool redraw = true);
  bool SetPointFont(int tenthsOfPoint, const std::wstring& face, bool redraw = true);
  bool SetFont(HFONT font, bool redraw = true);

  bool Hovering() const { return m_hoverTracker.Hovering(); }

 protected:
  explicit CColorButton(const ButtonColours& defaults);
  void Repaint() const;
  void Draw(const DRAWITEMSTRUCT& item);

  ButtonColours m_colours;
  ControlFont m_font;
  fw::HoverTracker m_hoverTracker;
};

class CMyButtonEx : public CColorButton {
 public:
  CMyButtonEx();
  using CColorButton::SetColours;
  // The OS list's three colours: face, text and the hover (and pressed) face.
  void SetColours(COLORREF face, COLORREF text, COLORREF hoverFace);
};

}  // namespace brisane::ui
