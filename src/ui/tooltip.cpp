#include "ui/tooltip.h"

#include <commctrl.h>

namespace brisane::ui {

Tooltip::~Tooltip() {
  if (m_tip && ::IsWindow(m_tip)) ::DestroyWindow(m_tip);
}

namespace {

HWND MakeTip(HWND owner, const Tooltip::Options& options) {
  HWND tip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
  if (!tip) return nullptr;
  ::SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  ::SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, options.maxWidth);
  ::SendMessageW(tip, TTM_SETDELAYTIME, options.delayKind, options.delayMs);
  return tip;
}

}  // namespace

void Tooltip::SetTextOverControl(HWND control, const std::wstring& text, const Options& options) {
  HWND parent = control ? ::GetParent(control) : nullptr;
  if (!parent) return;
  if (text.empty() && !m_tip) return;
  if (!m_tip && !(m_tip = MakeTip(parent, options))) return;
  m_text = text;
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  info.hwnd = parent;
  info.uFlags = TTF_SUBCLASS;
  info.uId = reinterpret_cast<UINT_PTR>(control);
  info.lpszText = m_text.data();
  ::GetWindowRect(control, &info.rect);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&info.rect), 2);
  if (!m_added) {
    m_added = ::SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
  } else {
    ::SendMessageW(m_tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
    ::SendMessageW(m_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
  }
  ::SendMessageW(m_tip, TTM_ACTIVATE, text.empty() ? FALSE : TRUE, 0);
}

void Tooltip::SetText(HWND owner, const std::wstring& text, const Options& options) {
  if (!owner) return;
  if (!m_tip && !(m_tip = MakeTip(owner, options))) return;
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
