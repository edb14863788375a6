#include "usbmaker/run_entries.h"

#include <algorithm>
#include <initializer_list>

namespace brisane::usbmaker {

std::vector<RunEntry> ChooseRunEntries(const RunEntryRequest& request) {
  std::vector<RunEntry> entries;
  auto add = [&](int index, bool optional) {
    if (index < 0 || index >= request.packageCount) return;
    auto same = [index](const RunEntry& e) { return e.index == index; };
    if (std::find_if(entries.begin(), entries.end(), same) != entries.end()) return;
    entries.push_back({index, optional});
  };
  auto addOptional = [&](std::initializer_list<int> indexes) {
    for (int index : indexes) add(index, true);
  };
  switch (request.runKind) {
    case kRunLocalBootEntry:
      add(request.usbPackageIndex, false);
      break;
    case kRunImageFile:
      addOptional({kPackageDiskTools, request.usbPackageIndex});
      break;
    case kRunMakeDisk:
      if (!request.secondFlow && request.scheme == 3 && request.imageFileExists) break;
      add(kPackageEnvironment0, false);
      add(request.usbPackageIndex, false);
      if (request.secondFlow) {
        addOptional({3, kPackageDiskTools});
      } else if (request.scheme == 3) {
        addOptional({kPackageDiskTools});
      } else {
        addOptional({1, 2, kPackageDiskTools});
      }
      break;
    default:
      break;
  }
  return entries;
}

}  // namespace brisane::usbmaker
