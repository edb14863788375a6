// The one text for a failed download, as the download page, the system image page and the
// USB page show it.
#include <gtest/gtest.h>

#include "catalogue/fetch_failure_text.h"
#include "catalogue/package_fetcher.h"

namespace {

using brisane::catalogue::FetchFailureText;
using brisane::catalogue::SpaceShortfall;

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

COnlinefileinfo Item(int links = 2) {
  COnlinefileinfo item;
  item.key = L"pe10";                  // the internal key: never shown
  item.fileName = L"brs10pe.wim";      // nor the file name
  item.title = L"Windows 10 PE 环境";  // the title is
  item.linkCount = links;
  return item;
}

TEST(FetchFailureText, EachCodeSaysWhyAndNamesTheItemByItsTitle) {
  const COnlinefileinfo item = Item();
  const struct {
    int code;
    const wchar_t* text;
  } cases[] = {
      {-1, L"下载组件无法启动，下载未能开始，请重新打开本程序后再试（错误代码：-1）。"},
      {1,
       L"下载目录所在的磁盘空间不足，“Windows 10 PE 环境”未能下载完成。\n"
       L"已下载的文件都已保留，请清理磁盘空间后再次下载。"},
      {12,
       L"“Windows 10 PE 环境”未下载：与下载服务器的连接不安全（证书不受信任、已过期或与网址不符），"
       L"已拒绝连接（错误代码：12）。"},
      {13,
       L"“Windows 10 PE 环境”的下载地址不断跳转到其他地址（超过 20 次，跳转成了循环），无法下载，"
       L"请稍后再试或向系统目录的提供者反映（错误代码：13）。"},
      {6, L"“Windows 10 PE 环境”下载完成后校验未通过（MD5 与系统目录不符），文件已删除，下载失败（错误代码：6）。"},
      {0x41, L"“Windows 10 PE 环境”下载到的文件不足 5 MB，不是完整的文件，已删除，下载失败（错误代码：65）。"},
      {0x40,
       L"“Windows 10 PE 环境”的所有下载地址都未能提供完好的文件，下载失败，请检查网络连接后再试（错误代码：64）。"},
      {2, L"“Windows 10 PE 环境”的所有下载地址都未能提供完好的文件，下载失败，请检查网络连接后再试（错误代码：2）。"},
      {404,
       L"“Windows 10 PE 环境”的所有下载地址都未能提供完好的文件，下载失败，请检查网络连接后再试（错误代码：404）。"},
  };
  for (const auto& c : cases) EXPECT_EQ(FetchFailureText(&item, c.code), c.text) << c.code;
}

TEST(FetchFailureText, AnItemWithoutAddressesSaysSoUnlessTheDiskOrTheEngineFailed) {
  const COnlinefileinfo item = Item(0);
  EXPECT_EQ(FetchFailureText(&item, 0), L"系统目录没有提供“Windows 10 PE 环境”的下载地址，无法下载。");
  EXPECT_EQ(FetchFailureText(&item, -1).find(L"下载组件无法启动"), 0u);
  EXPECT_EQ(FetchFailureText(&item, 1).find(L"下载目录所在的磁盘空间不足"), 0u);
}

TEST(FetchFailureText, WithoutAnItemOrTitleTheFileIsCalledTheNeededFile) {
  COnlinefileinfo untitled = Item();
  untitled.title.clear();
  EXPECT_EQ(FetchFailureText(&untitled, 6).find(L"“所需文件”下载完成后校验未通过"), 0u);
  EXPECT_EQ(FetchFailureText(nullptr, 2).find(L"“所需文件”的所有下载地址"), 0u);
}

// A full disk says how much space the rest of the file needs (its size less what a resumed
// download already has) and how much the download folder's disk has left.
TEST(FetchFailureText, AFullDiskSaysWhatIsNeededAndWhatIsLeft) {
  const COnlinefileinfo item = Item();
  const wchar_t* head = L"下载目录所在的磁盘空间不足，“Windows 10 PE 环境”未能下载完成";
  const wchar_t* tail = L"。\n已下载的文件都已保留，请清理磁盘空间后再次下载。";
  const struct {
    const char* name;
    SpaceShortfall space;
    const wchar_t* figures;
  } cases[] = {
      {"fresh", {4200 * kGiB / 1000, 0, 1100 * kGiB / 1000}, L"：需要 4.2 GB 可用空间，目标磁盘只剩 1.1 GB"},
      {"resumed", {5 * kGiB, 3 * kGiB, 512ull * 1024 * 1024}, L"：需要 2.0 GB 可用空间，目标磁盘只剩 512.0 MB"},
      {"nothing_left", {700ull * 1024 * 1024, 0, 0}, L"：需要 700.0 MB 可用空间，目标磁盘只剩 0.0 bytes"},
      {"size_unknown", {0, 0, 3 * kGiB}, L"：目标磁盘只剩 3.0 GB"},
      {"free_unknown", {2 * kGiB, 0, std::nullopt}, L"：需要 2.0 GB 可用空间"},
      {"all_fetched", {2 * kGiB, 2 * kGiB, std::nullopt}, L""},
      {"nothing_known", {}, L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FetchFailureText(&item, 1, c.space), std::wstring(head) + c.figures + tail) << c.name;
  }
  // The figures belong to the disk-full words only.
  EXPECT_EQ(FetchFailureText(&item, 2, cases[0].space), FetchFailureText(&item, 2));
}

}  // namespace
