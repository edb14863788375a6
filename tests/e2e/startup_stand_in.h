// Scenarios of the pages that come after the start-up collection (data, image, reboot) set
// what the collection leaves through the simulated machine's control window: the download
// folder and place, then its end, on which the main window gives the pages their default
// folders.
#pragma once

#include <windows.h>

#include <string>

#include "app/main_window.h"
#include "e2e/driver/sim_driver.h"

namespace brisane::e2e {

inline bool FinishStartup(const SimSession& sim, const std::wstring& downloadDir, int downloadPlace) {
  ::CreateDirectoryW(downloadDir.c_str(), nullptr);
  if (!sim.SetText(sim::kTextDownloadDir, downloadDir) || !sim.SetField(sim::kFieldDownloadPlace, downloadPlace)) {
    return false;
  }
  DWORD_PTR ignored = 0;
  return ::SendMessageTimeoutW(sim.MainWindow(), kMsgCollectionFinished, 0, 0, SMTO_ABORTIFHUNG, 20000, &ignored) &&
         ::SendMessageTimeoutW(sim.MainWindow(), kMsgPrepareImageTarget, 0, 0, SMTO_ABORTIFHUNG, 20000, &ignored);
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
