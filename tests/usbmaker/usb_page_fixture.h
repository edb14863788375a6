// The USB maker page tests' shared machine: a machine of a SATA system disk,
// a USB stick and a USB hard disk, and the flows replaced by a recorder.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/item_files.h"
#include "desktop_disks.h"
#include "state/app_state.h"
#include "support/message_pump.h"
#include "support/test_paths.h"
#include "usbmaker/usb_maker.h"

using namespace brisane::inventory;
using namespace brisane::inventory::testing;
using namespace brisane::usbmaker;
using namespace usbmaker_test;

namespace {

using brisane::test::PumpFor;
using brisane::test::PumpUntil;

// The desktop of desktop_disks.h.
std::unique_ptr<FakeStorage> Machine() {
  auto s = std::make_unique<FakeStorage>();
  AddDesktopDisks(*s);
  return s;
}

// The program on that desktop, its download folder a fresh scratch folder `scratchName` with
// the file store in it.
void SetUpDesktopApp(CBrisaneApp& app, const wchar_t* scratchName) {
  app.m_pStorage = Machine();
  app.m_strAppPath = L"C:\\Users\\me\\brisane.exe";
  app.m_strSysDrive = L"C:";
  app.m_strWinDir = L"C:\\Windows";
  app.m_strDownloadDir = brisane::test::MakeScratchFolder(scratchName);
  brisane::catalogue::SetUpFileStore(app.m_strDownloadDir, L"key", L"digests.ini", L"digests");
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
