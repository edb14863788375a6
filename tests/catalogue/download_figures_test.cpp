// The download page's figures: the speed line with and without data flowing, and the totals
// a finished run shows.
#include <gtest/gtest.h>

#include "catalogue/download_figures.h"

using brisane::catalogue::RunTotals;
using brisane::catalogue::SpeedText;
using brisane::catalogue::TotalsOfRun;

TEST(DownloadFigures, SpeedNamesTheConnectionsOnlyWhileDataFlows) {
  struct Case {
    std::int64_t speed;
    int sources, sources2;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {0, 1, 0, L"0 KB/s"},  // waiting: no pair of connections that do nothing
      {0, 0, 0, L"0 KB/s"},
      {-5, 2, 2, L"0 KB/s"},  // an engine's nonsense is no speed either
      {1024 * 1024 + 200 * 1024, 3, 4, L"1.20MB/s（连接 3/4）"},
      {512, 1, 1, L"512.00bytes/s（连接 1/1）"},
  };
  for (const Case& c : cases) EXPECT_EQ(SpeedText(c.speed, c.sources, c.sources2), c.shown) << c.speed;
}

TEST(DownloadFigures, TotalsCountTheFilesTheRunFetchedAndAccepted) {
  COnlinefileinfo image, environment, extra, foundOnDisk;
  image.title = L"Windows 10 专业版";
  image.fileSize = 4ull << 30;
  image.state = 3;
  environment.title = L"Win10PE 安装环境";
  environment.fileSize = 300ull << 20;
  environment.state = 3;
  extra.title = L"常用软件";  // optional, its links all failed: skipped
  extra.fileSize = 0;
  extra.state = 1;
  foundOnDisk.title = L"已有文件";
  foundOnDisk.fileSize = 1 << 20;
  foundOnDisk.state = 2;

  const RunTotals totals = TotalsOfRun({&image, &environment, &extra, &foundOnDisk, nullptr});
  EXPECT_EQ(totals.files, 2);
  EXPECT_EQ(totals.bytes, (4ull << 30) + (300ull << 20));
  EXPECT_EQ(totals.titles, L"Windows 10 专业版、Win10PE 安装环境");

  const RunTotals none = TotalsOfRun({});
  EXPECT_EQ(none.files, 0);
  EXPECT_EQ(none.bytes, 0u);
  EXPECT_EQ(none.titles, L"");
}
