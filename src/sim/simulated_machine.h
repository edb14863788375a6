// Puts the program on a simulated machine: reads the machine description named by the
// environment variable BRISANE_SIM_MACHINE and installs its storage, hardware answers, tool
// runner and restart into the application object, before the application starts.
//
// Beside the description: tools.log (the tool log), tool-script.ini (the test's scripted
// tool answers), bcd-system.txt (the boot store of the boot-configuration stand-in) and,
// when present, brisane.ini (the settings file the run uses instead of the program's).
#pragma once

#include <string>

class CBrisaneApp;

namespace brisane::sim {

inline constexpr wchar_t kMachineVariable[] = L"BRISANE_SIM_MACHINE";
inline constexpr wchar_t kBootStoreVariable[] = L"BCDSIM_SYSTEM_STORE";
// How long the demo's word about the restart stays before the program ends.
inline constexpr int kRestartNoticeSeconds = 5;

// Returns false with `error` set when there is no usable description.
bool InstallSimulatedMachine(CBrisaneApp& app, std::wstring& error);

}  // namespace brisane::sim
