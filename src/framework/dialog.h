// Dialogs built from empty in-memory templates: every control is created in code.
// Pages are modeless child dialogs (Create); top-level windows run modally (DoModal)
// in our own message loop so PreTranslateMessage sees every message first.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/window.h"

namespace brisane::fw {

struct DialogFrame {
  DWORD style = DS_SETFONT | WS_POPUP | WS_VISIBLE;
  DWORD exStyle = 0;
  short cxDlu = 100;  // size in dialog units; pages are placed in pixels afterwards
  short cyDlu = 100;
  std::wstring title;
  WORD fontPoints = 9;
  std::wstring fontFace = L"Microsoft YaHei";
};

// Builds the in-memory DLGTEMPLATE with no items for `frame` (DWORD-aligned words).
std::vector<WORD> BuildEmptyDialogTemplate(const DialogFrame& frame);

class Dialog : public Window {
 public:
  // `templateId` identifies the dialog (pages use it as their id); it is not a resource.
  explicit Dialog(UINT templateId = 0, DialogFrame frame = {});
  ~Dialog() override;

  UINT TemplateId() const { return m_templateId; }

  // Modeless: creates the window now. Child pages pass their parent.
  bool Create(HWND parent);
  // Modal: creates, runs our loop until EndDialog, destroys, returns the result (-1 on failure).
  INT_PTR DoModal(HWND parent = nullptr);
  void EndDialog(INT_PTR result);
  bool IsModal() const { return m_modal; }

 protected:
  // After the window exists and before it is shown. Return TRUE to let the system set focus.
  virtual BOOL OnInitDialog() { return TRUE; }
  // Sees each message of the modal loop before dialog processing; return true to swallow it.
  virtual bool PreTranslateMessage(MSG& msg);
  // IDOK / IDCANCEL without an own command handler: a modal dialog ends with that id.
  virtual void OnOK();
  virtual void OnCancel();

  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  DialogFrame m_frame;  // style, size and font of the empty template

 private:
  static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
  HWND CreateWindowFromTemplate(HWND parent);

  UINT m_templateId;
  bool m_modal = false;
  bool m_ended = false;
  INT_PTR m_result = -1;
};

}  // namespace brisane::fw
