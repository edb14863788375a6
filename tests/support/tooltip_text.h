// What a tool tip of the test's own thread shows (read from the tool tip control itself).
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>

namespace brisane::ui::test {

// The text of the tool that `matches` picks among all tools of this thread's tool tip
// controls (the last one when several do), or "" when none does.
inline std::wstring ToolTipText(const std::function<bool(const TTTOOLINFOW&)>& matches) {
  struct Search {
    const std::function<bool(const TTTOOLINFOW&)>& matches;
    std::wstring text;
  } search{matches, {}};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND h, LPARAM l) {
        auto* s = reinterpret_cast<Search*>(l);
        wchar_t cls[64] = {};
        ::GetClassNameW(h, cls, 64);
        if (std::wstring(cls) != TOOLTIPS_CLASSW) return TRUE;
        const auto count = ::SendMessageW(h, TTM_GETTOOLCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
          wchar_t text[512] = {};
          TTTOOLINFOW info{};
          info.cbSize = sizeof(info);
          info.lpszText = text;
          if (!::SendMessageW(h, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info))) continue;
          if (s->matches(info)) s->text = text;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.text;
}

// The text a tool tip of this thread shows over the place of `control` in its parent (the tip
// of a disabled control, which only its parent can watch), or "" when none does.
inline std::wstring TipOver(HWND control) {
  return ToolTipText([control](const TTTOOLINFOW& info) {
    return info.hwnd == ::GetParent(control) && info.uId == reinterpret_cast<UINT_PTR>(control) &&
           !(info.uFlags & TTF_IDISHWND);
  });
}

// The text a tool tip of this thread shows when the mouse is over `control` itself (the tip a
// control keeps for its own window), or "" when none does.
inline std::wstring TipOf(HWND control) {
  return ToolTipText([control](const TTTOOLINFOW& info) {
    return info.uId == reinterpret_cast<UINT_PTR>(control) && (info.uFlags & TTF_IDISHWND);
  });
}

}  // namespace brisane::ui::test
