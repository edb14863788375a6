#include "usbmaker/make_disk_flows.h"

#include <cwchar>

#include "inventory/disk_manager.h"
#include "inventory/disk_texts.h"
#include "text/stored_text.h"
#include "util/ascii_case.h"
#include "util/command_line.h"
#include "util/path_text.h"
#include "util/text_helpers.h"

namespace brisane::usbmaker {
namespace {

using util::QuoteArgument;

constexpr unsigned kToolPause = 2000;  // the fixed wait after a tool run
constexpr int kNotRun = -2;            // the exit code of a run that did not start: the user stopped

// Names on the disk: the folder of the environment packages and their companions.
const wchar_t* PackageFolder() {
  return LW("brisane");
}
const wchar_t* ToolFolder() {
  return LW("brisane\\tools");
}
// Why an optional package is left out when its file is not there.
const wchar_t* NotDownloaded() {
  return LW("下载目录中没有这个文件");
}

// The programs a made disk carries so that it can be checked and repaired from itself.
const wchar_t* const* FixedFiles(int& count) {
  static const wchar_t* const files[] = {LW("gdisk.exe"),   LW("bootice.exe"),   LW("imgtool.exe"),  LW("packtool.exe"),
                                         LW("isotool.exe"), LW("usbwriter.exe"), LW("bdengine.dll"), LW("argecho.exe"),
                                         LW("p7zlib.dll"),  LW("brisane.ini"),   LW("readme.txt")};
  count = static_cast<int>(sizeof(files) / sizeof(files[0]));
  return files;
}

}  // namespace

// ---- portable pieces ----

std::uint32_t SizeInMB(std::uint64_t bytes) {
  const double mb = static_cast<double>(bytes) / 1024 / 1024;
  return mb >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(mb);
}

std::uint32_t SecondEntrySizeMB(const std::uint8_t (&sector)[512]) {
  const std::uint8_t* count = sector + 446 + 16 + 12;
  const std::uint32_t sectors = static_cast<std::uint32_t>(count[0]) | static_cast<std::uint32_t>(count[1]) << 8 |
                                static_cast<std::uint32_t>(count[2]) << 16 | static_cast<std::uint32_t>(count[3]) << 24;
  return sectors / 2048;
}

bool SecondFlowKeepsTable(const std::uint8_t (&sector)[512]) {
  struct Entry {
    std::uint32_t start = 0, count = 0;
  };
  Entry entries[4];
  for (int slot = 0; slot < 4; ++slot) {
    const std::uint8_t* e = sector + 446 + 16 * slot;
    for (int i = 0; i < 4; ++i) {
      entries[slot].start |= static_cast<std::uint32_t>(e[8 + i]) << (8 * i);
      entries[slot].count |= static_cast<std::uint32_t>(e[12 + i]) << (8 * i);
    }
    if (e[4] == 0) entries[slot].count = 0;
  }
  if (entries[0].count == 0 || entries[1].count == 0) return false;
  if (inventory::FirstEntryStartsFirst(sector)) return true;
  for (int slot = 1; slot < 4; ++slot) {
    if (entries[slot].count != 0 && entries[slot].start >= entries[0].start) return false;
  }
  return true;
}

int DotPercent(const std::wstring& firstRow) {
  int dots = 0;
  for (wchar_t c : firstRow)
    if (c == L'.') ++dots;
  return dots * 5;
}

std::wstring ConsoleToolArguments(int diskNumber, const std::wstring& imageFile, const std::wstring& extra) {
  const std::wstring name = LowerAscii(extra.empty() ? FileNameOf(imageFile) : extra);
  const std::size_t dot = name.rfind(L'.');
  const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
  // The three kinds with a partition of their own (the page's tool-option texts).
  struct Kind {
    const wchar_t* extension;
    const wchar_t* partition;
  };
  const Kind kinds[] = {{LW("wim"), LW("1")}, {LW("esd"), LW("1")}, {LW("bpk"), LW("2")}};
  for (const Kind& k : kinds) {
    if (extension == k.extension)
      return FormatText(LW("/disk=%d /part=%ls /name=\"%ls\" /apply \"%ls\""), diskNumber, k.partition, name.c_str(),
                        imageFile.c_str());
  }
  return FormatText(LW("/disk=%d /part=1 /apply \"%ls\""), diskNumber, imageFile.c_str());
}

// ---- helpers of the flows ----

std::wstring MakeDiskFlows::Tool(const wchar_t* name) const {
  return JoinPath(m_setup.workDir, name);
}

int MakeDiskFlows::Run(const std::wstring& tool, const std::wstring& arguments) {
  if (Stopped()) return kNotRun;
  return m_host.RunTool(tool, arguments);
}

int MakeDiskFlows::Console(const std::wstring& imgtool, const std::wstring& arguments, const std::wstring& prefix) {
  if (Stopped()) return kNotRun;
  return m_host.RunConsoleTool(imgtool, arguments, prefix);
}

bool MakeDiskFlows::Stopped() {
  if (!m_stopped && m_host.StopRequested()) m_stopped = true;
  return m_stopped;
}

int MakeDiskFlows::RunTwice(const std::wstring& tool, const std::wstring& arguments) {
  const int code = Run(tool, arguments);
  return code == 0 ? code : Run(tool, arguments);
}

void MakeDiskFlows::Diag(const std::wstring& head, int code, const std::wstring& tool, const std::wstring& arguments) {
  m_host.Diagnostic(FormatText(head.c_str(), code) + tool + L" " + arguments);
}

void MakeDiskFlows::Fail(const std::wstring& why) {
  if (m_failure.empty()) m_failure = why;
}

bool MakeDiskFlows::Succeeded(int code, const std::wstring& failure) {
  if (code == 0) return true;
  if (code != kNotRun) Fail(failure);
  return false;
}

bool MakeDiskFlows::Required(int code, const wchar_t* step) {
  return Succeeded(code, FormatText(LW("%ls没有完成（返回代码 %d）。"), step, code));
}

int MakeDiskFlows::RunStep(const wchar_t* status, const std::wstring& tool, const std::wstring& arguments,
                           const wchar_t* diag) {
  if (status) m_host.Status(status);
  const int code = Run(tool, arguments);
  Diag(diag, code, tool, arguments);
  m_host.Wait(kToolPause);
  return code;
}

void MakeDiskFlows::LeaveOut(const std::wstring& name, const std::wstring& why) {
  for (const std::wstring& known : m_leftOut)
    if (known.rfind(name + LW("（"), 0) == 0) return;
  m_leftOut.push_back(name + LW("（") + why + LW("）"));
}

bool MakeDiskFlows::StickGone(int code, const wchar_t* step) {
  if (code == 0 || code == kNotRun) return false;
  std::uint8_t sector[512];
  if (m_host.ReadFirstSector(m_setup.diskNumber, sector)) return false;
  Fail(FormatText(LW("%ls时读不到U盘（返回代码 %d），U盘可能已被拔出。"), step, code));
  return true;
}

void MakeDiskFlows::LeaveOutIfRefused(const FlowPackage& package, int code) {
  if (code != 0 && code != kNotRun) LeaveOut(package.fileName, FormatText(LW("imgtool 返回 %d"), code));
}

std::wstring MakeDiskFlows::CopyFailure(CopyOutcome outcome) {
  switch (outcome) {
    case CopyOutcome::kSourceMissing:
      return NotDownloaded();
    case CopyOutcome::kFolderMissing:
      return LW("无法在U盘上建立文件夹");
    default:
      return m_host.LastErrorText();
  }
}

// Each flow starts with its own failure text and left-out list; whether the disk was written
// stays for the whole run.
void MakeDiskFlows::StartFlow() {
  m_failure.clear();
  m_leftOut.clear();
}

bool MakeDiskFlows::HasPackages() const {
  return m_setup.packages.size() >= 5 && m_setup.usbIndex >= 0 &&
         static_cast<std::size_t>(m_setup.usbIndex) < m_setup.packages.size();
}

std::uint32_t MakeDiskFlows::Size(int index) const {
  return SizeInMB(m_setup.packages[static_cast<std::size_t>(index)].fileSize);
}

// The environment the image tool writes onto the disk: the USB package, the one the
// preparation fetched for it.
const FlowPackage& MakeDiskFlows::Environment() const {
  return m_setup.packages[static_cast<std::size_t>(m_setup.usbIndex)];
}

std::wstring MakeDiskFlows::PartitionPath(int partition) const {
  return inventory::PartitionPath(static_cast<std::uint32_t>(m_setup.diskNumber),
                                  static_cast<std::uint32_t>(partition));
}

bool MakeDiskFlows::FindRoot(int partition, bool refresh) {
  std::wstring root;
  if (!m_host.RootOfPartition(PartitionPath(partition), refresh, root)) {
    m_host.Diagnostic(FormatText(LW("没有找到分区 %ls 的盘符"), PartitionPath(partition).c_str()));
    Fail(FormatText(LW("分区完成后没有找到U盘第 %d 个分区的盘符。"), partition));
    return false;
  }
  m_targetRoot = root;
  m_host.Diagnostic(FormatText(LW("找到的分区根目录为:%ls"), root.c_str()));
  return true;
}

// Step 7: packages 0, 1 and 2 onto the disk with their companions. The disk's environment
// package must arrive (else the flow fails naming it); another one that is missing or whose
// copy fails is left out.
bool MakeDiskFlows::CopyPackages(const wchar_t* folder) {
  const wchar_t* companions[3] = {LW("packtool.exe"), LW("imgtool.exe"), LW("gdisk.exe")};
  const wchar_t* second[3] = {nullptr, LW("bootice.exe"), LW("isotool.exe")};
  for (int k = 0; k < 3; ++k) {
    if (Stopped()) return false;
    const FlowPackage& p = m_setup.packages[static_cast<std::size_t>(k)];
    const std::wstring destination = JoinPath(JoinPath(m_targetRoot, folder), p.fileName);
    const CopyOutcome outcome = m_host.CopyWithProgress(p, destination);
    if (outcome != CopyOutcome::kCopied) {
      const std::wstring why = CopyFailure(outcome);
      if (k == m_setup.usbIndex) {
        Fail(FormatText(LW("启动环境 %ls 没有放到U盘上：%ls。"), p.fileName.c_str(), why.c_str()));
        return false;
      }
      LeaveOut(p.fileName, why);
      continue;
    }
    const std::wstring tools = JoinPath(m_targetRoot, ToolFolder());
    m_host.CopyFileTo(Tool(companions[k]), JoinPath(tools, companions[k]), false);
    if (k == 0) m_host.RecordDigest(0, JoinPath(JoinPath(m_targetRoot, folder), LW("digest.ini")));
    if (second[k]) m_host.CopyFileTo(Tool(second[k]), JoinPath(tools, second[k]), false);
  }
  return true;
}

// Step 8: the fixed files, two of them hidden.
bool MakeDiskFlows::CopyFixedFiles(int count) {
  if (Stopped()) return false;
  m_host.Status(LW("正在复制U盘工具，请稍候 . . ."));
  int available = 0;
  const wchar_t* const* files = FixedFiles(available);
  if (count > available) count = available;
  const std::wstring tools = JoinPath(m_targetRoot, ToolFolder());
  for (int i = 0; i < count; ++i) m_host.CopyFileTo(Tool(files[i]), JoinPath(tools, files[i]), false);
  m_host.MakeHidden(JoinPath(tools, files[0]));
  m_host.MakeHidden(JoinPath(tools, files[1]));
  return true;
}

// Step 9: the marker file with the time the disk was made.
void MakeDiskFlows::WriteMarker(const std::wstring& folder) {
  const LocalTime t = m_host.Now();
  m_host.WriteTextFile(JoinPath(JoinPath(folder, PackageFolder()), LW("made.txt")),
                       FormatText(LW("制作时间=%04d-%02d-%02d %02d:%02d"), t.year, t.month, t.day, t.hour, t.minute));
  m_host.Diagnostic(LW("已写入制作标记文件"));
}

// Steps 3-5: the image tool looks at the disk, the partitions are deleted, the boot
// partition is made at the end of the disk.
bool MakeDiskFlows::DeleteAndCreateBoot(const std::wstring& imgtool, const std::wstring& gdisk, std::uint32_t bootSize,
                                        bool waitAfterDelete) {
  const int disk1 = m_setup.diskNumber + 1;
  m_host.Status(LW("正在读取U盘的分区，请稍候 . . ."));
  std::wstring args = FormatText(LW("/info /gdisk=%d"), disk1);
  int code = RunTwice(imgtool, args);
  m_host.Wait(kToolPause);
  Diag(LW("imgtool读取磁盘返回代码为:%d,命令行为:\r\n"), code, imgtool, args);

  args = FormatText(LW("%d /del /all /y"), disk1);
  code = RunTwice(gdisk, args);
  Diag(LW("gdisk删除分区返回代码为:%d,命令行为:\r\n"), code, gdisk, args);
  if (!Succeeded(code, LW("无法删除U盘上原有的分区，U盘没有改动。请关闭正在使用U盘的程序后再试。"))) return false;
  m_wrote = true;
  if (waitAfterDelete) m_host.Wait(kToolPause);

  return Required(
      RunStep(LW("正在创建UEFI分区，请稍候 . . ."), gdisk,
              FormatText(LW("%d /cre /pri /sz:%d /for /q /v:EFI /END /y"), disk1, static_cast<int>(bootSize)),
              LW("gdisk创建efi分区返回代码为:%d,命令行为:\r\n")),
      LW("创建启动分区"));
}

// Scheme 2 and the second flow: the environment's files and its BIOS boot sector onto the
// partition at `root`; either run failing fails the flow.
bool MakeDiskFlows::WriteEnvironment(const std::wstring& imgtool, const std::wstring& root) {
  const std::wstring environment = Environment().path;
  m_host.Status(LW("正在写入启动环境，请稍候 . . ."));
  std::wstring args = FormatText(LW("/apply %ls %ls\\"), QuoteArgument(environment, true).c_str(), root.c_str());
  int code = Run(imgtool, args);
  Diag(LW("imgtool写入启动环境返回代码为:%d,命令行为:\r\n"), code, imgtool, args);
  if (!Succeeded(
          code, FormatText(LW("启动环境 %ls 没有写入U盘（imgtool 返回 %d）。"), FileNameOf(environment).c_str(), code)))
    return false;
  m_host.Wait(kToolPause);
  m_host.Status(LW("正在写入启动扇区，请稍候 . . ."));
  args = FormatText(LW("/bootsect %ls %ls\\"), QuoteArgument(environment, true).c_str(), root.c_str());
  code = Run(imgtool, args);
  Diag(LW("imgtool写入启动扇区返回代码为:%d,命令行为:\r\n"), code, imgtool, args);
  if (!Succeeded(code, FormatText(LW("启动扇区（%ls 中的 boot\\bsect.bin）没有写入U盘（imgtool 返回 %d）。"),
                                  FileNameOf(environment).c_str(), code)))
    return false;
  m_host.Wait(kToolPause);
  return true;
}

// Scheme 1 steps 17-19: the environment (required), then the optional packages, with the
// console runner.
bool MakeDiskFlows::ConsoleRuns(const std::wstring& imgtool) {
  const int disk = m_setup.diskNumber;
  const std::wstring prefix = LW("正在写入启动环境");
  if (!Required(Console(imgtool, ConsoleToolArguments(disk, Environment().path, L""), prefix), LW("写入启动环境")))
    return false;
  if (!OptionalConsoleRun(imgtool, m_setup.packages[4], L"")) return false;

  struct Deploy {
    int index;
    int flag;
    const wchar_t* output;
  };
  const Deploy deploys[2] = {{2, 1, LW("brisane_pe2.bpk")}, {0, 0, LW("brisane_pe0.bpk")}};
  for (const Deploy& d : deploys) {
    if (Stopped()) return false;
    const FlowPackage& p = m_setup.packages[static_cast<std::size_t>(d.index)];
    const std::wstring output = JoinPath(m_setup.downloadDir, d.output);
    if (!DeployPackage(d.index, output, d.flag)) {
      LeaveOut(p.fileName, m_host.FileExists(p.path) ? LW("打包失败") : NotDownloaded());
      continue;
    }
    const int code = Console(imgtool, ConsoleToolArguments(disk, output, L""), LW("正在写入安装环境"));
    m_host.ForceDeleteFile(output);
    if (code == kNotRun || StickGone(code, LW("写入安装环境"))) return false;
    LeaveOutIfRefused(p, code);
  }
  if (!m_setup.extra.path.empty() && !OptionalConsoleRun(imgtool, m_setup.extra, m_setup.usbText1)) return false;
  return !Stopped();
}

// An optional package written with the console runner: left out when its file is missing or
// the run fails.
bool MakeDiskFlows::OptionalConsoleRun(const std::wstring& imgtool, const FlowPackage& package,
                                       const std::wstring& extra) {
  if (package.path.empty() || !m_host.FileExists(package.path)) {
    LeaveOut(package.fileName, NotDownloaded());
    return true;
  }
  const int code =
      Console(imgtool, ConsoleToolArguments(m_setup.diskNumber, package.path, extra), LW("正在写入启动环境"));
  if (StickGone(code, LW("写入可选内容"))) return false;
  LeaveOutIfRefused(package, code);
  return true;
}

// Steps 20-21: the data partition gets the volume label.
bool MakeDiskFlows::LabelDataPartition(int dataPartition) {
  if (Stopped()) return false;
  m_host.Status(LW("正在查找数据分区，请稍候 . . ."));
  std::wstring last;
  const int count = m_host.LettersOfDisk(m_setup.diskNumber, last);
  if (count <= 0) {
    m_host.Diagnostic(LW("U盘上没有找到盘符"));
    Fail(LW("制作完成后U盘上没有盘符。"));
    return false;
  }
  m_targetRoot = last;
  if (count >= 2) {
    std::wstring root;
    if (!m_host.RootOfPartition(PartitionPath(dataPartition), false, root)) {
      m_host.Diagnostic(FormatText(LW("没有找到分区 %ls 的盘符"), PartitionPath(dataPartition).c_str()));
      Fail(LW("制作完成后没有找到U盘数据分区的盘符。"));
      return false;
    }
    m_targetRoot = root;
  }
  m_host.Status(LW("正在设置U盘卷标，请稍候 . . ."));
  m_host.SetVolumeLabel(m_targetRoot + L"\\", m_setup.volumeLabel);
  m_host.Diagnostic(FormatText(LW("卷标 %ls 设置在 %ls"), m_setup.volumeLabel.c_str(), m_targetRoot.c_str()));
  return true;
}

// ---- the flows ----

bool MakeDiskFlows::Scheme1() {
  StartFlow();
  const std::wstring imgtool = Tool(LW("imgtool.exe")), gdisk = Tool(LW("gdisk.exe")),
                     bootice = Tool(LW("bootice.exe")), fourth = Tool(LW("imgtool.exe"));
  if (!HasPackages()) return false;
  const int usb = m_setup.usbIndex, disk = m_setup.diskNumber, disk1 = disk + 1;
  const std::uint32_t boot = Size(0) + Size(usb) + 100;
  const std::uint32_t total = Size(4) + Size(0) + Size(usb) + 80;
  m_host.Diagnostic(FormatText(LW("即将制作的磁盘编号为 %d"), disk));

  if (!DeleteAndCreateBoot(imgtool, gdisk, boot, false)) return false;
  if (!FindRoot(1, true)) return false;
  const std::wstring bootRoot = m_targetRoot;
  if (!CopyPackages(PackageFolder())) return false;
  m_host.Diagnostic(LW("安装环境已复制"));
  m_host.Diagnostic(FormatText(LW("即将复制工具到 %ls"), bootRoot.c_str()));
  if (!CopyFixedFiles(10)) return false;
  WriteMarker(bootRoot);

  struct Step {
    const wchar_t* status;
    std::wstring tool;
    std::wstring arguments;
    const wchar_t* diag;
    const wchar_t* required;           // the step's name when its failure fails the flow
    const wchar_t* checked = nullptr;  // the step's name when it fails the flow only with the stick gone
  };
  const Step steps[] = {
      {LW("正在创建环境分区，请稍候 . . ."), gdisk,
       FormatText(LW("%d /cre /pri /sz:%d /for /q /v:BRSPE /y"), disk1, int(total)),
       LW("gdisk创建环境分区返回代码为:%d,命令行为:\r\n"), LW("创建环境分区")},
      {LW("正在创建数据分区，请稍候 . . ."), gdisk, FormatText(LW("%d /cre /pri /sz:0 /for /q /v:DATA /y"), disk1),
       LW("gdisk创建数据分区返回代码为:%d,命令行为:\r\n"), LW("创建数据分区")},
      {LW("正在读取新的分区表，请稍候 . . ."), gdisk, FormatText(LW("%d /list"), disk1),
       LW("gdisk读取分区返回代码为:%d,命令行为:\r\n"), nullptr, LW("读取新的分区表")},
      {LW("正在写入主引导记录，请稍候 . . ."), bootice, FormatText(LW("/device=%d /mbr /install /quiet"), disk),
       LW("bootice写入主引导记录返回代码为:%d,命令行为:\r\n"), LW("写入主引导记录")},
      {LW("正在激活数据分区，请稍候 . . ."), bootice, FormatText(LW("/device=%d /partitions /activate /quiet"), disk),
       LW("bootice激活数据分区返回代码为:%d,命令行为:\r\n"), LW("激活启动分区")},
      {LW("正在写入启动扇区，请稍候 . . ."), fourth,
       FormatText(LW("/bootsect %ls /disk=%d /part=1"), QuoteArgument(Environment().path, true).c_str(), disk),
       LW("imgtool写入启动扇区返回代码为:%d,命令行为:\r\n"), LW("写入启动扇区")},
  };
  for (const Step& s : steps) {
    const int code = RunStep(s.status, s.tool, s.arguments, s.diag);
    if (s.required ? !Required(code, s.required) : code == kNotRun || (s.checked && StickGone(code, s.checked)))
      return false;
  }
  m_host.Status(LW("正在检查环境分区，请稍候 . . ."));
  const std::wstring check =
      FormatText(LW("/info /disk=%d /label=%ls /wait=%d /min=%d"), disk, LW("BRSPE"), 8, static_cast<int>(total) - 20);
  const int checked = Run(imgtool, check);
  Diag(LW("imgtool检查环境分区返回代码为:%d,命令行为:\r\n"), checked, imgtool, check);
  if (StickGone(checked, LW("检查环境分区"))) return false;

  if (!ConsoleRuns(imgtool)) return false;
  if (!LabelDataPartition(3)) return false;
  if (StickGone(Run(imgtool, LW("/info")), LW("最后检查U盘"))) return false;
  m_host.Status(LW("U盘启动盘制作完成"));
  return !Stopped();
}

bool MakeDiskFlows::Scheme2() {
  StartFlow();
  const std::wstring imgtool = Tool(LW("imgtool.exe")), gdisk = Tool(LW("gdisk.exe")), third = Tool(LW("bootice.exe"));
  if (!HasPackages()) return false;
  const int usb = m_setup.usbIndex, disk = m_setup.diskNumber, disk1 = disk + 1;
  const std::uint32_t boot = Size(4) + Size(0) + Size(usb) + 120;
  m_host.Diagnostic(FormatText(LW("即将制作的磁盘编号为 %d"), disk));

  if (!DeleteAndCreateBoot(imgtool, gdisk, boot, true)) return false;
  if (!FindRoot(1, true)) return false;
  const std::wstring bootRoot = m_targetRoot;
  if (!WriteEnvironment(imgtool, bootRoot)) return false;
  if (!CopyPackages(PackageFolder())) return false;
  if (!m_setup.extra.path.empty()) {
    const CopyOutcome extra =
        m_host.CopyWithProgress(m_setup.extra, JoinPath(JoinPath(bootRoot, PackageFolder()), m_setup.extra.fileName));
    if (extra != CopyOutcome::kCopied) LeaveOut(m_setup.extra.fileName, CopyFailure(extra));
  }
  m_host.Diagnostic(LW("安装环境已复制"));
  m_host.Diagnostic(FormatText(LW("即将复制工具到 %ls"), bootRoot.c_str()));
  if (!CopyFixedFiles(11)) return false;
  WriteMarker(bootRoot);

  m_host.Wait(kToolPause);
  std::wstring args = FormatText(LW("%d /list"), disk1);
  Diag(LW("gdisk读取分区返回代码为:%d,命令行为:\r\n"), Run(gdisk, args), gdisk, args);
  m_host.Wait(kToolPause);
  struct Step {
    const wchar_t* format;
    const wchar_t* required;
  };
  // The check reads the table only: the files copied last may not be on the disk yet.
  const Step steps[3] = {{LW("/device=%d /mbr /install /quiet"), LW("写入主引导记录")},
                         {LW("/device=%d /partitions /activate /quiet"), LW("激活启动分区")},
                         {LW("/device=%d /check"), nullptr}};
  for (const Step& s : steps) {
    const int code = RunStep(nullptr, third, FormatText(s.format, disk), LW("bootice返回代码为:%d,命令行为:\r\n"));
    if (s.required ? !Required(code, s.required) : code == kNotRun) return false;
  }
  if (!LabelDataPartition(1)) return false;
  Run(imgtool, LW("/info"));
  m_host.Status(LW("U盘启动盘制作完成"));
  return !Stopped();
}

bool MakeDiskFlows::Scheme3() {
  StartFlow();
  const std::wstring prep = Tool(LW("imgtool.exe")), writer = Tool(LW("usbwriter.exe"));
  const int disk = m_setup.diskNumber;
  m_host.Diagnostic(FormatText(LW("即将制作的磁盘编号为 %d"), disk));
  m_host.Status(LW("正在读取U盘的分区，请稍候 . . ."));
  const std::wstring args = FormatText(LW("/info /disk=%d"), disk);
  const int code = RunTwice(prep, args);
  m_host.Wait(kToolPause);
  Diag(LW("imgtool读取磁盘返回代码为:%d,命令行为:\r\n"), code, prep, args);

  if (!m_host.FileExists(m_setup.imagePath)) {
    BuildImageFile(m_setup.imagePath);
    if (Stopped()) return false;
    if (!m_host.FileExists(m_setup.imagePath)) {
      m_host.Diagnostic(FormatText(LW("ISO文件 %ls 不存在"), m_setup.imagePath.c_str()));
      Fail(FormatText(LW("ISO文件 %ls 不存在，也无法生成。"), m_setup.imagePath.c_str()));
      return false;
    }
  }
  if (Stopped()) return false;
  m_host.Status(LW("正在启动写入工具，请稍候 . . ."));
  switch (m_host.WriteWithWindowedTool(writer, QuoteArgument(m_setup.imagePath, true), disk)) {
    case WriterOutcome::kWritten:
      m_wrote = true;
      break;
    case WriterOutcome::kNotStarted:
      Fail(LW("写入工具没有启动，没有写入任何磁盘。"));
      return false;
    case WriterOutcome::kDiskNotListed:
      Fail(FormatText(LW("所选的U盘（磁盘 "
                         "%d）不在写入工具的磁盘列表中（写入工具只列出有盘符的U盘），写入工具已关闭，没有写入任何磁盘。"
                         "请换用其他模式制作。"),
                      disk));
      return false;
    case WriterOutcome::kNotSteered:
      Fail(LW("写入工具的窗口与预期的不同，没有开始写入，没有写入任何磁盘。"));
      return false;
    case WriterOutcome::kFailed:
      m_wrote = true;  // it may have started writing
      Fail(LW("写入工具没有完成写入。"));
      return false;
  }
  m_host.Wait(kToolPause);
  std::wstring last;
  if (m_host.LettersOfDisk(disk, last) <= 0) {
    m_host.Diagnostic(LW("U盘上没有找到盘符"));
    return true;
  }
  m_targetRoot = last;
  for (const wchar_t* name : {LW("boot\\bsect.bin"), LW("EFI\\BOOT\\BOOTX64.EFI"), LW("brisane\\made.txt")})
    m_host.MakeHidden(JoinPath(m_targetRoot, name));
  Run(prep, LW("/info"));
  m_host.Status(LW("U盘启动盘制作完成"));
  return true;
}

// The second flow keeps the disk's table: partition 1 is the user's, partition 2 becomes the
// boot partition (the environment, its boot sector, the packages), made active behind our
// MBR code.
bool MakeDiskFlows::SecondFlow() {
  StartFlow();
  const std::wstring toolX = Tool(LW("bootice.exe")), imgtool = Tool(LW("imgtool.exe"));
  const int disk = m_setup.diskNumber;
  m_host.Status(LW("正在检查U盘，请稍候 . . ."));
  if (!m_host.IsRemovable(disk)) {
    m_host.Diagnostic(LW("所选磁盘不是可移动磁盘"));
    Fail(LW("所选磁盘不是U盘，兼容模式只能用于U盘。"));
    return false;
  }
  if (!HasPackages()) return false;
  const std::uint32_t boot = Size(m_setup.usbIndex) + 100;
  m_host.Diagnostic(FormatText(LW("即将制作的磁盘编号为 %d"), disk));

  std::uint32_t number = 0;
  if (!QueryNumber(disk, number)) {
    if (Stopped()) return false;
    m_host.Diagnostic(LW("没有读到U盘的容量"));
    Fail(LW("无法读取U盘的容量（磁盘工具没有给出大小），U盘没有改动。请拔下U盘重新插入后再试。"));
    return false;
  }
  if (!FindRoot(1, true)) return false;
  std::uint8_t sector[512] = {};
  if (!m_host.ReadFirstSector(disk, sector)) {
    Fail(LW("无法读取U盘的分区表。"));
    return false;
  }
  if (!SecondFlowKeepsTable(sector)) {
    m_host.Diagnostic(LW("分区表中没有兼容模式需要的第一、第二个分区"));
    Fail(
        LW("兼容模式需要U盘上有两个分区（第二个分区用来放启动环境），这个U盘的分区表不是这样，U盘没有改动。请用一键制作"
           "。"));
    return false;
  }
  if (inventory::FirstPartitionOffsetMB(sector) < 1.0) {
    m_host.Diagnostic(LW("第一个分区的起始位置小于 1 MB"));
    Fail(LW("U盘的第一个分区起始位置不足 1 MB，请用一键制作。"));
    return false;
  }
  const std::uint32_t secondSize = SecondEntrySizeMB(sector);
  if (secondSize < boot) {
    m_host.Diagnostic(FormatText(LW("第二个分区 %u MB 小于需要的 %u MB"), secondSize, boot));
    Fail(FormatText(LW("U盘的第二个分区只有 %u MB，至少需要 %u MB。"), secondSize, boot));
    return false;
  }
  std::wstring root;
  if (!m_host.RootOfPartition(PartitionPath(2), true, root) &&
      !Succeeded(RunStep(LW("正在检查U盘的第二个分区，请稍候 . . ."), toolX, FormatText(LW("/device=%d /check"), disk),
                         LW("bootice检查分区返回代码为:%d,命令行为:\r\n")),
                 LW("U盘的第二个分区没有盘符，无法写入。")))
    return false;
  RunToolCheck(LW("bootice.exe"), FormatText(LW("/device=%d /check"), disk));
  if (!FindRoot(2, true)) return false;
  const std::wstring bootRoot = m_targetRoot;
  if (Stopped()) return false;
  m_wrote = true;
  if (!WriteEnvironment(imgtool, bootRoot)) return false;
  m_host.CopyFileTo(Tool(LW("bootice.exe")), JoinPath(JoinPath(bootRoot, ToolFolder()), LW("bootice.exe")), false);
  if (!CopyPackages(PackageFolder())) return false;
  m_host.Diagnostic(LW("安装环境已复制"));
  if (!CopyFixedFiles(10)) return false;
  WriteMarker(bootRoot);

  if (!Required(RunStep(LW("正在写入主引导记录，请稍候 . . ."), toolX,
                        FormatText(LW("/device=%d /mbr /install /quiet"), disk),
                        LW("bootice写入主引导记录返回代码为:%d,命令行为:\r\n")),
                LW("写入主引导记录")))
    return false;
  if (!FindRoot(1, true)) return false;
  if (!Required(RunStep(LW("正在激活启动分区，请稍候 . . ."), toolX,
                        FormatText(LW("/device=%d:2 /partitions /activate /quiet"), disk),
                        LW("bootice激活启动分区返回代码为:%d,命令行为:\r\n")),
                LW("激活启动分区")))
    return false;
  m_host.Status(LW("正在设置U盘卷标，请稍候 . . ."));
  m_host.SetVolumeLabel(m_targetRoot + L"\\", m_setup.volumeLabel);
  m_host.Diagnostic(FormatText(LW("卷标 %ls 设置在 %ls"), m_setup.volumeLabel.c_str(), m_targetRoot.c_str()));
  Run(imgtool, LW("/info"));
  m_host.Status(LW("U盘启动盘制作完成"));
  return !Stopped();
}

// ---- RunMakeDisk's choice of flows and its message ----

MakeDiskOutcome MakeDiskFlows::Run(int scheme, bool secondFlow) {
  MakeDiskOutcome out;
  m_wrote = false;
  m_stopped = false;
  if (secondFlow) {
    out.ok = SecondFlow();
  } else {
    switch (scheme) {
      case 0:
        // A flow that failed passes on to the next one, unless the user stopped the run.
        out.ok = Scheme1() || (!Stopped() && Scheme2()) || (!Stopped() && Scheme3());
        break;
      case 1:
        out.ok = Scheme1();
        break;
      case 2:
        out.ok = Scheme2();
        break;
      default:
        out.ok = Scheme3();
        break;
    }
  }
  if (out.ok) {
    out.message = secondFlow ? LW("兼容模式制作成功！U盘可以启动安装环境了。") : LW("U盘启动盘制作成功！");
    if (!m_leftOut.empty()) {
      out.message += LW("\r\n以下可选内容没有放到U盘上：");
      for (const std::wstring& item : m_leftOut) out.message += L"\r\n" + item;
    }
    return out;
  }
  out.stopDownload = !secondFlow;
  std::wstring text = secondFlow ? LW("兼容模式制作失败。") : LW("U盘启动盘制作失败。");
  if (m_stopped) {
    text = secondFlow ? LW("兼容模式制作已停止。") : LW("U盘启动盘制作已停止。");
    if (!m_wrote) text += LW("\r\nU盘没有改动。");
  } else if (!m_failure.empty()) {
    text += L"\r\n" + m_failure;
  }
  if (m_wrote) text += LW("\r\nU盘已经被改动，现在不能用来启动，请重新制作。");
  out.message = text;
  return out;
}

// ---- packages and the image file ----

bool MakeDiskFlows::DeployPackage(int index, const std::wstring& outputFile, int flag) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_setup.packages.size()) return false;
  const FlowPackage& p = m_setup.packages[static_cast<std::size_t>(index)];
  m_host.Status(
      FormatText(LW("正在打包 %ls，请稍候 . . ."), p.displayName.c_str()));  // its title, not the work file's name
  const std::wstring root = JoinPath(JoinPath(m_setup.workDir, LW("deploy")), p.id);
  const std::wstring folder = JoinPath(root, LW("files"));
  bool filled = false;
  if (m_host.FileExists(p.path)) {
    m_host.Status(FormatText(LW("正在准备 %ls，请稍候 . . ."), p.displayName.c_str()));
    if (m_host.CopyWithProgress(p, JoinPath(folder, p.fileName)) == CopyOutcome::kCopied) {
      m_host.RecordDigest(index, JoinPath(folder, LW("digest.ini")));
      // Two groups of companions; each ends with the file of its package.
      const wchar_t* ends[4] = {LW("imgtool.exe"), LW("bootice.exe"), LW("gdisk.exe"), LW("packtool.exe")};
      const wchar_t* last = ends[index >= 0 && index < 4 ? index : 0];
      m_host.CopyFileTo(Tool(LW("isotool.exe")), JoinPath(folder, LW("isotool.exe")), false);
      m_host.CopyFileTo(Tool(last), JoinPath(folder, last), true);
      filled = m_host.FileExists(JoinPath(folder, last));
    }
  }
  bool ok = false;
  if (filled) {
    const std::wstring packtool = Tool(LW("packtool.exe"));
    std::wstring args =
        FormatText(LW("/pack %ls %ls"), QuoteArgument(folder, true).c_str(), QuoteArgument(outputFile, true).c_str());
    if (flag == 1)
      args = FormatText(LW("/pack %ls /root=%ls %ls"), QuoteArgument(folder, true).c_str(), PackageFolder(),
                        QuoteArgument(outputFile, true).c_str());
    ok = Run(packtool, args) == 0;
  }
  m_host.DeleteFolderTree(root);
  return ok;
}

