// The disk-full message of a page, checked as the user reads it. The test server's
// /gen/ file of 1 PiB fits on no disk, so the engine refuses it at once for want of space.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>

namespace brisane::catalogue::test {

inline constexpr std::uint64_t kTooLargeForAnyDisk = 1ull << 50;

// `text` says that `title` needs 1.00 PB and that `folder`'s disk has its free space left.
// That space moves while other programs write, so its figure is compared with this test's
// own look at the disk, to within 1 GiB.
inline ::testing::AssertionResult SaysTheDiskIsFull(const std::wstring& text, const std::wstring& title,
                                                    const std::wstring& folder) {
  const std::wstring head =
      L"下载目录所在的磁盘空间不足，“" + title + L"”未能下载完成：需要 1.00 PB 可用空间，目标磁盘只剩 ";
  const std::wstring tail = L"。\n已下载的文件都已保留，请清理磁盘空间后再次下载。";
  if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + tail.size() ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
    return ::testing::AssertionFailure() << "not the disk-full words";
  const std::wstring figure = text.substr(head.size(), text.size() - head.size() - tail.size());
  wchar_t unit[8] = {};
  double value = 0;
  if (std::swscanf(figure.c_str(), L"%lf %7ls", &value, unit) != 2)
    return ::testing::AssertionFailure() << "no free space figure";
  double bytes = value;
  const wchar_t* const units[] = {L"bytes", L"KB", L"MB", L"GB", L"TB"};
  bool known = false;
  for (const wchar_t* u : units) {
    if (std::wcscmp(unit, u) == 0) {
      known = true;
      break;
    }
    bytes *= 1024;
  }
  ULARGE_INTEGER available{};
  if (!known || !::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
    return ::testing::AssertionFailure() << "unit or free space unknown";
  const double off = bytes - static_cast<double>(available.QuadPart);
  if (off > 1073741824.0 || off < -1073741824.0)
    return ::testing::AssertionFailure() << "the figure is " << bytes << " bytes, the disk has " << available.QuadPart;
  return ::testing::AssertionSuccess();
}

}  // namespace brisane::catalogue::test
