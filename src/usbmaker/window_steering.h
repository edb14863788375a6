// Steering the windowed writing tool (scheme 3): find its windows by process, class and title,
// sort its children by class, choose the disk and the method, start and confirm, watch its
// status line.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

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

// Starts `tool` with `arguments`, steers it onto the disk whose letters begin
// `selectedDiskText` and reports its status lines; true when it said the write succeeded.
bool SteerWritingTool(const std::wstring& tool, const std::wstring& arguments, const std::wstring& selectedDiskText,
                      bool showWindows, const std::function<void(const std::wstring&)>& status,
                      const std::function<bool()>& stopRequested);

}  // namespace brisane::usbmaker
