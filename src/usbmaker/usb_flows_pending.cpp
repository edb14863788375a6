// The flows are not part of this build yet: every body checks the disk as the real one will
// before its first write, then ends the run saying that nothing was done.
#include "text/stored_text.h"
#include "usbmaker/usb_flows.h"
#include "usbmaker/usb_maker.h"

namespace brisane::usbmaker {
namespace {

class PendingFlows : public UsbFlows {
 public:
  void RunMakeDisk(CUsbMaker& page) override { EndWritingRun(page); }
  void ToggleLocalBootEntry(CUsbMaker& page) override { EndRun(page); }
  void MakeImageFile(CUsbMaker& page) override { EndRun(page); }
  void RunDiskTool(CUsbMaker& page) override { EndWritingRun(page); }
  void CheckVolumeFileSystem(CUsbMaker& page) override { EndRun(page); }
  void RunWindowedTool(CUsbMaker& page, bool) override {
    page.FinishTool(NotYet(), MB_ICONINFORMATION);
  }

 private:
  static const wchar_t* NotYet() { return LW("此版本尚未包含这一步的制作流程，磁盘没有任何改动。"); }

  static void EndWritingRun(CUsbMaker& page) {
    page.busy = 1;
    std::wstring refusal;
    if (!page.CheckSelectedDisk(&refusal)) {
      page.FinishRun(refusal, MB_ICONERROR, true);
      return;
    }
    page.FinishRun(NotYet(), MB_ICONINFORMATION, false);
  }
  static void EndRun(CUsbMaker& page) {
    page.busy = 1;
    page.FinishRun(NotYet(), MB_ICONINFORMATION, false);
  }
};

}  // namespace

std::unique_ptr<UsbFlows> MakeUsbFlows() {
  return std::make_unique<PendingFlows>();
}

}  // namespace brisane::usbmaker
