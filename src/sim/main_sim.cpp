// Entry point of brisane-sim.exe: the program on the simulated machine named by
// BRISANE_SIM_MACHINE, with the test-control window for end-to-end tests.
#include <windows.h>

#include "sim/sim_control.h"
#include "sim/simulated_machine.h"
#include "state/app_state.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::wstring error;
  if (!brisane::sim::InstallSimulatedMachine(theApp, error)) {
    ::MessageBoxW(nullptr, error.c_str(), L"brisane-sim", MB_ICONERROR | MB_OK);
    return 2;
  }
  brisane::sim::CreateControlWindow();
  theApp.InitInstance();
  return theApp.ExitInstance();
}
