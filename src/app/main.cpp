// Entry point. Placeholder main window until the application object arrives.
#include <windows.h>

#include <commctrl.h>

#include "framework/dialog.h"
#include "text/stored_text.h"

namespace {

class PlaceholderMainWindow : public brisane::fw::Dialog {
 public:
  PlaceholderMainWindow() : Dialog(102, Spec()) {
    OnMessage(WM_PAINT, [this](WPARAM, LPARAM) {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      RECT rc = ClientRect();
      HBRUSH frame = ::CreateSolidBrush(RGB(0xD9, 0xD9, 0xD9));
      ::FillRect(dc, &rc, frame);
      ::DeleteObject(frame);
      ::SetBkMode(dc, TRANSPARENT);
      ::DrawTextW(dc, LW("Brisane 一键重装系统"), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      ::EndPaint(m_hWnd, &ps);
      return LRESULT{0};
    });
  }

 protected:
  BOOL OnInitDialog() override {
    SetText(LW("Brisane 一键重装系统"));
    ::MoveWindow(m_hWnd, 0, 0, 900, 580, TRUE);
    return TRUE;
  }

 private:
  static brisane::fw::DialogTemplateSpec Spec() {
    brisane::fw::DialogTemplateSpec spec;
    spec.style = WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX;
    spec.exStyle = WS_EX_APPWINDOW;
    spec.cxDlu = 539;
    spec.cyDlu = 370;
    return spec;
  }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&icc);
  PlaceholderMainWindow window;
  window.DoModal();
  FreeDecodedLiterals();
  return 0;
}