bool MakeDiskFlows::BuildImageFile(const std::wstring& imagePath) {
  const std::wstring name = FileNameOf(imagePath);
  m_host.Status(FormatText(LW("正在准备生成 %ls，请稍候 . . ."), name.c_str()));
  const std::wstring staging = JoinPath(m_setup.workDir, LW("isoroot"));
  const std::wstring imgtool = Tool(LW("imgtool.exe"));
  bool ok = false;
  if (HasPackages()) {
    m_host.CopyFileTo(Tool(LW("bootice.exe")), JoinPath(JoinPath(staging, ToolFolder()), LW("bootice.exe")), false);
    m_host.Status(LW("正在解开启动环境，请稍候 . . ."));
    const std::wstring environment = Environment().path;
    const bool unpacked = Run(imgtool, FormatText(LW("/apply %ls %ls"), QuoteArgument(environment, true).c_str(),
                                                  QuoteArgument(staging, true).c_str())) == 0;
    const FlowPackage& addOn = m_setup.packages[4];
    if (!m_host.FileExists(addOn.path)) {
      LeaveOut(addOn.fileName, NotDownloaded());
    } else {
      LeaveOutIfRefused(addOn, Run(imgtool, FormatText(LW("/apply %ls %ls"), QuoteArgument(addOn.path, true).c_str(),
                                                       QuoteArgument(staging, true).c_str())));
    }
    for (const wchar_t* tool : {LW("gdisk.exe"), LW("imgtool.exe"), LW("packtool.exe"), LW("isotool.exe")})
      m_host.CopyFileTo(Tool(tool), JoinPath(JoinPath(staging, ToolFolder()), tool), true);
    m_host.Status(LW("正在复制安装环境，请稍候 . . ."));
    const FlowPackage& usb = Environment();
    if (m_host.FileExists(usb.path)) {
      const std::wstring packages = JoinPath(staging, PackageFolder());
      m_host.CopyWithProgress(usb, JoinPath(packages, usb.fileName));
      m_host.CopyFileTo(Tool(LW("usbwriter.exe")), JoinPath(JoinPath(staging, ToolFolder()), LW("usbwriter.exe")),
                        false);
      m_host.CopyFileTo(Tool(LW("argecho.exe")), JoinPath(JoinPath(staging, ToolFolder()), LW("argecho.exe")), false);
      m_host.RecordDigest(m_setup.usbIndex, JoinPath(packages, LW("digest.ini")));
      if (!m_setup.extra.path.empty())
        m_host.CopyWithProgress(m_setup.extra, JoinPath(packages, m_setup.extra.fileName));
      WriteMarker(staging);
    }
    m_host.Status(FormatText(LW("正在生成 %ls，请稍候 . . ."), name.c_str()));
    const std::wstring isotool = Tool(LW("isotool.exe"));
    const std::wstring label = m_setup.volumeLabel.empty() ? std::wstring(LW("BRISANE")) : m_setup.volumeLabel;
    ok = unpacked &&
         Run(isotool, FormatText(LW("%ls %ls %ls"), QuoteArgument(staging, true).c_str(),
                                 QuoteArgument(label, true).c_str(), QuoteArgument(imagePath, true).c_str())) == 0;
  }
  m_host.Status(FormatText(ok ? LW("%ls 生成成功") : LW("%ls 生成失败"), name.c_str()));
  m_host.DeleteFolderTree(staging);
  return ok;
}

bool MakeDiskFlows::RunToolCheck(const std::wstring& toolName, const std::wstring& arguments) {
  return Run(Tool(toolName.c_str()), arguments) == 0;
}

bool MakeDiskFlows::QueryNumber(int value, std::uint32_t& number) {
  number = 0;
  const std::wstring gdisk = Tool(LW("gdisk.exe"));
  RunToolCheck(LW("bootice.exe"), FormatText(LW("/device=%d /check"), value));
  // gdisk's listing starts "disk <N>: <MB> MB": the disk's size.
  const std::wstring output = m_host.CaptureTool(gdisk, FormatText(LW("%d /list"), value + 1));
  const std::size_t at = output.find(L": ");
  if (at == std::wstring::npos) return false;
  std::size_t i = at + 2;
  std::uint64_t n = 0;
  bool digits = false;
  while (i < output.size() && output[i] >= L'0' && output[i] <= L'9' && n < 0xFFFFFFFFull) {
    n = n * 10 + static_cast<std::uint64_t>(output[i++] - L'0');
    digits = true;
  }
  if (!digits) return false;
  number = static_cast<std::uint32_t>(n > 0xFFFFFFFFull ? 0xFFFFFFFFull : n);
  return true;
}

}  // namespace brisane::usbmaker
