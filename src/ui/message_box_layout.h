// Size and placement of the message box, computed from the measured lines of its text,
// and the countdown of a self-closing box. Portable: the box measures, this decides.
#pragma once

#include <string>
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
