// Steering the windowed writing tool (scheme 3): find its windows by process, class and title,
// sort its children by class, choose the disk and the method, start and confirm, watch its
// status line.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "usbmaker/flow_host.h"

namespace brisane::usbmaker {

// The module-wide window lists of the Part, reset before each search.
struct WindowLists {
  std::vector<HWND> combos, buttons, statics;  // by class, in enumeration order
  std::vector<HWND> all;                       // every child (second level)
  DWORD processId = 0;
  std::wstring wantedClass, wantedTitle;
  HWND mainWindow = nullptr, confirmWindow = nullptr;
};

void ResetWindowLists(WindowLists& lists);
// One EnumWindows pass: the window of the process with the wanted class and title, as the
// main window (pass 0) or the confirmation window (pass 1); null when none.
HWND FindToolWindow(WindowLists& lists, int pass);
void CollectChildWindows(WindowLists& lists, HWND parent);

// Starts `tool` with `arguments` and steers it onto disk `diskNumber`, chosen in its disk list
// by the number each item carries; nothing is pressed unless that disk, the boot-disk method
// and the write mode could all be chosen. The tool's status lines go to `status`; once it
// writes, it is watched to its end (a stop of the page does not cut a write short). The
// tool's window stays hidden unless `showWindows` (debug mode).
WriterOutcome SteerWritingTool(const std::wstring& tool, const std::wstring& arguments, int diskNumber,
                               bool showWindows, const std::function<void(const std::wstring&)>& status);

// The item of a disk-list combo box whose item data is `diskNumber`; -1 when none is.
int FindDiskItem(HWND combo, int diskNumber);

}  // namespace brisane::usbmaker
