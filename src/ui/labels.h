// Labels, edits, links, radio buttons and group frames with their own colours and fonts.
// Each takes over a standard control (Attach) or creates one (Create).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "framework/handles.h"
#include "framework/window.h"
#include "ui/control_font.h"
#include "ui/tooltip.h"

namespace brisane::ui {

// Font operations shared by the controls: each replaces the previous font.
class FontedControl : public fw::Window {
 public:
  bool SetFont(const LOGFONTW& lf, bool redraw = true);
  bool SetPointFont(int tenthsOfPoint, const std::wstring& face, bool redraw = true);
  bool SetFont(HFONT font, bool redraw = true);
  HFONT Font() const { return m_font.Get(); }

 protected:
  // Creates a control of a standard class with the parent's font; null on failure. The caller
  // takes over the window returned, never the first child with `id` (plain labels share -1).
  HWND CreateControl(const wchar_t* className, HWND parent, UINT id, const std::wstring& text, const RECT& rc,
                     DWORD style, DWORD exStyle = 0);
  virtual void FontChanged(bool redraw);
  void Repaint() const;

  ControlFont m_font;
};

// A solid brush that follows its colour.
class SolidBrush {
 public:
  explicit SolidBrush(COLORREF colour) { Set(colour); }
  void Set(COLORREF colour) {
    m_colour = colour;
    m_brush.Reset(::CreateSolidBrush(colour));
  }
  HBRUSH Get() const { return m_brush.Get(); }
  COLORREF Colour() const { return m_colour; }

 private:
  COLORREF m_colour = 0;
  fw::UniqueBrush m_brush;
};

class CColorText_Static : public FontedControl {
 public:
  CColorText_Static();
  bool Attach(HWND label);
  bool Create(HWND parent, UINT id, const std::wstring& text, const RECT& rc, DWORD style = WS_CHILD | WS_VISIBLE);

  void SetBackgroundColor(COLORREF colour);
  void SetDisabledBackgroundColor(COLORREF colour);
  void SetTextColor(COLORREF colour);
  // Without a background the label is transparent: the parent shows through it.
  void SetHasBackground(bool has);
  bool HasBackground() const { return m_hasBackground; }
  COLORREF TextColor() const { return m_textColour; }

 private:
  bool m_hasBackground = true;
  SolidBrush m_background;
  SolidBrush m_disabledBackground{0xC8C8C8};
  COLORREF m_textColour = 0;
};

class CAdvancedEdit : public FontedControl {
 public:
  static constexpr COLORREF kTransparent = 1;  // as background colour: transparent text background

  CAdvancedEdit();
  bool Attach(HWND edit);
  bool Create(HWND parent, UINT id, const std::wstring& text, const RECT& rc,
              DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_READONLY);

  void SetBrushColor(COLORREF colour);
  void SetTextColor(COLORREF colour);
  void SetBackgroundColor(COLORREF colour);  // kTransparent for none

 private:
  SolidBrush m_brush{0xFFFFFF};
  COLORREF m_textColour = 0x010101;
  COLORREF m_backColour = kTransparent;
};

class CHyperLink : public FontedControl {
 public:
  static constexpr UINT_PTR kHoverTimer = 100;
  // Opens a target in place of the shell (web addresses through OpenWithShell, folders through
  // OpenFolderInFileManager) when set; the tests of the opening path set the shell launcher
  // below them instead.
  using Opener = std::function<int(const std::wstring& target)>;
  static Opener SetOpener(Opener opener);

  CHyperLink();
  bool Attach(HWND label);
  bool Create(HWND parent, UINT id, const std::wstring& text, const RECT& rc, DWORD style = WS_CHILD | WS_VISIBLE);

  // Target, tooltip text, and whether the link text is underlined.
  void SetTarget(const std::wstring& target, const std::wstring& tooltip = {}, bool underline = true);
  // A folder of this machine as the target: a click opens it in the file manager, or says
  // that it cannot (missing, not a local folder).
  void SetFolderTarget(const std::wstring& folder, const std::wstring& tooltip = {});
  const std::wstring& Target() const { return m_target; }
  void SetColours(COLORREF link, COLORREF visited, COLORREF hover);
  void SetBackgroundColor(COLORREF colour);
  // A fixed text colour instead of the link colours (a plain line that can become a link).
  void SetOwnTextColor(COLORREF colour);
  void ClearOwnTextColor();
  bool Visited() const { return m_visited; }
  bool Hovering() const { return m_hover; }
  // Opens the target as a click does; returns the opener's result (> 32: opened, and the link
  // is marked visited).
  int Open();

 private:
  void FontChanged(bool redraw) override;
  COLORREF CurrentTextColor() const;

  std::wstring m_target;
  bool m_folder = false;
  COLORREF m_link = 0xEE0000;
  COLORREF m_visitedColour = 0x8B1A55;
  COLORREF m_hoverColour = 0x0000FF;
  bool m_visited = false;
  bool m_hover = false;
  bool m_underline = true;
  bool m_ownColour = false;
  COLORREF m_ownTextColour = 0;
  SolidBrush m_background{0xFFFFFF};
  ControlFont m_underlineFont;
  Tooltip m_tooltip;
};

class CMyRadioButton : public FontedControl {
 public:
  CMyRadioButton();
  bool Attach(HWND button);
  bool Create(HWND parent, UINT id, const std::wstring& text, const RECT& rc,
              DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON);
  void SetTextColor(COLORREF colour);
  void SetBackgroundColor(COLORREF colour);
  void SetToolTipText(const std::wstring& text);
  // The tip shown over the button while it is disabled (why it cannot be chosen); empty: none.
  void SetDisabledTip(const std::wstring& text);

 private:
  COLORREF m_textColour;
  SolidBrush m_background;
  Tooltip m_tooltip;
  Tooltip m_disabledTip;
};

class CXPGroupBox : public FontedControl {
 public:
  enum Style { kPlainFrame = 0, kWindowFrame = 1 };
  enum Align { kLeft = 0, kCentre = 1, kRight = 2 };

  CXPGroupBox();
  bool Attach(HWND button);
  bool Create(HWND parent, UINT id, const std::wstring& caption, const RECT& rc);

  void SetCaption(const std::wstring& caption);
  void SetStyle(Style style);
  void SetAlignment(Align align);
  void SetColours(COLORREF border, COLORREF captionBack, COLORREF body, COLORREF captionText);

 private:
  void Paint(HDC dc);

  Style m_style = kPlainFrame;
  Align m_align = kLeft;
  COLORREF m_border;
  COLORREF m_captionBack;
  COLORREF m_body;
  COLORREF m_captionText;
};

}  // namespace brisane::ui
