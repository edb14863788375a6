// The make-disk flows on a recording host: run orders and arguments, the scheme-0 chain,
// and the failures a user must hear about (a package that did not reach the disk, a disk
// left half made, a large second partition measured right).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "resources/wide_text.h"
#include "usbmaker/make_disk_flows.h"

using brisane::resources::WideToUtf8;
using namespace brisane::usbmaker;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

bool Has(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

struct FakeHost : FlowHost {
  std::vector<std::wstring> runs;  // "tool args" with the tool's file name only
  std::vector<std::wstring> diagnostics;
  std::vector<std::wstring> statuses;       // the page's status lines, in order
  std::vector<std::wstring> copies;         // destinations of CopyWithProgress
  std::map<std::wstring, int> exitCodes;    // by a part of the run text: the first match answers
  std::map<std::wstring, int> answersLeft;  // how many runs a rule answers (absent: every run)
  std::set<std::wstring> missing;           // package paths that are not there
  std::wstring failingCopy;                 // a package file whose copy fails
  std::wstring pulledAt;  // the stick is pulled out as the run with this text (or exactly this run) starts
  bool pulled = false;
  std::size_t pulledRun = 0;  // the index of the run it was pulled at
  std::map<std::wstring, std::wstring> roots{{L"\\Device\\Harddisk1\\Partition1", L"E:"},
                                             {L"\\Device\\Harddisk1\\Partition2", L"F:"},
                                             {L"\\Device\\Harddisk1\\Partition3", L"G:"}};
  int letters = 3;
  bool removable = true;
  std::uint8_t sector[512] = {};
  std::wstring label, labelRoot;
  unsigned waited = 0;

  static std::wstring Base(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
  }
  int Answer(const std::wstring& run) {
    for (auto& [part, code] : exitCodes) {
      if (!Has(run, part)) continue;
      auto left = answersLeft.find(part);
      if (left == answersLeft.end()) return code;
      if (left->second > 0) {
        --left->second;
        return code;
      }
    }
    return 0;
  }
  // A run on a stick that is gone fails as the disk tools do.
  bool Pulled(const std::wstring& run) {
    if (!pulledAt.empty() &&
        (run == pulledAt || (pulledAt.back() != L'$' && Has(run, pulledAt)) || run + L"$" == pulledAt) && !pulled) {
      pulled = true;
      pulledRun = runs.size() - 1;
    }
    return pulled;
  }
  int RunTool(const std::wstring& program, const std::wstring& arguments) override {
    runs.push_back(Base(program) + L" " + arguments);
    if (stopAfter == runs.back()) stopped = true;  // the user quits while this run goes on
    return Pulled(runs.back()) ? 5 : Answer(runs.back());
  }
  int RunConsoleTool(const std::wstring& tool, const std::wstring& arguments, const std::wstring&) override {
    runs.push_back(L"console " + Base(tool) + L" " + arguments);
    const int code = Pulled(runs.back()) ? 5 : Answer(runs.back());
    if (stopAfter == runs.back()) stopped = true;
    return code;
  }
  void Wait(unsigned ms) override { waited += ms; }
  bool StopRequested() override { return stopped; }
  void Status(const std::wstring& text) override { statuses.push_back(text); }
  void Diagnostic(const std::wstring& text) override { diagnostics.push_back(text); }
  bool RootOfPartition(const std::wstring& path, bool, std::wstring& root) override {
    auto it = roots.find(path);
    if (it == roots.end()) return false;
    root = it->second;
    return true;
  }
  int LettersOfDisk(int, std::wstring& last) override {
    last = L"G:";
    return letters;
  }
  bool IsRemovable(int) override { return removable; }
  bool ReadFirstSector(int, std::uint8_t (&out)[512]) override {
    std::copy(sector, sector + 512, out);
    return !pulled;
  }
  bool SetVolumeLabel(const std::wstring& root, const std::wstring& l) override {
    labelRoot = root;
    label = l;
    return true;
  }
  CopyOutcome CopyWithProgress(const FlowPackage& p, const std::wstring& destination) override {
    if (missing.count(p.path)) return CopyOutcome::kSourceMissing;
    if (p.path == failingCopy) return CopyOutcome::kFailed;
    copies.push_back(destination);
    return CopyOutcome::kCopied;
  }
  bool CopyFileTo(const std::wstring&, const std::wstring&, bool) override { return true; }
  bool FileExists(const std::wstring& path) override { return !missing.count(path); }
  void MakeHidden(const std::wstring&) override {}
  bool WriteTextFile(const std::wstring&, const std::wstring&) override { return true; }
  void ForceDeleteFile(const std::wstring&) override {}
  void DeleteFolderTree(const std::wstring&) override {}
  void RecordDigest(int, const std::wstring&) override {}
  LocalTime Now() override { return {2026, 12, 15, 9, 30}; }
  std::wstring LastErrorText() override { return L"disk full"; }
  std::wstring stopAfter;  // the run during which the user stops
  bool stopped = false;
  WriterOutcome writer = WriterOutcome::kWritten;
  std::wstring sizeListing = L"disk 2: 16000 MB\n";
  WriterOutcome WriteWithWindowedTool(const std::wstring& tool, const std::wstring& arguments, int disk) override {
    runs.push_back(L"window " + Base(tool) + L" " + arguments + L" disk " + std::to_wstring(disk));
    return writer;
  }
  std::wstring CaptureTool(const std::wstring& program, const std::wstring& arguments) override {
    runs.push_back(L"capture " + Base(program) + L" " + arguments);
    return sizeListing;
  }

  // The runs whose text contains `part`, in order.
  std::vector<std::wstring> RunsWith(const std::wstring& part) const {
    std::vector<std::wstring> out;
    for (const std::wstring& r : runs)
      if (Has(r, part)) out.push_back(r);
    return out;
  }
  std::size_t IndexOf(const std::wstring& part) const {
    for (std::size_t i = 0; i < runs.size(); ++i)
      if (Has(runs[i], part)) return i;
    return runs.size();
  }
};

FlowSetup DemoSetup() {
  FlowSetup s;
  s.diskNumber = 1;
  s.workDir = L"W:\\work";
  s.downloadDir = L"D:\\BrisaneDown";
  s.volumeLabel = L"BRISANE";
  s.usbIndex = 2;
  const wchar_t* names[5] = {L"brs7pe.wim", L"brs8pe.wim", L"brs10pe.wim", L"brs832pe.wim", L"ud.zip"};
  const wchar_t* titles[5] = {L"Win7PE 安装环境", L"Win8PE 安装环境", L"Win10PE 安装环境", L"Win8PE 32位安装环境",
                              L"U盘启动组件"};
  const std::uint64_t sizes[5] = {300 * kMiB, 200 * kMiB, 500 * kMiB, 100 * kMiB, 64 * kMiB};
  for (int i = 0; i < 5; ++i) {
    FlowPackage p;
    p.id = names[i];
    p.fileName = names[i];
    p.displayName = titles[i];
    p.path = std::wstring(L"D:\\BrisaneDown\\") + names[i];
    p.fileSize = sizes[i];
    s.packages.push_back(p);
  }
  return s;
}

void SetEntry(std::uint8_t (&sector)[512], int slot, std::uint32_t first, std::uint32_t count) {
  std::uint8_t* e = sector + 446 + 16 * slot;
  e[4] = 0x0C;
  for (int i = 0; i < 4; ++i) {
    e[8 + i] = static_cast<std::uint8_t>(first >> (8 * i));
    e[12 + i] = static_cast<std::uint8_t>(count >> (8 * i));
  }
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

// The table the second flow keeps, as on a stick from the shop: partition 1 first (1000 MB),
// partition 2 behind it (700 MB).
void TwoPartitions(FakeHost& host) {
  SetEntry(host.sector, 0, 2048, 1000 * 2048);
  SetEntry(host.sector, 1, 1002 * 2048, 700 * 2048);
}

}  // namespace

TEST(MakeDiskFlows, Scheme1RunsTheToolsInOrderAndLabelsTheDataPartition) {
  FakeHost host;
  MakeDiskFlows flows(host, DemoSetup());
  const MakeDiskOutcome out = flows.Run(1, false);
  ASSERT_TRUE(out.ok) << WideToUtf8(out.message);
  const std::vector<std::wstring> expected = {
      L"imgtool.exe /info /gdisk=2",
      L"gdisk.exe 2 /del /all /y",
      L"gdisk.exe 2 /cre /pri /sz:900 /for /q /v:EFI /END /y",  // 300 + 500 + 100
      L"gdisk.exe 2 /cre /pri /sz:944 /for /q /v:BRSPE /y",     // 64 + 300 + 500 + 80
      L"gdisk.exe 2 /cre /pri /sz:0 /for /q /v:DATA /y",
      L"gdisk.exe 2 /list",
      L"bootice.exe /device=1 /mbr /install /quiet",
      L"bootice.exe /device=1 /partitions /activate /quiet",
      L"imgtool.exe /bootsect \"D:\\BrisaneDown\\brs10pe.wim\" /disk=1 /part=1",
      L"imgtool.exe /info /disk=1 /label=BRSPE /wait=8 /min=924",
      L"console imgtool.exe /disk=1 /part=1 /name=\"brs10pe.wim\" /apply \"D:\\BrisaneDown\\brs10pe.wim\"",
      L"console imgtool.exe /disk=1 /part=1 /apply \"D:\\BrisaneDown\\ud.zip\"",
  };
  ASSERT_GE(host.runs.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(WideToUtf8(host.runs[i]), WideToUtf8(expected[i])) << i;
  // The packed packages go onto the environment partition, then the last run.
  EXPECT_LT(host.IndexOf(L"packtool.exe /pack"), host.IndexOf(L"/part=2 /name=\"brisane_pe2.bpk\""));
  EXPECT_EQ(WideToUtf8(host.runs.back()), "imgtool.exe /info");
  EXPECT_EQ(host.copies.size(), 3u + 2u);  // three onto the disk, two into package folders
  EXPECT_EQ(WideToUtf8(host.copies[2]), "E:\\brisane\\brs10pe.wim");
  EXPECT_EQ(WideToUtf8(host.labelRoot), "G:\\");
  EXPECT_EQ(WideToUtf8(host.label), "BRISANE");
  EXPECT_GE(host.waited, 14000u);  // the fixed pauses between the runs
}

TEST(MakeDiskFlows, DeleteRefusedTwiceEndsScheme1BeforeAnythingIsCreated) {
  FakeHost host;
  host.exitCodes[L"/del /all"] = 2;
  MakeDiskFlows flows(host, DemoSetup());
  const MakeDiskOutcome out = flows.Run(1, false);
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(out.stopDownload);
  EXPECT_EQ(host.RunsWith(L"/del /all").size(), 2u);
  EXPECT_TRUE(host.RunsWith(L"/cre").empty());
  EXPECT_FALSE(Has(out.message, L"重新制作")) << "nothing was written";
}

TEST(MakeDiskFlows, SchemeZeroFallsThroughToScheme2WhenTheFirstDeleteIsRefusedTwice) {
  FakeHost host;
  host.exitCodes[L"/del /all"] = 5;
  host.answersLeft[L"/del /all"] = 2;
  MakeDiskFlows flows(host, DemoSetup());
  const MakeDiskOutcome out = flows.Run(0, false);
  ASSERT_TRUE(out.ok) << WideToUtf8(out.message);
  EXPECT_EQ(host.RunsWith(L"/del /all").size(), 3u);
  // Scheme 2: one partition of 64 + 300 + 500 + 120 MB, the environment written onto it.
  EXPECT_EQ(host.RunsWith(L"/sz:984 /for /q /v:EFI /END").size(), 1u);
  EXPECT_EQ(host.RunsWith(L"/v:BRSPE").size(), 0u);
  EXPECT_LT(host.IndexOf(L"/apply \"D:\\BrisaneDown\\brs10pe.wim\" E:\\"),
            host.IndexOf(L"/bootsect \"D:\\BrisaneDown\\brs10pe.wim\" E:\\"));
  EXPECT_EQ(WideToUtf8(host.labelRoot), "E:\\") << "scheme 2 labels its one partition";
}

// The environment must reach the disk; an optional package that is missing or fails is
// left out and named, and the stick is still made.
TEST(MakeDiskFlows, OptionalPackagesAreLeftOutByNameTheEnvironmentIsRequired) {
  struct Case {
    const char* name;
    int scheme;
    std::function<void(FakeHost&)> change;
    bool ok;
    std::vector<std::wstring> named;  // in the message
  };
  const Case cases[] = {
      {"a failed copy of an optional package",
       1,
       [](FakeHost& h) { h.failingCopy = L"D:\\BrisaneDown\\brs8pe.wim"; },
       true,
       {L"没有放到U盘上", L"brs8pe.wim（disk full）"}},
      {"a missing optional package",
       1,
       [](FakeHost& h) { h.missing.insert(L"D:\\BrisaneDown\\brs8pe.wim"); },
       true,
       {L"brs8pe.wim（下载目录中没有这个文件）"}},
      {"the add-on package missing",
       1,
       [](FakeHost& h) { h.missing.insert(L"D:\\BrisaneDown\\ud.zip"); },
       true,
       {L"ud.zip（下载目录中没有这个文件）"}},
      {"the add-on package refused by the image tool",
       1,
       [](FakeHost& h) { h.exitCodes[L"apply \"D:\\BrisaneDown\\ud.zip"] = 3; },
       true,
       {L"ud.zip（imgtool 返回 3）"}},
      {"a package that cannot be packed",
       1,
       [](FakeHost& h) { h.exitCodes[L"packtool.exe /pack"] = 3; },
       true,
       {L"brs10pe.wim（打包失败）", L"brs7pe.wim（打包失败）"}},
      {"the environment's copy fails",
       1,
       [](FakeHost& h) { h.failingCopy = L"D:\\BrisaneDown\\brs10pe.wim"; },
       false,
       {L"brs10pe.wim", L"disk full", L"重新制作"}},
      {"the environment missing",
       2,
       [](FakeHost& h) { h.missing.insert(L"D:\\BrisaneDown\\brs10pe.wim"); },
       false,
       {L"brs10pe.wim", L"重新制作"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    c.change(host);
    MakeDiskFlows flows(host, DemoSetup());
    const MakeDiskOutcome out = flows.Run(c.scheme, false);
    EXPECT_EQ(out.ok, c.ok) << WideToUtf8(out.message);
    EXPECT_EQ(Has(out.message, L"制作成功"), c.ok) << WideToUtf8(out.message);
    for (const std::wstring& part : c.named) EXPECT_TRUE(Has(out.message, part)) << WideToUtf8(out.message);
    if (!c.ok) {
      EXPECT_TRUE(host.RunsWith(L"bootice").empty()) << "the flow stopped at the copy";
    }
  }
  FakeHost host;
  host.missing.insert(L"D:\\BrisaneDown\\ud.zip");
  MakeDiskFlows flows(host, DemoSetup());
  ASSERT_TRUE(flows.Run(1, false).ok);
  EXPECT_TRUE(host.RunsWith(L"ud.zip").empty()) << "no tool is run on a file that is not there";
}

// The status lines a user watches speak of the packages by their titles and of the steps in
// plain words: no file of the download folder or work folder, no tool.
TEST(MakeDiskFlows, StatusLinesNameNoFileAndNoTool) {
  for (int scheme : {1, 2}) {
    SCOPED_TRACE(scheme);
    FakeHost host;
    MakeDiskFlows flows(host, DemoSetup());
    ASSERT_TRUE(flows.Run(scheme, false).ok);
    ASSERT_FALSE(host.statuses.empty());
    bool titled = false;
    for (const std::wstring& line : host.statuses) {
      for (const wchar_t* internal :
           {L".wim", L".zip", L".bpk", L".exe", L"bootice", L"gdisk", L"imgtool", L"packtool"})
        EXPECT_FALSE(Has(line, internal)) << WideToUtf8(line);
      titled = titled || Has(line, L"Win10PE 安装环境");
    }
    if (scheme == 1) EXPECT_TRUE(titled) << "the packed environment is named by its title";
  }
}

// A required step the tool refuses fails the flow, naming the step; later tools do not run.
TEST(MakeDiskFlows, ARefusedRequiredStepFailsTheRunNamingIt) {
  struct Case {
    int scheme;
    bool secondFlow;
    const wchar_t* refused;  // a part of the run text
    const wchar_t* step;     // what the message names
  };
  const Case cases[] = {
      {1, false, L"/v:EFI /END", L"创建启动分区"},
      {1, false, L"/v:BRSPE", L"创建环境分区"},
      {1, false, L"/mbr /install", L"写入主引导记录"},
      {1, false, L"/partitions /activate", L"激活启动分区"},
      {1, false, L"/bootsect", L"写入启动扇区"},
      {1, false, L"console imgtool.exe /disk=1 /part=1 /name=\"brs10pe.wim\"", L"写入启动环境"},
      {2, false, L"/mbr /install", L"写入主引导记录"},
      {2, false, L"/partitions /activate", L"激活启动分区"},
      {0, true, L"/mbr /install", L"写入主引导记录"},
      {0, true, L"/device=1:2 /partitions /activate", L"激活启动分区"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.refused));
    FakeHost host;
    host.exitCodes[c.refused] = 3;
    TwoPartitions(host);
    MakeDiskFlows flows(host, DemoSetup());
    const MakeDiskOutcome out = flows.Run(c.scheme, c.secondFlow);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(Has(out.message, c.step)) << WideToUtf8(out.message);
    EXPECT_TRUE(Has(out.message, L"返回代码 3")) << WideToUtf8(out.message);
    EXPECT_TRUE(Has(out.message, L"重新制作")) << WideToUtf8(out.message);
    EXPECT_NE(WideToUtf8(host.runs.back()), "imgtool.exe /info") << "the flow went on";
  }
}

// The stick pulled out between two runs: a run the flow could go past on a stick still there
// (a check, an optional package) fails the flow, naming the step; no success is claimed and
// the user is told to make the stick again.
TEST(MakeDiskFlows, AStickPulledMidFlowFailsAtTheNextStepNamingIt) {
  struct Case {
    const wchar_t* pulledAt;  // a part of the run text ("...$": exactly that run)
    const wchar_t* step;      // what the message names
  };
  const Case cases[] = {
      {L"gdisk.exe 2 /list", L"读取新的分区表"},
      {L"/info /disk=1 /label=BRSPE", L"检查环境分区"},
      {L"console imgtool.exe /disk=1 /part=2 /name=\"brisane_pe2.bpk\"", L"写入安装环境"},
      {L"imgtool.exe /info$", L"最后检查U盘"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.pulledAt));
    FakeHost host;
    host.pulledAt = c.pulledAt;
    MakeDiskFlows flows(host, DemoSetup());
    const MakeDiskOutcome out = flows.Run(1, false);
    EXPECT_TRUE(host.pulled) << "the run happened";
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(Has(out.message, L"成功")) << WideToUtf8(out.message);
    EXPECT_TRUE(Has(out.message, c.step)) << WideToUtf8(out.message);
    EXPECT_TRUE(Has(out.message, L"读不到U盘")) << WideToUtf8(out.message);
    EXPECT_TRUE(Has(out.message, L"重新制作")) << WideToUtf8(out.message);
    EXPECT_EQ(host.runs.size(), host.pulledRun + 1)
        << "nothing ran after the failed step: " << WideToUtf8(host.runs.back());
  }
  // The same failures on a stick that is still there leave the flow going (a left-out package).
  FakeHost host;
  host.exitCodes[L"/disk=1 /part=2 /name=\"brisane_pe2.bpk\""] = 3;
  MakeDiskFlows flows(host, DemoSetup());
  EXPECT_TRUE(flows.Run(1, false).ok);
}

// Scheme 0: once a scheme wrote the disk, the message keeps saying so even when the last
// scheme of the chain failed before writing.
TEST(MakeDiskFlows, TheChainRemembersThatTheDiskWasWritten) {
  FakeHost host;
  host.exitCodes[L"/mbr /install"] = 3;  // schemes 1 and 2 fail after the wipe
  host.writer = WriterOutcome::kDiskNotListed;
  MakeDiskFlows flows(host, DemoSetup());
  const MakeDiskOutcome out = flows.Run(0, false);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(host.RunsWith(L"window usbwriter.exe").size(), 1u);
  EXPECT_TRUE(Has(out.message, L"不在写入工具的磁盘列表中")) << WideToUtf8(out.message);
  EXPECT_TRUE(Has(out.message, L"重新制作")) << WideToUtf8(out.message);
}

// Scheme 3 asks the writing tool for the chosen disk by number; a disk it does not list ends
// the flow with a message, nothing written.
TEST(MakeDiskFlows, Scheme3AsksTheWriterForTheDiskByNumber) {
  struct Case {
    WriterOutcome writer;
    bool ok;
    const wchar_t* says;
    bool changed;
  };
  const Case cases[] = {
      {WriterOutcome::kWritten, true, L"制作成功", false},
      {WriterOutcome::kDiskNotListed, false, L"不在写入工具的磁盘列表中", false},
      {WriterOutcome::kNotSteered, false, L"没有开始写入", false},
      {WriterOutcome::kNotStarted, false, L"写入工具没有启动", false},
      {WriterOutcome::kFailed, false, L"写入工具没有完成写入", true},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.writer = c.writer;
    FlowSetup setup = DemoSetup();
    setup.imagePath = L"D:\\BrisaneDown\\made.iso";
    MakeDiskFlows flows(host, setup);
    const MakeDiskOutcome out = flows.Run(3, false);
    EXPECT_EQ(out.ok, c.ok);
    EXPECT_TRUE(Has(out.message, c.says)) << WideToUtf8(out.message);
    EXPECT_EQ(Has(out.message, L"重新制作"), c.changed) << WideToUtf8(out.message);
    EXPECT_EQ(WideToUtf8(host.RunsWith(L"window").at(0)), "window usbwriter.exe \"D:\\BrisaneDown\\made.iso\" disk 1");
  }
}

// The user quits: the running tool ends, no other starts, and the message says whether the
// disk must be made again.
TEST(MakeDiskFlows, AStopEndsTheFlowAfterTheRunningTool) {
  struct Case {
    int scheme;
    bool secondFlow;
    const wchar_t* stopDuring;
    bool changed;
  };
  const Case cases[] = {
      {1, false, L"gdisk.exe 2 /list", true},
      {1, false, L"imgtool.exe /info /gdisk=2", false},
      {0, false, L"gdisk.exe 2 /list", true},  // the chain does not go on to scheme 2
      {2, false, L"bootice.exe /device=1 /mbr /install /quiet", true},
      {1, false, L"console imgtool.exe /disk=1 /part=1 /name=\"brs10pe.wim\" /apply \"D:\\BrisaneDown\\brs10pe.wim\"",
       true},
      {0, true, L"bootice.exe /device=1 /mbr /install /quiet", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.stopDuring));
    FakeHost host;
    host.stopAfter = c.stopDuring;
    TwoPartitions(host);
    MakeDiskFlows flows(host, DemoSetup());
    const MakeDiskOutcome out = flows.Run(c.scheme, c.secondFlow);
    EXPECT_FALSE(out.ok);
    ASSERT_FALSE(host.runs.empty());
    EXPECT_EQ(WideToUtf8(host.runs.back()), WideToUtf8(c.stopDuring)) << "a tool started after the stop";
    EXPECT_TRUE(Has(out.message, L"已停止")) << WideToUtf8(out.message);
    EXPECT_EQ(Has(out.message, L"请重新制作"), c.changed) << WideToUtf8(out.message);
    EXPECT_EQ(Has(out.message, L"U盘没有改动"), !c.changed) << WideToUtf8(out.message);
  }
}

TEST(MakeDiskFlows, FewerThanFivePackagesEndTheFlowWithoutARun) {
  FakeHost host;
  FlowSetup setup = DemoSetup();
  setup.packages.resize(4);
  MakeDiskFlows flows(host, setup);
  EXPECT_FALSE(flows.Run(1, false).ok);
  EXPECT_TRUE(host.runs.empty());
}

TEST(MakeDiskFlows, DebugDiagnosticOfTheDeleteShowsTheCodeAndTheCommandLine) {
  FakeHost host;
  MakeDiskFlows flows(host, DemoSetup());
  flows.Scheme1();
  bool found = false;
  for (const std::wstring& d : host.diagnostics) {
    if (d.rfind(L"gdisk删除分区返回代码为:0,命令行为:\r\n", 0) == 0) {
      found = true;
      EXPECT_TRUE(Has(d, L"gdisk.exe 2 /del /all /y")) << WideToUtf8(d);
    }
  }
  EXPECT_TRUE(found);
}

TEST(MakeDiskFlows, SecondFlowMeasuresTheSecondPartitionByItsWholeSectorCount) {
  struct Case {
    std::uint32_t sectors;
    bool accepted;
  };
  // Boot size: 500 + 100 MB. 8 GiB has no bits 11-22 set; 4 GiB + 599 MB has them at 599.
  const Case cases[] = {
      {8u * 1024 * 1024 * 2, true}, {(4096u + 599) * 2048, true}, {599 * 2048, false}, {600 * 2048, true}};
  for (const Case& c : cases) {
    FakeHost host;
    SetEntry(host.sector, 0, 2048, 1000 * 2048);
    SetEntry(host.sector, 1, 1002 * 2048, c.sectors);
    MakeDiskFlows flows(host, DemoSetup());
    const MakeDiskOutcome out = flows.Run(0, true);
    EXPECT_EQ(out.ok, c.accepted) << c.sectors << " " << WideToUtf8(out.message);
    EXPECT_FALSE(out.stopDownload);
    EXPECT_EQ(SecondEntrySizeMB(host.sector), c.sectors / 2048);
  }
}

// The second flow on the table scheme 1 leaves (partition 1 at the end of the disk) and on
// tables it cannot keep; a size query that gives nothing is reported as such.
TEST(MakeDiskFlows, SecondFlowTablesAndSizeQuery) {
  struct Case {
    const char* name;
    std::vector<std::array<std::uint32_t, 3>> entries;  // slot, first sector, sector count
    std::wstring listing;
    bool ok;
    const wchar_t* says;
  };
  const Case cases[] = {
      {"scheme 1's layout",
       {{0, 3000 * 2048, 900 * 2048}, {1, 2048, 944 * 2048}, {2, 946 * 2048, 2000 * 2048}},
       L"disk 2: 16000 MB\n",
       true,
       L"兼容模式制作成功"},
      {"a shop stick with two partitions",
       {{0, 2048, 1000 * 2048}, {1, 1002 * 2048, 700 * 2048}},
       L"disk 2: 16000 MB\n",
       true,
       L"兼容模式制作成功"},
      {"one partition only", {{0, 2048, 3000 * 2048}}, L"disk 2: 16000 MB\n", false, L"没有改动"},
      {"partition 1 between the others",
       {{0, 1500 * 2048, 500 * 2048}, {1, 2048, 900 * 2048}, {2, 3000 * 2048, 900 * 2048}},
       L"disk 2: 16000 MB\n",
       false,
       L"请用一键制作"},
      {"the size query gives no number",
       {{0, 2048, 1000 * 2048}, {1, 1002 * 2048, 700 * 2048}},
       L"gdisk: cannot open\n",
       false,
       L"无法读取U盘的容量"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    for (const auto& e : c.entries) SetEntry(host.sector, static_cast<int>(e[0]), e[1], e[2]);
    host.sizeListing = c.listing;
    MakeDiskFlows flows(host, DemoSetup());
    const MakeDiskOutcome out = flows.Run(0, true);
    EXPECT_EQ(out.ok, c.ok) << WideToUtf8(out.message);
    EXPECT_TRUE(Has(out.message, c.says)) << WideToUtf8(out.message);
    EXPECT_FALSE(Has(out.message, L"剩余空间不足")) << WideToUtf8(out.message);
    if (!c.ok) {
      EXPECT_TRUE(host.RunsWith(L"/apply").empty()) << "nothing written";
    }
  }
}

TEST(MakeDiskFlows, SecondFlowRefusesAFixedDisk) {
  FakeHost host;
  host.removable = false;
  MakeDiskFlows flows(host, DemoSetup());
  const MakeDiskOutcome out = flows.Run(0, true);
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(host.runs.empty());
}

TEST(MakeDiskFlows, ConsoleArgumentsFollowTheImageKind) {
  EXPECT_EQ(WideToUtf8(ConsoleToolArguments(2, L"C:\\x\\Boot.WIM", L"")),
            "/disk=2 /part=1 /name=\"boot.wim\" /apply \"C:\\x\\Boot.WIM\"");
  EXPECT_EQ(WideToUtf8(ConsoleToolArguments(2, L"C:\\x\\pe.bpk", L"")),
            "/disk=2 /part=2 /name=\"pe.bpk\" /apply \"C:\\x\\pe.bpk\"");
  EXPECT_EQ(WideToUtf8(ConsoleToolArguments(3, L"C:\\x\\image.iso", L"")),
            "/disk=3 /part=1 /apply \"C:\\x\\image.iso\"");
  // The extra text decides the kind.
  EXPECT_EQ(WideToUtf8(ConsoleToolArguments(3, L"C:\\x\\file", L"Extra.ESD")),
            "/disk=3 /part=1 /name=\"extra.esd\" /apply \"C:\\x\\file\"");
}

TEST(MakeDiskFlows, DotsGiveFivePercentEach) {
  EXPECT_EQ(DotPercent(L".........."), 50);
  EXPECT_EQ(DotPercent(L"...................."), 100);
  EXPECT_EQ(DotPercent(L""), 0);
  EXPECT_EQ(DotPercent(L"..  x. "), 15);
}

TEST(MakeDiskFlows, SizesAreTruncatedMegabytes) {
  EXPECT_EQ(SizeInMB(300 * kMiB), 300u);
  EXPECT_EQ(SizeInMB(300 * kMiB - 1), 299u);
  EXPECT_EQ(SizeInMB(0), 0u);
}

TEST(MakeDiskFlows, SecondFlowMakesPartition2TheBootPartitionBehindOurBootCode) {
  FakeHost host;
  TwoPartitions(host);
  MakeDiskFlows flows(host, DemoSetup());
  const MakeDiskOutcome out = flows.Run(0, true);
  ASSERT_TRUE(out.ok) << WideToUtf8(out.message);
  EXPECT_TRUE(host.RunsWith(L"/del").empty()) << "the table is kept";
  const std::size_t apply = host.IndexOf(L"imgtool.exe /apply \"D:\\BrisaneDown\\brs10pe.wim\" F:\\");
  const std::size_t bootsect = host.IndexOf(L"imgtool.exe /bootsect \"D:\\BrisaneDown\\brs10pe.wim\" F:\\");
  const std::size_t mbr = host.IndexOf(L"bootice.exe /device=1 /mbr /install /quiet");
  const std::size_t activate = host.IndexOf(L"bootice.exe /device=1:2 /partitions /activate /quiet");
  EXPECT_LT(apply, bootsect);
  EXPECT_LT(bootsect, mbr);
  EXPECT_LT(mbr, activate);
  EXPECT_LT(activate, host.runs.size());
  EXPECT_EQ(WideToUtf8(host.copies[2]), "F:\\brisane\\brs10pe.wim");
  EXPECT_EQ(WideToUtf8(host.labelRoot), "E:\\") << "the user's partition keeps the label";
}

// The image tools get each path and the label as one argument, as their C runtime reads it:
// a label with quotes keeps them (bare quotes around it used to end the argument at the
// label's first quote and hand the tool the rest as further arguments).
TEST(MakeDiskFlows, AnImageFileGetsItsLabelWhole) {
  FakeHost host;
  FlowSetup setup = DemoSetup();
  setup.volumeLabel = L"Brisane \"PE\" 2";
  MakeDiskFlows flows(host, setup);
  ASSERT_TRUE(flows.BuildImageFile(L"D:\\out\\brisane.iso"));
  EXPECT_EQ(host.RunsWith(L"isotool.exe"),
            (std::vector<std::wstring>{
                L"isotool.exe \"W:\\work\\isoroot\" \"Brisane \\\"PE\\\" 2\" \"D:\\out\\brisane.iso\""}));
  EXPECT_EQ(host.RunsWith(L"/apply").front(),
            L"imgtool.exe /apply \"D:\\BrisaneDown\\brs10pe.wim\" \"W:\\work\\isoroot\"");
}
