// Which installer-environment packages a USB maker run must have in the download folder
// before its work starts, by what follows the preparation (make the disk, toggle the local
// boot entry, build the image file) and by the chosen scheme.
#pragma once

#include <vector>

namespace brisane::usbmaker {

// What follows the preparation phase.
enum RunKind : int {
  kRunMakeDisk = 0,
  kRunLocalBootEntry = 1,
  kRunImageFile = 2,
};

// Positions in the list of support packages.
inline constexpr int kPackageEnvironment0 = 0;
inline constexpr int kPackageDiskTools = 4;

struct RunEntryRequest {
  int runKind = kRunMakeDisk;
  int scheme = 0;           // 0..3
  bool secondFlow = false;  // the make-disk run of the second flow
  bool imageFileExists = false;
  int packageCount = 0;     // entries of the support package list
  int usbPackageIndex = 2;  // the package placed on the disk and used by the local boot entry
};

struct RunEntry {
  int index = 0;
  // The run can go on without it: a package the flow reads besides its required ones is
  // fetched when it can be, and skipped when every link fails.
  bool optional = false;
};

// The packages in the order they are fetched, each once; indexes outside the list are left out.
//  - make the disk from an existing image file (scheme 3): nothing;
//  - make the disk otherwise: package 0 and the USB package, then optionally what the flow
//    also reads (schemes 0-2: packages 1, 2 and 4; scheme 3: package 4; second flow: 3 and 4);
//  - local boot entry: the USB package, the one it installs;
//  - image file: optionally package 4 and the USB package, which the image build reads.
std::vector<RunEntry> ChooseRunEntries(const RunEntryRequest& request);

}  // namespace brisane::usbmaker
