// The work a USB maker run does once its preparation is over, and the page's smaller disk
// actions. Each body runs on a worker of the page; it re-checks the disk with
// CUsbMaker::CheckSelectedDisk before its first write and ends the run with
// CUsbMaker::FinishRun (RunWindowedTool with FinishTool).
#pragma once

#include <memory>

class CUsbMaker;

namespace brisane::usbmaker {

class UsbFlows {
 public:
  virtual ~UsbFlows() = default;
  virtual void RunMakeDisk(CUsbMaker& page) = 0;                    // runKind 0: partition and fill the disk
  virtual void ToggleLocalBootEntry(CUsbMaker& page) = 0;           // runKind 1
  virtual void MakeImageFile(CUsbMaker& page) = 0;                  // runKind 2
  virtual void RunDiskTool(CUsbMaker& page) = 0;                    // button 10605
  virtual void CheckVolumeFileSystem(CUsbMaker& page) = 0;          // button 10606
  virtual void RunWindowedTool(CUsbMaker& page, bool variant) = 0;  // tools menu, 10615 / 10616
};

// The flows this build carries.
std::unique_ptr<UsbFlows> MakeUsbFlows();

}  // namespace brisane::usbmaker
