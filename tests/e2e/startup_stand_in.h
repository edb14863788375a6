// The start-up collection as scenarios meet it: waiting for the home page's collection to
// end, and for the scenarios of the pages that come after it (data, image, reboot), what a
// machine with installer environments on disk is left with.
#pragma once

#include <windows.h>

#include <string>

#include "app/hub_rules.h"
#include "app/main_window.h"
#include "app/pages/osinfo_dlg.h"
#include "e2e/driver/sim_driver.h"

namespace brisane::e2e {

// The home page's collection has ended: its status line is shown (the offer is made) and
// personal data is offered (the offer's last message). False when it did not end in time.
inline bool WaitForStartupCollection(const SimSession& sim, DWORD timeoutMs = 90000) {
  return SimSession::WaitUntil(
      [&] {
        return ::IsWindowVisible(sim.Control(app::kTemplateHome, COsinfoDlg::kIdStatus)) &&
               ::IsWindowEnabled(sim.Control(app::kNavData));
      },
      timeoutMs);
}

// Waits for the collection, then offers what a machine with installer environments on disk
// is offered even without a catalogue (USB maker and system image, the image page's default
// target) and tells the pages once more that the collection ended. The download place found
// (1 system disk, 2 another disk, 3 system drive), 0 when there is none or the collection
// did not end.
inline int FinishStartup(const SimSession& sim) {
  if (!WaitForStartupCollection(sim)) return 0;
  const int place = sim.Field(sim::kFieldDownloadPlace);
  if (place == 0) return 0;
  DWORD_PTR ignored = 0;
  auto send = [&](UINT message, WPARAM w, LPARAM l) {
    return ::SendMessageTimeoutW(sim.MainWindow(), message, w, l, SMTO_ABORTIFHUNG, 20000, &ignored) != 0;
  };
  const bool told = send(kMsgEnableNavigation, 2, 1) && send(kMsgEnableNavigation, 3, 1) &&
                    send(kMsgCollectionFinished, 0, 0) && send(kMsgPrepareImageTarget, 0, 0);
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
