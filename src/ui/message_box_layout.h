// Size and placement of the message box, computed from the measured lines of its text,
// and the countdown of a self-closing box. Portable: the box measures, this decides.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brisane::ui {

struct BoxSize {
  int cx = 0;
  int cy = 0;
};

struct BoxRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const BoxRect&) const = default;
};

struct MessageBoxMetrics {
  int minWidth = 350;
  int titleBand = 40;
  int sideMargin = 20;
  int topMargin = 20;
  int iconWidth = 46;
  int iconHeight = 45;
  int gapAboveButtons = 25;
  int bottomMargin = 20;
  int buttonWidth = 100;
  int buttonHeight = 35;
};

struct MessageBoxLayout {
  int width = 350;
  int height = 200;
  int textWidth = 200;
  int textHeight = 100;
  BoxRect textRect;  // where the message is drawn
  BoxRect iconRect;  // where the icon picture is drawn
  BoxRect firstButton;
  BoxRect secondButton;  // empty for one-button boxes
};

// Splits the message at `separator` (an empty separator keeps the text whole).
std::vector<std::wstring> SplitMessageLines(const std::wstring& text, const std::wstring& separator);

// `lines` are the measured extents of every line of the message.
MessageBoxLayout ComputeMessageBoxLayout(const std::vector<BoxSize>& lines, bool yesNo,
                                         const MessageBoxMetrics& m = {});

// How the box measures a line: for every character, the width of the line up to and with it
// (what GetTextExtentExPointW gives), and the height of one line.
struct TextMeasure {
  std::function<std::vector<int>(std::wstring_view)> extents;
  int lineHeight = 0;
};

// The lines the box shows for `text` (split at `separator`) inside a work area of `area`:
// a line wider than the box may be is broken after its last space that fits, or anywhere in
// a run without one (never inside a surrogate pair), so joining a line's pieces gives it back.
// When there are more lines than the area holds, the first and the last ones are kept with
// a line of "…" between them: the start and the end of a message usually say what happened.
std::vector<std::wstring> FitMessageLines(const std::wstring& text, const std::wstring& separator,
                                          const TextMeasure& measure, BoxSize area, const MessageBoxMetrics& m = {});

// `box` moved (not resized) to lie inside `area` where it fits; its top-left corner stays in
// the area when it is larger, so the title band and the message's start are on screen.
BoxRect PlaceInside(const BoxRect& box, const BoxRect& area);

// Countdown of a self-closing box, one Tick per second.
class BoxCountdown {
 public:
  BoxCountdown(bool autoClose, int seconds) : m_active(autoClose), m_seconds(seconds) {}
  bool Active() const { return m_active; }
  int Seconds() const { return m_seconds; }
  // Returns true when the box must now close as with its first button.
  // A countdown that starts at 0 or below closes at the first tick.
  bool Tick();
  // A mouse press on the box: the countdown stops for good.
  void Cancel() { m_active = false; }

 private:
  bool m_active;
  int m_seconds;
};

// The first button's caption while counting: caption + "(" + seconds + ")".
std::wstring CountdownCaption(const std::wstring& caption, int seconds);

}  // namespace brisane::ui
