// The program's one message box.
#pragma once

#include <windows.h>

// type: MB_YESNO (4) or 0, plus one of MB_ICONERROR / MB_ICONQUESTION / MB_ICONWARNING /
// MB_ICONINFORMATION. With autoClose the box closes itself after `seconds`.
// Returns IDYES / IDNO for Yes/No boxes (IDNO also for Esc and Close), IDOK otherwise.
int ShowMessageBox(UINT type, BOOL autoClose, const wchar_t* text, int seconds);
