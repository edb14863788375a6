// The USB maker page's control ids and which of them each view shows, kept free of windows
// so the rules can be tested alone.
#pragma once

#include <set>

namespace brisane::usbmaker {

enum UsbControlId : int {
  kIdIncludeFixed = 1020,
  kIdMakeDisk = 10601,
  kIdDiskList = 10604,
  kIdDiskTool = 10605,
  kIdCheckVolume = 10606,
  kIdHotkeys = 10607,
  kIdLocalBoot = 10609,
  kIdScheme0 = 10610,  // schemes 0..3 are 10610..10613
  kIdScheme3 = 10613,
  kIdToolsMenu = 10614,
  kIdMenuTool1 = 10615,
  kIdMenuTool2 = 10616,
  kIdSecondFlow = 10617,
  kIdImagePath = 10709,
  kIdBrowseImage = 10710,
  kIdBuildImage = 10711,
  // Controls the page addresses only by these ids of its own.
  kIdEmptyPicture = 10620,
  kIdListCaption = 10621,
  kIdBusyAnimation = 10622,
  kIdStatusLine1 = 10623,
  kIdStatusLine2 = 10624,
};

enum UsbView : int { kDiskView = 0, kProgressView = 1 };

struct ViewFacts {
  int view = kDiskView;
  int scheme = 0;
  bool listEmpty = true;
  bool hasSystemPartition = true;  // the system partition is known (the local boot entry button)
};

// Every control of the page that the view shows; the others are hidden.
std::set<int> ControlsShown(const ViewFacts& facts);
// All controls the view rules govern.
const std::set<int>& GovernedControls();

// The buttons RefreshDiskList disables while it refills and enables when the list has entries.
const std::set<int>& DiskActionButtons();

}  // namespace brisane::usbmaker
