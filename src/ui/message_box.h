// The program's one message box.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "ui/color_button.h"
#include "ui/control_font.h"
#include "ui/message_box_layout.h"

// type: MB_YESNO (4) or 0, plus one of MB_ICONERROR / MB_ICONQUESTION / MB_ICONWARNING /
// MB_ICONINFORMATION, and MB_DEFBUTTON2 for a Yes/No box that starts on No. With autoClose the box closes itself after
// `seconds`, answering as its first button. Returns IDYES / IDNO for Yes/No boxes, IDOK for one-button boxes, and IDNO
// whenever the box is cancelled (Esc, Close).
int ShowMessageBox(UINT type, BOOL autoClose, const wchar_t* text, int seconds);

namespace brisane::ui {

// The eight colours of the box, in the application's order: caption text, title band,
// message text, body, then the buttons' normal text, normal face, hover text, hover face.
struct MessageBoxColours {
  COLORREF entries[8] = {0xFFFFFF, 0x535352, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x535353, 0xFFFFFF, 0x262626};
};
void SetMessageBoxColours(const MessageBoxColours& colours);
MessageBoxColours GetMessageBoxColours();
// The window that owns every box (the main window); null: boxes have no owner.
void SetMessageBoxOwner(HWND owner);
HWND GetMessageBoxOwner();

class CMyMessageBox : public fw::Dialog {
 public:
  static constexpr UINT kTemplateId = 148;
  static constexpr UINT kFirstButtonId = 103;
  static constexpr UINT kSecondButtonId = 104;
  static constexpr UINT_PTR kCountdownTimer = 2201;

  CMyMessageBox(UINT type, BOOL autoClose, const std::wstring& text, int seconds);
  ~CMyMessageBox() override;

  const MessageBoxLayout& Layout() const { return m_layout; }
  // The message's lines as drawn: broken to fit the screen, the middle left out when too many.
  const std::vector<std::wstring>& Lines() const { return m_lines; }
  const std::wstring& Text() const { return m_strText; }
  const std::wstring& Caption() const { return m_strCaption; }
  const std::wstring& IconName() const { return m_strIconName; }
  bool HasIcon() const { return m_pIcon != nullptr; }
  CColorButton& FirstButton() { return m_btnFirst; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  bool IsYesNo() const { return (m_uType & MB_YESNO) == MB_YESNO; }
  void ComputeLayout();
  void PlaceWindow();
  void CreateButtons();
  void Paint(HDC dc, const RECT& rc);
  void StopCountdown();
  void Finish(int result);

  COLORREF m_clrTitleBand, m_clrBody, m_clrText, m_clrTitleText;
  COLORREF m_clrButton[4];
  std::wstring m_strFace;
  std::wstring m_strCaption;
  ControlFont m_fontCaption;
  ControlFont m_fontText;
  std::wstring m_strText;
  UINT m_uType;
  int m_nResult = IDNO;
  CColorButton m_btnFirst;
  CColorButton m_btnSecond;
  BoxCountdown m_countdown;
  bool m_timerRunning = false;
  std::wstring m_strFirstCaption;
  std::wstring m_strIconName;
  std::unique_ptr<class Picture> m_pIcon;
  MessageBoxMetrics m_metrics;
  MessageBoxLayout m_layout;
  std::vector<std::wstring> m_lines;  // the message as laid out: broken to fit the screen
  int m_lineHeight = 0;
};

}  // namespace brisane::ui
