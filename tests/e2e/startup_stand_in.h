// Until the home page collects the start-up facts, scenarios of the pages that come after
// it (data, image, reboot) have the simulated machine do the storage part of the collection
// (system partition, download folder) and then end it: the main window gives the pages
// their default folders.
#pragma once

#include <windows.h>

#include <string>

#include "app/main_window.h"
#include "e2e/driver/sim_driver.h"

namespace brisane::e2e {

// The download place found (1 system disk, 2 another disk, 3 system drive), 0 on failure.
inline int FinishStartup(const SimSession& sim) {
  const int place = sim.CollectStorage();
  if (place == 0) return 0;
  DWORD_PTR ignored = 0;
  const bool told =
      ::SendMessageTimeoutW(sim.MainWindow(), kMsgCollectionFinished, 0, 0, SMTO_ABORTIFHUNG, 20000, &ignored) &&
      ::SendMessageTimeoutW(sim.MainWindow(), kMsgPrepareImageTarget, 0, 0, SMTO_ABORTIFHUNG, 20000, &ignored);
  return told ? place : 0;
}

// The texts of the program's message boxes shown now, one per line.
inline std::wstring MessageBoxTexts(const SimSession& sim) {
  std::wstring text;
  for (HWND box : sim.OtherWindows()) {
    for (const std::wstring& line : SimSession::TextsBelow(box)) text += line + L"\n";
  }
  return text;
}

}  // namespace brisane::e2e
