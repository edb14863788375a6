// The windowed tool of the USB page's tools menu: started, its window found by process,
// class and title, kept under our title while it runs, waited for to the end.
#pragma once

#include <windows.h>

#include <string>

#include "framework/worker_group.h"

namespace brisane::usbmaker {

struct WindowedToolRun {
  std::wstring program;                   // tool B, the windowed program
  std::wstring arguments;                 // its argument text
  std::wstring wantedClass, wantedTitle;  // how its window is known
  std::wstring shownTitle;                // the title it keeps while it runs
  bool showWindows = false;               // debug mode: started shown
  int searchPasses = 60;
  DWORD searchIntervalMs = 1000;
  DWORD titleIntervalMs = 200;
};

struct WindowedToolOutcome {
  bool started = false;
  DWORD startError = 0;  // why it could not start
  bool windowFound = false;
  bool stopped = false;  // the page went away first; the tool was asked to close
};

// Blocks until the tool has ended or `workers` are asked to stop. Called on a page worker.
WindowedToolOutcome RunWindowedProgram(const WindowedToolRun& run, const fw::WorkerGroup& workers);

}  // namespace brisane::usbmaker
