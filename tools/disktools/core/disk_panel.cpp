#include "disk_panel.h"

#include <cstdio>

#include "tool_common.h"

namespace brisane::disktools {
namespace {

std::string WithForce(const PanelRequest& request, std::string arguments) {
  return request.force ? arguments + " /force" : arguments;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// bootice's report phrases, longest first where one holds another.
const char* const kPhrases[][2] = {
    {"the disk can start", "这个磁盘可以启动"},
    {"the disk cannot start as it is", "这个磁盘目前无法启动"},
    {"the MBR holds no boot code", "主引导记录中没有引导代码（BIOS 无法启动）"},
    {"no partition is active", "没有活动分区（BIOS 无法启动）"},
    {"the active partition holds no FAT file system", "活动分区上没有 FAT 文件系统"},
    {"cannot read the active partition's boot sector", "无法读取活动分区的引导扇区"},
    {"the active partition's boot sector holds no boot code", "活动分区的引导扇区中没有引导代码（BIOS 无法启动）"},
    {"no partition holds \\EFI\\BOOT\\BOOTX64.EFI", "没有分区含有 \\EFI\\BOOT\\BOOTX64.EFI（UEFI 无法启动）"},
    {"no partition holds ", "没有分区含有 "},
    {"problem: ", "问题："},
    {"partition ", "分区 "},
    {": start ", "：起始扇区 "},
    {" sectors (", " 扇区（"},
    {" MB), type ", " MB），类型 "},
    {", active", "，活动分区"},
    {", label \"", "，卷标 \""},
    {" MB free", " MB 可用"},
    {": FAT", "：FAT"},
    {", ", "，"},
};

}  // namespace

bool ParsePanelArgs(const std::vector<std::string>& args, PanelRequest& request, std::string& error) {
  const ToolArgs parsed = ParseToolArgs(args);
  request = PanelRequest{};
  if (!parsed.positional.empty()) {
    error = "unexpected argument " + parsed.positional.front();
    return false;
  }
  if (parsed.Has("partitions") == parsed.Has("boottest")) {
    error = "expected one of /partitions and /boottest";
    return false;
  }
  request.mode = parsed.Has("boottest") ? PanelMode::kBootTest : PanelMode::kPartitions;
  request.tool = parsed.Value("tool");
  if (request.tool.empty()) {
    error = "expected /tool=<boot-sector tool>";
    return false;
  }
  if (!ParseNumber(parsed.Value("disk"), request.disk)) {
    error = "expected /disk=<disk from 0>, not \"" + parsed.Value("disk") + "\"";
    return false;
  }
  request.iconSource = parsed.Value("icon");
  request.force = parsed.Has("force");
  return true;
}

std::string CheckArguments(const PanelRequest& request) {
  return WithForce(request, "/device=" + std::to_string(request.disk) + " /check");
}

std::string ActivateArguments(const PanelRequest& request, int partition) {
  return WithForce(request, "/device=" + std::to_string(request.disk) + ":" + std::to_string(partition) +
                                " /partitions /activate /quiet");
}

std::string BootCodeArguments(const PanelRequest& request) {
  return WithForce(request, "/device=" + std::to_string(request.disk) + " /mbr /install /quiet");
}

std::string TranslateToolReport(const std::string& report) {
  std::string out;
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const auto& phrase : kPhrases) ReplaceAll(line, phrase[0], phrase[1]);
    out += line + "\n";
    at = end + 1;
  }
  return out;
}

BootReport FormatBootReport(int exitCode, const std::string& toolOutput) {
  BootReport report;
  report.canStart = exitCode == kExitOk && toolOutput.find("the disk can start") != std::string::npos;
  std::string verdict;
  if (report.canStart) {
    verdict = "结论：这个U盘可以启动（BIOS 和 UEFI）。";
  } else if (toolOutput.find("the disk cannot start as it is") != std::string::npos) {
    verdict = "结论：这个U盘目前无法启动，问题见下。";
  } else if (exitCode == kExitRefused) {
    verdict = "结论：不允许检测这个磁盘。";
  } else {
    verdict = "结论：无法检测这个磁盘（退出码 " + std::to_string(exitCode) + "）。";
  }
  report.text = verdict + "\n\n" + TranslateToolReport(toolOutput);
  return report;
}

std::string FormatPartitionTable(std::uint32_t disk, std::uint64_t diskSectors, const Mbr& mbr) {
  char head[128];
  std::snprintf(head, sizeof head, "磁盘 %u：%llu MB\n", disk, static_cast<unsigned long long>(diskSectors / 2048));
  std::string table = DescribeMbr(mbr);
  if (table.empty()) table = "这个磁盘没有分区表或没有分区。\n";
  return head + TranslateToolReport(table);
}

}  // namespace brisane::disktools
