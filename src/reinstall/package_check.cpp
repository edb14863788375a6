/*
 * Decides whether an installer-environment package may be booted by checking, in order, its
 * recorded state, whether its file is present and its digest against the catalogue's. It also
 * builds the message the user sees for each outcome other than ready.
 */
#include "reinstall/package_check.h"

#include <cwctype>

#include "text/stored_text.h"

namespace brisane::reinstall {

namespace {

// Compares hex digests without regard to case, so "AB12" matches "ab12". Texts of different length
// never match.
bool SameDigest(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  }
  return true;
}

}  // namespace

PackageState CheckPackageForBoot(const COnlinefileinfo& package, const std::wstring& path,
                                 catalogue::ItemFileSystem& files) {
  // States 2 (valid copy found) and 3 (downloaded and accepted) are set only by the checks.
  if (package.state != 2 && package.state != 3) return PackageState::kNotChecked;
  if (!files.FileExists(path)) return PackageState::kMissing;
  if (package.checkMode == 0) return PackageState::kReady;  // the catalogue trusts a present file
  // A package that asks for a check but carries no digest to compare is treated as never checked,
  // not as ready.
  if (package.digest.empty()) return PackageState::kNotChecked;
  const std::wstring digest = files.Md5Hex(path);
  // An empty result from Md5Hex, for a file that could not be read, counts as changed.
  if (digest.empty() || !SameDigest(digest, package.digest)) return PackageState::kChanged;
  return PackageState::kReady;
}

std::wstring PackageNotReadyText(const COnlinefileinfo& package, PackageState state) {
  // Falls back to the file name when the title is empty.
  const std::wstring name = package.title.empty() ? package.fileName : package.title;
  std::wstring text = std::wstring(LW("安装环境“")) + name + LW("”");
  switch (state) {
    case PackageState::kNotChecked:
      text += LW("还没有下载并校验");
      break;
    case PackageState::kMissing:
      text += LW("的文件已不存在");
      break;
    case PackageState::kChanged:
      text += LW("的文件已改变或无法读取");
      break;
    // Ready needs no message, so the result is the empty text.
    case PackageState::kReady:
      return {};
  }
  return text + LW("，没有设置启动项，电脑不会重启。请重新下载后再试。");
}

}  // namespace brisane::reinstall
