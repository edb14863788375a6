// Window base with message dispatch. One class serves three kinds of windows:
// dialogs (pages, the main window, message boxes), controls we subclass, and windows
// of our own registered classes (the image list). Handlers are registered per message or
// per command id; subclasses may also override HandleMessage for anything the table does
// not cover.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "framework/hover_tracker.h"

namespace brisane::fw {

// A parent hands WM_CTLCOLOR*, WM_DRAWITEM and WM_MEASUREITEM of a framework child to that
// child first, as message kReflectBase + message (the child registers OnMessage for it).
inline constexpr UINT kReflectBase = 0x2000;

class Window {
 public:
  using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND Hwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Handler for a window message; replaces an earlier one for the same message.
  void OnMessage(UINT message, Handler handler);
  // Handler for WM_COMMAND from a control or menu id (any notification code).
  void OnCommand(UINT id, std::function<void()> handler);
  // Handler for WM_COMMAND with the notification code (e.g. BN_CLICKED, EN_CHANGE).
  void OnCommandCode(UINT id, std::function<void(UINT code)> handler);

  // Takes over an existing window (a control made with CreateWindowExW) through subclassing.
  bool Subclass(HWND hwnd);

  // Creates a window of a class registered with RegisterWindowClass.
  bool CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rect,
                HWND parent, UINT id = 0);

  // Registers a window class whose messages reach Window objects created with CreateEx.
  static bool RegisterWindowClass(const wchar_t* className, UINT classStyle = CS_HREDRAW | CS_VREDRAW,
                                  HBRUSH background = nullptr, HCURSOR cursor = nullptr);

  // Finds the Window object behind a handle made by this framework, or null.
  static Window* FromHandle(HWND hwnd);

  // Convenience wrappers.
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  std::wstring GetText() const;
  void SetText(const std::wstring& text) const { ::SetWindowTextW(m_hWnd, text.c_str()); }
  RECT ClientRect() const;
  RECT WindowRectOnParent() const;  // window rectangle in the parent's client coordinates

 protected:
  enum class Kind { None, Dialog, Subclassed, OwnClass };

  // Called for every message. Return true when handled and set `result`.
  virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The window kind's default processing.
  LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
  // For drawn buttons: keeps `hover` up to date from the mouse messages, calls `changed`
  // when the mouse comes or goes, and lets a double click count as a click.
  void TrackHoverAsButton(HoverTracker& hover, std::function<void()> changed);
  // Last message of the window; the object is detached afterwards.
  virtual void OnFinalDestroy() {}

  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  // Offers a control message to the framework child it concerns; true when the child handled it.
  bool ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void AttachHandle(HWND hwnd, Kind kind);
  void DetachHandle();

  HWND m_hWnd = nullptr;
  Kind m_kind = Kind::None;

 private:
  static LRESULT CALLBACK OwnClassProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  friend class Dialog;

  std::unordered_map<UINT, Handler> m_handlers;
  std::unordered_map<UINT, std::function<void(UINT)>> m_commands;
};

// Moves a top-level window so that it stands centred over its owner, or over the work area
// when it has no owner on screen; its size stays.
void CentreOverOwner(HWND window);

}  // namespace brisane::fw
