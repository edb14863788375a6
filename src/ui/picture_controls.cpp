#include "ui/picture_controls.h"

#include <commctrl.h>

#include <cstdlib>

#include "ui/animation_rules.h"
#include "ui/control_font.h"

namespace brisane::ui {
namespace {

constexpr PROPID kFrameDelayTag = 0x5100;  // PropertyTagFrameDelay

// The new label itself: looking it up by id could find another control with the same id
// (-1 is the id of every plain label).
HWND CreateStatic(HWND parent, UINT id, const RECT& rc, DWORD style) {
  return ::CreateWindowExW(0, L"STATIC", L"", style | WS_CHILD | SS_OWNERDRAW, rc.left, rc.top, rc.right - rc.left,
                           rc.bottom - rc.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr,
                           nullptr);
}

void MakeOwnerDrawn(HWND label) {
  const LONG_PTR style = ::GetWindowLongPtrW(label, GWL_STYLE);
  ::SetWindowLongPtrW(label, GWL_STYLE, (style & ~static_cast<LONG_PTR>(SS_TYPEMASK)) | SS_OWNERDRAW);
}

}  // namespace

// ---- CPicStaticCtrl ----

CPicStaticCtrl::CPicStaticCtrl() {
  OnMessage(fw::kReflectBase + WM_DRAWITEM, [this](WPARAM, LPARAM l) {
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(l);
    if (m_loaded && m_picture) m_picture->Draw(item.hDC, item.rcItem);
    return LRESULT{TRUE};
  });
}

bool CPicStaticCtrl::Attach(HWND label) {
  if (!Subclass(label)) return false;
  MakeOwnerDrawn(label);
  return true;
}

bool CPicStaticCtrl::Create(HWND parent, UINT id, const RECT& rc, DWORD style) {
  HWND label = CreateStatic(parent, id, rc, style);
  return label != nullptr && Attach(label);
}

bool CPicStaticCtrl::SetPicture(const void* data, size_t size) {
  m_picture = Picture::FromBytes(data, size);
  m_loaded = m_picture != nullptr;
  if (m_hWnd) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  if (!m_loaded) ::SetLastError(ERROR_INVALID_DATA);
  return m_loaded;
}

bool CPicStaticCtrl::SetPictureByName(const std::wstring& name) {
  PictureBytes bytes;
  if (!LoadPictureBytes(name, bytes)) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return SetPicture(bytes.data(), bytes.size());
}

// ---- CGIFControl ----

CGIFControl::CGIFControl() {
  OnMessage(fw::kReflectBase + WM_DRAWITEM, [this](WPARAM, LPARAM l) {
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(l);
    ::FillRect(
        item.hDC, &item.rcItem,
        reinterpret_cast<HBRUSH>(::SendMessageW(::GetParent(m_hWnd), WM_CTLCOLORSTATIC,
                                                reinterpret_cast<WPARAM>(item.hDC), reinterpret_cast<LPARAM>(m_hWnd))));
    const Picture* shown = m_display == 1   ? m_alternates[0].get()
                           : m_display == 2 ? m_alternates[1].get()
                                            : m_main.get();
    if (shown) shown->Draw(item.hDC, item.rcItem);
    return LRESULT{TRUE};
  });
  OnMessage(WM_TIMER, [this](WPARAM id, LPARAM l) {
    if (id != kFrameTimer) return DefaultProc(WM_TIMER, id, l);
    Tick();
    return LRESULT{0};
  });
}

CGIFControl::~CGIFControl() {
  if (m_hWnd && m_playing) ::KillTimer(m_hWnd, kFrameTimer);
}

bool CGIFControl::Attach(HWND label) {
  if (!Subclass(label)) return false;
  MakeOwnerDrawn(label);
  return true;
}

bool CGIFControl::Create(HWND parent, UINT id, const RECT& rc, DWORD style) {
  HWND label = CreateStatic(parent, id, rc, style);
  return label != nullptr && Attach(label);
}

bool CGIFControl::Load(const std::wstring& main, const std::wstring& firstAlternate,
                       const std::wstring& secondAlternate) {
  m_main = Picture::Load(main);
  m_alternates[0] = firstAlternate.empty() ? nullptr : Picture::Load(firstAlternate);
  m_alternates[1] = secondAlternate.empty() ? nullptr : Picture::Load(secondAlternate);
  ReadFrames();
  return m_main != nullptr;
}

bool CGIFControl::LoadFromBytes(const void* data, size_t size) {
  m_main = Picture::FromBytes(data, size);
  ReadFrames();
  return m_main != nullptr;
}

void CGIFControl::ReadFrames() {
  m_dimensions.clear();
  m_delays.clear();
  m_frameCount = 0;
  m_frame = 0;
  if (!m_main) return;
  Gdiplus::Image* image = m_main->Image();
  const UINT dimensionCount = image->GetFrameDimensionsCount();
  if (dimensionCount > 0) {
    m_dimensions.resize(dimensionCount);
    image->GetFrameDimensionsList(m_dimensions.data(), dimensionCount);
    m_frameCount = image->GetFrameCount(&m_dimensions[0]);
  }
  const UINT size = image->GetPropertyItemSize(kFrameDelayTag);
  if (size > sizeof(Gdiplus::PropertyItem)) {
    std::vector<unsigned char> buffer(size);
    auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
    if (image->GetPropertyItem(kFrameDelayTag, size, item) == Gdiplus::Ok && item->value) {
      const auto* values = static_cast<const std::uint32_t*>(item->value);
      m_delays.assign(values, values + item->length / sizeof(std::uint32_t));
    }
  }
}

void CGIFControl::SelectFrame(unsigned frame) {
  if (!m_main || m_dimensions.empty() || m_frameCount == 0) return;
  m_main->Image()->SelectActiveFrame(&m_dimensions[0], frame);
}

void CGIFControl::Start() {
  if (m_playing || !m_main) return;
  SelectFrame(0);
  m_lastDelayMs = FrameDelayMs(m_delays, 0);
  ::SetTimer(m_hWnd, kFrameTimer, m_lastDelayMs, nullptr);
  m_frame = NextFrame(0, m_frameCount);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  m_playing = true;
}

void CGIFControl::Tick() {
  ::KillTimer(m_hWnd, kFrameTimer);
  if (!m_playing) return;
  SelectFrame(m_frame);
  m_lastDelayMs = FrameDelayMs(m_delays, m_frame);
  ::SetTimer(m_hWnd, kFrameTimer, m_lastDelayMs, nullptr);
  m_frame = NextFrame(m_frame, m_frameCount);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CGIFControl::Stop() {
  if (m_playing) ::KillTimer(m_hWnd, kFrameTimer);
  SelectFrame(0);
  m_frame = 0;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  m_playing = false;
}

void CGIFControl::SetDisplay(int choice) {
  m_display = choice;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// ---- CMyProgressCtrl ----

CMyProgressCtrl::CMyProgressCtrl()
    : m_background(ArgbFromColorRef(::GetSysColor(COLOR_BTNFACE))),
      m_text(ArgbFromColorRef(::GetSysColor(COLOR_BTNTEXT))) {
  OnMessage(WM_PAINT, [this](WPARAM, LPARAM) {
    Paint(fw::PaintDc(m_hWnd).Get());
    return LRESULT{0};
  });
  OnMessage(WM_ERASEBKGND, [](WPARAM, LPARAM) { return LRESULT{TRUE}; });
}

bool CMyProgressCtrl::Attach(HWND progress) {
  return Subclass(progress);
}

bool CMyProgressCtrl::Create(HWND parent, UINT id, const RECT& rc, DWORD style) {
  HWND hwnd = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", style | WS_CHILD, rc.left, rc.top, rc.right - rc.left,
                                rc.bottom - rc.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr,
                                nullptr);
  return hwnd && Attach(hwnd);
}

void CMyProgressCtrl::SetRange(int low, int high) {
  Send(PBM_SETRANGE32, static_cast<WPARAM>(low), high);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMyProgressCtrl::SetPos(int pos) {
  Send(PBM_SETPOS, static_cast<WPARAM>(pos));
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

int CMyProgressCtrl::GetPos() const {
  return static_cast<int>(Send(PBM_GETPOS));
}

void CMyProgressCtrl::SetColours(DWORD fill, DWORD track, DWORD outline, DWORD background, DWORD text) {
  m_fill = fill;
  m_track = track;
  m_outline = outline;
  m_background = background;
  m_text = text;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMyProgressCtrl::SetShowText(bool show) {
  m_showText = show;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMyProgressCtrl::SetDrawBackground(bool draw) {
  m_drawBackground = draw;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CMyProgressCtrl::SetToolTipText(const std::wstring& text) {
  m_tooltip.SetText(m_hWnd, text, Tooltip::Options{400, TTDT_AUTOMATIC, 100});
}

namespace {

// A capsule: half circles `arc` wide at both ends of `r`, joined into one closed path.
void AddCapsule(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& r, bool vertical, float arc) {
  if (!vertical) {
    const float w = r.Width < arc ? arc : r.Width;
    path.AddArc(r.X, r.Y, arc, r.Height, 90.f, 180.f);
    path.AddArc(r.X + w - arc, r.Y, arc, r.Height, 270.f, 180.f);
  } else {
    const float h = r.Height < arc ? arc : r.Height;
    path.AddArc(r.X, r.Y, r.Width, arc, 180.f, 180.f);
    path.AddArc(r.X, r.Y + h - arc, r.Width, arc, 0.f, 180.f);
  }
  path.CloseFigure();
}

}  // namespace

void CMyProgressCtrl::Paint(HDC target) {
  const RECT client = ClientRect();
  const int cx = client.right, cy = client.bottom;
  if (cx <= 0 || cy <= 0) return;
  EnsureGdiplus();
  Gdiplus::Bitmap bitmap(cx, cy, PixelFormat32bppARGB);
  {
    Gdiplus::Graphics g(&bitmap);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    const bool vertical = (::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & PBS_VERTICAL) != 0;
    if (m_drawBackground) g.Clear(Gdiplus::Color(m_background));

    Gdiplus::RectF track(0.f, 0.f, static_cast<float>(cx - 1), static_cast<float>(cy - 1));
    if (vertical) {
      track.Y += 10.f;
      track.Height -= 10.f;
    } else {
      track.Width -= 10.f;
    }
    PBRANGE range{};
    Send(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    const int percent = ProgressPercent(GetPos(), range.iLow, range.iHigh);
    m_lastPercent = percent;
    const float arc = 10.f;

    Gdiplus::GraphicsPath trackPath;
    AddCapsule(trackPath, track, vertical, arc);
    Gdiplus::SolidBrush trackBrush{Gdiplus::Color(m_track)};
    Gdiplus::Pen outline{Gdiplus::Color(m_outline)};
    g.FillPath(&trackBrush, &trackPath);
    g.DrawPath(&outline, &trackPath);
    Gdiplus::GraphicsPath fillPath;  // the filled part (none at 0 %); the text is clipped to it too
    if (percent <= 0) {
      Gdiplus::SolidBrush dark{Gdiplus::Color(DarkerShade(m_track))};
      if (vertical)
        g.FillEllipse(&dark, track.X, track.GetBottom() - arc, track.Width, arc);
      else
        g.FillEllipse(&dark, track.X, track.Y, arc, track.Height);
    } else {
      Gdiplus::RectF filled = track;
      if (vertical) {
        filled.Height = FilledLength(track.Height, percent);
        filled.Y = track.GetBottom() - filled.Height;
      } else {
        filled.Width = FilledLength(track.Width, percent);
      }
      AddCapsule(fillPath, filled, vertical, arc);
      Gdiplus::SolidBrush fillBrush{Gdiplus::Color(m_fill)};
      g.FillPath(&fillBrush, &fillPath);
      g.DrawPath(&outline, &fillPath);
    }

    if (m_showText) {
      HFONT parentFont = reinterpret_cast<HFONT>(::SendMessageW(::GetParent(m_hWnd), WM_GETFONT, 0, 0));
      LOGFONTW lf{};
      float points = 9.f;
      std::wstring face = L"Microsoft YaHei";
      if (parentFont && ::GetObjectW(parentFont, sizeof(lf), &lf)) {
        fw::WindowDc dc(m_hWnd);
        const int dpi = ::GetDeviceCaps(dc.Get(), LOGPIXELSY);
        if (lf.lfHeight != 0 && dpi > 0) points = static_cast<float>(std::abs(lf.lfHeight)) * 72.f / dpi;
        face = lf.lfFaceName;
      }
      Gdiplus::FontFamily family(face.c_str());
      std::unique_ptr<Gdiplus::Font> font;
      if (family.GetLastStatus() == Gdiplus::Ok) {
        font = std::make_unique<Gdiplus::Font>(&family, points, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
      }
      if (!font || font->GetLastStatus() != Gdiplus::Ok) {
        font = std::make_unique<Gdiplus::Font>(Gdiplus::FontFamily::GenericSansSerif(), points,
                                               Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
      }
      Gdiplus::StringFormat format;
      format.SetAlignment(Gdiplus::StringAlignmentCenter);
      format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
      const std::wstring text = ProgressText(percent);
      g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
      // Written twice, each time clipped to one surface in a colour that stands out from it:
      // over the track, and over the fill (black on pure blue cannot be read).
      Gdiplus::Region fillRegion;
      fillRegion.MakeEmpty();
      if (percent > 0) fillRegion.Union(&fillPath);
      for (const bool overFill : {false, true}) {
        g.ResetClip();
        g.SetClip(&fillRegion, overFill ? Gdiplus::CombineModeReplace : Gdiplus::CombineModeExclude);
        Gdiplus::SolidBrush textBrush{Gdiplus::Color(ReadableTextColour(m_text, overFill ? m_fill : m_track))};
        g.DrawString(text.c_str(), static_cast<INT>(text.size()), font.get(), track, &format, &textBrush);
      }
      g.ResetClip();
    }
  }
  Gdiplus::Graphics screen(target);
  screen.DrawImage(&bitmap, 0, 0, cx, cy);
}

// ---- CMyMemDC ----

namespace {
RECT ClipBoxOf(HDC dc) {
  RECT rc{};
  ::GetClipBox(dc, &rc);
  return rc;
}
}  // namespace

CMyMemDC::CMyMemDC(HDC target)
    : m_offscreen(target, ClipBoxOf(target), ::GetDeviceCaps(target, TECHNOLOGY) != DT_RASPRINTER) {
  ::FillRect(Get(), &m_offscreen.Area(), static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
}

}  // namespace brisane::ui
