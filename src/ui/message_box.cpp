// Interim box on the system's MessageBoxW until our own drawn box replaces it.
#include "ui/message_box.h"

int ShowMessageBox(UINT type, BOOL /*autoClose*/, const wchar_t* text, int /*seconds*/) {
  const int answer = ::MessageBoxW(::GetActiveWindow(), text, L"Brisane", type);
  if (type & MB_YESNO) return answer == IDYES ? IDYES : IDNO;
  return IDOK;
}
