#include "catalogue/fetch_failure_text.h"

#include "catalogue/download_task_record.h"
#include "catalogue/package_fetcher.h"
#include "text/stored_text.h"
#include "util/text_helpers.h"

namespace brisane::catalogue {
namespace {

// "需要 4.2 GB 可用空间，目标磁盘只剩 1.1 GB", or the part of it that is known.
std::wstring SpaceFigures(const SpaceShortfall& space) {
  std::wstring text;
  if (space.size > space.fetched)
    text = FormatText(LW("需要 %ls 可用空间"), FormatByteSize(space.size - space.fetched).c_str());
  if (space.freeBytes) {
    if (!text.empty()) text += LW("，");
    text += FormatText(LW("目标磁盘只剩 %ls"), FormatByteSize(*space.freeBytes).c_str());
  }
  return text;
}

}  // namespace

std::wstring FetchFailureText(const COnlinefileinfo* item, int code, const SpaceShortfall& space) {
  const std::wstring title = item && !item->title.empty() ? item->title : std::wstring(LW("所需文件"));
  const wchar_t* named = title.c_str();
  if (code == kFetchCodeEngineUnavailable)
    return FormatText(LW("下载组件无法启动，下载未能开始，请重新打开本程序后再试（错误代码：%d）。"), code);
  if (code == kErrDiskFull) {
    const std::wstring figures = SpaceFigures(space);
    return FormatText(LW("下载目录所在的磁盘空间不足，“%ls”未能下载完成%ls%ls。\n"
                         "已下载的文件都已保留，请清理磁盘空间后再次下载。"),
                      named, figures.empty() ? L"" : LW("："), figures.c_str());
  }
  if (code == kErrNotSafe)
    return FormatText(LW("“%ls”未下载：与下载服务器的连接不安全（证书不受信任、已过期或与网址不符），"
                         "已拒绝连接（错误代码：%d）。"),
                      named, code);
  if (code == kErrTooManyRedirects)
    return FormatText(LW("“%ls”的下载地址不断跳转到其他地址（超过 %d 次，跳转成了循环），无法下载，"
                         "请稍后再试或向系统目录的提供者反映（错误代码：%d）。"),
                      named, kMaxRedirects, code);
  if (item && item->linkCount == 0) return FormatText(LW("系统目录没有提供“%ls”的下载地址，无法下载。"), named);
  if (code == kFetchCodeTooSmall)
    return FormatText(LW("“%ls”下载到的文件不足 5 MB，不是完整的文件，已删除，下载失败（错误代码：%d）。"), named,
                      code);
  if (code == kFetchCodeBadFile)
    return FormatText(LW("“%ls”下载完成后校验未通过（MD5 与系统目录不符），文件已删除，下载失败（错误代码：%d）。"),
                      named, code);
  return FormatText(LW("“%ls”的所有下载地址都未能提供完好的文件，下载失败，请检查网络连接后再试（错误代码：%d）。"),
                    named, code);
}

}  // namespace brisane::catalogue
