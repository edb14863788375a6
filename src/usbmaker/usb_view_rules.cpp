#include "usbmaker/usb_view_rules.h"

namespace brisane::usbmaker {

std::set<int> ControlsShown(const ViewFacts& facts) {
  if (facts.view == kProgressView) return {kIdBusyAnimation, kIdStatusLine1, kIdStatusLine2};
  std::set<int> shown = {kIdIncludeFixed, kIdToolsMenu, kIdSecondFlow,  kIdMakeDisk,    kIdDiskTool, kIdCheckVolume,
                         kIdHotkeys,      kIdScheme0,   kIdScheme0 + 1, kIdScheme0 + 2, kIdScheme3};
  if (facts.listEmpty) {
    shown.insert(kIdEmptyPicture);
  } else {
    shown.insert({kIdDiskList, kIdListCaption});
  }
  if (facts.hasSystemPartition) shown.insert(kIdLocalBoot);
  if (facts.scheme == 3) shown.insert({kIdImagePath, kIdBrowseImage, kIdBuildImage});
  return shown;
}

const std::set<int>& GovernedControls() {
  static const std::set<int> all = [] {
    std::set<int> ids = ControlsShown({kProgressView, 0, true, true});
    for (bool empty : {true, false}) {
      const std::set<int> disk = ControlsShown({kDiskView, 3, empty, true});
      ids.insert(disk.begin(), disk.end());
    }
    return ids;
  }();
  return all;
}

const std::set<int>& DiskActionButtons() {
  static const std::set<int> buttons = {kIdMakeDisk, kIdDiskTool, kIdToolsMenu, kIdSecondFlow, kIdCheckVolume};
  return buttons;
}

}  // namespace brisane::usbmaker
