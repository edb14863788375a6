// The test-control window of the simulated machine: a hidden window on the program's
// user-interface thread that end-to-end tests ask what the program shows. Found by its
// class name; each query is one message, its answer the message's result.
#pragma once

#include <windows.h>

namespace brisane::sim {

inline constexpr wchar_t kControlWindowClass[] = L"BrisaneSimControl";

inline constexpr UINT kQueryShownPage = WM_APP + 1;   // -> template id of the page shown, 0 when none
inline constexpr UINT kQueryPageWindow = WM_APP + 2;  // wParam template id -> the page's window, or 0
inline constexpr UINT kQueryMainWindow = WM_APP + 3;  // -> the main window, 0 while it does not exist
inline constexpr UINT kQueryField = WM_APP + 4;       // wParam a SimField -> its value
// Builds the installer environment list when empty; each package lies in the download
// folder, and one found there counts as checked -> the number of packages found. (For
// scenarios that put packages in place after the start-up collection.)
inline constexpr UINT kSetEnvironmentsFound = WM_APP + 7;

// Fields of the application object a test may read.
enum SimField : int {
  kFieldDownloadPlace = 0,   // m_nDownloadPlace
  kFieldCatalogueOk = 1,     // m_bCatalogueOk
  kFieldPeIndex = 2,         // m_nPeIndex
  kFieldSysPartIndex = 3,    // m_nSysPartIndex
  kFieldSysGpt = 4,          // m_bSysGpt
  kFieldDirectDownload = 5,  // m_bDirectDownload
  kFieldRebootOnExit = 6,    // m_bRebootOnExit
  kFieldUsbPeIndex = 7,      // m_nUsbPeIndex
};

// Creates the control window on the calling thread (the program's user-interface thread).
bool CreateControlWindow();

}  // namespace brisane::sim
