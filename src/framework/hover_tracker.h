// Whether the mouse is over a control, with the one-shot WM_MOUSELEAVE request renewed as needed.
#pragma once

#include <windows.h>

namespace brisane::fw {

class HoverTracker {
 public:
  // From WM_MOUSEMOVE. Returns true when the mouse has just come over the window.
  bool Enter(HWND hwnd) {
    if (!tracking_) {
      TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd, 0};
      tracking_ = ::TrackMouseEvent(&tme) != FALSE;
    }
    if (hover_) return false;
    hover_ = true;
    return true;
  }
  // From WM_MOUSELEAVE.
  void Leave() {
    tracking_ = false;
    hover_ = false;
  }
  bool Hovering() const { return hover_; }

 private:
  bool hover_ = false;
  bool tracking_ = false;
};

}  // namespace brisane::fw
