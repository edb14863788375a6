#include "ui/tooltip.h"

#include <commctrl.h>

namespace brisane::ui {

Tooltip::~Tooltip() {
  if (m_tip && ::IsWindow(m_tip)) ::DestroyWindow(m_tip);
}

void Tooltip::SetText(HWND owner, const std::wstring& text, const Options& options) {
  if (!owner) return;
  if (!m_tip) {
    m_tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
    if (!m_tip) return;
    ::SendMessageW(m_tip, TTM_ACTIVATE, FALSE, 0);
    ::SendMessageW(m_tip, TTM_SETMAXTIPWIDTH, 0, options.maxWidth);
    ::SendMessageW(m_tip, TTM_SETDELAYTIME, options.delayKind, options.delayMs);
  }
  m_text = text;
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  info.hwnd = owner;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;  // the tooltip sees the owner's mouse messages itself
  info.uId = reinterpret_cast<UINT_PTR>(owner);
  info.lpszText = m_text.data();
  if (!m_added) {
    ::GetClientRect(owner, &info.rect);
    m_added = ::SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
  } else {
    ::SendMessageW(m_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  }
  ::SendMessageW(m_tip, TTM_ACTIVATE, TRUE, 0);
}

}  // namespace brisane::ui
