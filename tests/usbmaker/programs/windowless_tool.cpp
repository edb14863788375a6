// A windowed-subsystem program that never opens a window: runs three seconds and ends.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  ::Sleep(3000);
  return 0;
}
