// The last look at the installer environment before the boot is sent to it.
#include "reinstall/package_check.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace brisane::reinstall {
namespace {

// Files are paths mapped to their digests ("" = cannot be read).
class Files : public catalogue::ItemFileSystem {
 public:
  // Each key is a path that exists, and its value is the digest the check will see. An empty value
  // means the file exists but cannot be read.
  std::map<std::wstring, std::wstring> files;
  bool FileExists(const std::wstring& p) override { return files.count(p) > 0; }
  bool FolderExists(const std::wstring&) override { return true; }
  // An absent path also reads as "", so a missing file is told apart only through FileExists.
  std::wstring Md5Hex(const std::wstring& p) override { return files.count(p) ? files[p] : L""; }
  void Delete(const std::wstring& p) override { files.erase(p); }
  // Copy and Move fail and the profile calls read and write nothing, so a check that reaches them
  // shows up as a wrong state.
  bool Copy(const std::wstring&, const std::wstring&) override { return false; }
  bool Move(const std::wstring&, const std::wstring&) override { return false; }
  void Hold(COnlinefileinfo&, const std::wstring&) override {}
  std::optional<std::wstring> ReadProfile(const std::wstring&, const std::wstring&, const std::wstring&) override {
    return std::nullopt;
  }
  bool WriteProfile(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&) override {
    return false;
  }
  // Protect and Unprotect hand the value back unchanged.
  std::wstring Protect(const std::wstring& v, const std::wstring&) override { return v; }
  std::optional<std::wstring> Unprotect(const std::wstring& s, const std::wstring&) override { return s; }
};

const std::wstring kPath = L"D:\\BrisaneDown\\brs10pe.wim";
// Thirty-two upper-case hex digits, the width of an MD5 digest.
const std::wstring kAccepted = L"0123456789ABCDEF0123456789ABCDEF";

TEST(CheckPackageForBoot, OnlyTheFileThisRunAcceptedIsReady) {
  struct Case {
    const char* name;
    int state;
    int checkMode;
    std::wstring acceptedDigest;
    const wchar_t* fileDigest;  // null: no file
    PackageState expected;
  };
  // state 2 or 3 counts as accepted, while 0 and 1 give kNotChecked. Under checkMode 1 or 2 an
  // accepted package also needs a stored digest. The file's digest must match it ignoring case
  // ("valid copy found" is lower case), or the result is kChanged, "" included. checkMode 0 only
  // asks whether the file exists.
  const Case kCases[] = {
      {"downloaded and accepted", 3, 1, kAccepted, L"0123456789ABCDEF0123456789ABCDEF", PackageState::kReady},
      {"valid copy found", 2, 2, kAccepted, L"0123456789abcdef0123456789abcdef", PackageState::kReady},
      {"never examined (another environment)", 0, 1, L"", L"0123456789ABCDEF0123456789ABCDEF",
       PackageState::kNotChecked},
      {"still downloading", 1, 1, L"", L"0123456789ABCDEF0123456789ABCDEF", PackageState::kNotChecked},
      {"accepted without a digest under a digest mode", 3, 1, L"", L"0123456789ABCDEF0123456789ABCDEF",
       PackageState::kNotChecked},
      {"deleted since", 3, 1, kAccepted, nullptr, PackageState::kMissing},
      {"replaced since", 3, 1, kAccepted, L"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", PackageState::kChanged},
      {"unreadable now", 2, 1, kAccepted, L"", PackageState::kChanged},
      {"trusted when present", 2, 0, L"", L"", PackageState::kReady},
      {"trusted but gone", 2, 0, L"", nullptr, PackageState::kMissing},
  };
  for (const Case& c : kCases) {
    COnlinefileinfo package;
    package.title = L"Win10 PE";
    package.state = c.state;
    package.checkMode = c.checkMode;
    package.digest = c.acceptedDigest;
    Files files;
    // A null fileDigest leaves the path out of the map, which reads as a deleted file.
    if (c.fileDigest) files.files[kPath] = c.fileDigest;
    EXPECT_EQ(CheckPackageForBoot(package, kPath, files), c.expected) << c.name;
  }
}

// Each state that is not ready names the package's title in quotation marks and carries the same
// closing sentence. kReady gives an empty text.
TEST(PackageNotReadyText, NamesThePackageByItsTitle) {
  COnlinefileinfo package;
  package.title = L"Win10 PE";
  package.fileName = L"brs10pe.wim";
  for (PackageState state : {PackageState::kNotChecked, PackageState::kMissing, PackageState::kChanged}) {
    const std::wstring text = PackageNotReadyText(package, state);
    EXPECT_NE(text.find(L"“Win10 PE”"), std::wstring::npos);
    EXPECT_NE(text.find(L"电脑不会重启"), std::wstring::npos);
  }
  EXPECT_TRUE(PackageNotReadyText(package, PackageState::kReady).empty());
  package.title.clear();
  // With no title the file name stands in its place.
  EXPECT_NE(PackageNotReadyText(package, PackageState::kMissing).find(L"brs10pe.wim"), std::wstring::npos);
}

}  // namespace
}  // namespace brisane::reinstall
