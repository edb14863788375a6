// The USB maker page tests' shared machine: message pumping, a machine of a SATA system disk,
// a USB stick and a USB hard disk, and the flows replaced by a recorder.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop_disks.h"
#include "usbmaker/usb_maker.h"

using namespace brisane::inventory;
using namespace brisane::inventory::testing;
using namespace brisane::usbmaker;
using namespace usbmaker_test;

namespace {

void PumpFor(DWORD ms) {
  const DWORD end = ::GetTickCount() + ms;
  do {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(10);
  } while (static_cast<LONG>(end - ::GetTickCount()) > 0);
}

template <typename Done>
bool PumpUntil(Done done, DWORD ms = 5000) {
  const DWORD end = ::GetTickCount() + ms;
  while (!done()) {
    if (static_cast<LONG>(end - ::GetTickCount()) <= 0) return false;
    PumpFor(20);
  }
  return true;
}

// The desktop of desktop_disks.h.
std::unique_ptr<FakeStorage> Machine() {
  auto s = std::make_unique<FakeStorage>();
  AddDesktopDisks(*s);
  return s;
}

// The flows, recorded: each ends its run at once.
struct Recorder : UsbFlows {
  std::vector<std::string>* log;
  explicit Recorder(std::vector<std::string>* l) : log(l) {}
  void RunMakeDisk(CUsbMaker& p) override { End(p, "RunMakeDisk"); }
  void ToggleLocalBootEntry(CUsbMaker& p) override { End(p, "ToggleLocalBootEntry"); }
  void MakeImageFile(CUsbMaker& p) override { End(p, "MakeImageFile"); }
  void RunDiskTool(CUsbMaker& p) override { End(p, "RunDiskTool"); }
  void CheckVolumeFileSystem(CUsbMaker& p) override { End(p, "CheckVolumeFileSystem"); }
  void RunWindowedTool(CUsbMaker& p, bool variant) override {
    log->push_back(variant ? "RunWindowedTool 2" : "RunWindowedTool 1");
    p.FinishTool(L"", 0);
  }
  void End(CUsbMaker& p, const char* name) {
    log->push_back(name);
    std::wstring reason;
    if (!p.CheckSelectedDisk(&reason)) log->push_back("refused before writing");
    p.FinishRun(L"", 0, false);
  }
};

}  // namespace
