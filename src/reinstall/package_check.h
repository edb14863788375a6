// The last look at an installer-environment package before the next start-up is sent to
// it: the file must be the one this run fetched (or found) and accepted, still in place and
// with the digest it was accepted with. Portable; the file system is reached through the
// item checks' ItemFileSystem.
#pragma once

#include <string>

#include "catalogue/item_checks.h"
#include "catalogue/online_file_info.h"

namespace brisane::reinstall {

enum class PackageState {
  kReady,
  kNotChecked,  // this run neither found a valid copy nor accepted a download of it
  kMissing,     // the file is not there any more
  kChanged,     // it cannot be read, or its digest is not the one it was accepted with
};

// `path`: where the package's file lies (ItemPath).
PackageState CheckPackageForBoot(const COnlinefileinfo& package, const std::wstring& path,
                                 catalogue::ItemFileSystem& files);

// What the user is told when the package is not ready; names it by its title.
std::wstring PackageNotReadyText(const COnlinefileinfo& package, PackageState state);

}  // namespace brisane::reinstall
