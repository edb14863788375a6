// Entry point: the application object's start-up and shutdown around the main window.
#include <windows.h>

#include "state/app_state.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  theApp.InitInstance();
  return theApp.ExitInstance();
}
