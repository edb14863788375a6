// The flows the USB maker page starts: the make-disk run (make_disk_flows.h on the Windows
// host), the image file, the local boot entry and the smaller disk actions.
#include "usbmaker/usb_flows.h"

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/item_files.h"
#include "framework/system_error.h"
#include "reinstall/app_boot.h"
#include "reinstall/boot_redirection.h"
#include "reinstall/win_boot_actions.h"
#include "state/app_state.h"
#include "text/stored_text.h"
#include "usbmaker/make_disk_flows.h"
#include "usbmaker/usb_flow_host.h"
#include "usbmaker/usb_maker.h"
#include "usbmaker/windowed_tool.h"
#include "util/action_log.h"
#include "util/path_text.h"
#include "util/process_runner.h"

namespace brisane::usbmaker {
namespace {

std::wstring WithNumber(const wchar_t* format, int value, const std::wstring& text = {}) {
  wchar_t out[512];
  std::swprintf(out, 512, format, value, text.c_str());
  return out;
}

// The tools menu's argument format takes (tool A, disk number, tool A).
std::wstring ToolMenuArguments(const wchar_t* format, const std::wstring& toolA, int diskNumber) {
  wchar_t out[2048];
  std::swprintf(out, 2048, format, toolA.c_str(), diskNumber, toolA.c_str());
  return out;
}

// What chkdsk's exit code tells the user: 0 no errors, 1 errors found and fixed, 2 clean-up
// done, 3 errors left or the check could not be made; -1 the checker did not start.
struct CheckVerdict {
  std::wstring text;
  UINT type;
};

CheckVerdict JudgeCheckExit(int code) {
  switch (code) {
    case 0:
      return {LW("检测完成，U盘的文件系统没有问题。"), MB_ICONINFORMATION};
    case 1:
      return {LW("检测完成，U盘的文件系统有错误，已经全部修复。"), MB_ICONINFORMATION};
    case 2:
      return {LW("检测完成，U盘的文件系统没有错误，已做了清理。"), MB_ICONINFORMATION};
    case -1:
      return {LW("无法启动系统的磁盘检查程序 chkdsk.exe，U盘没有检测。"), MB_ICONERROR};
    default:
      return {
          LW("检测发现U盘的文件系统有错误且无法全部修复，或者无法完成检测。请备份U盘上的文件后用“还原U盘”重新制作。"),
          MB_ICONERROR};
  }
}

// The left-out optional packages after a message, one a line.
std::wstring WithLeftOut(std::wstring message, const std::vector<std::wstring>& leftOut) {
  if (leftOut.empty()) return message;
  message += LW("\r\n以下可选内容没有放进去：");
  for (const std::wstring& item : leftOut) message += L"\r\n" + item;
  return message;
}

// The chosen disk as the action log names it: number, model, size.
std::wstring DiskForLog(const CUsbMaker& page) {
  const DiskIdentity& disk = page.ChosenDisk();
  return L"disk " + std::to_wstring(page.diskNumber) + L" (" + disk.model + L", " + std::to_wstring(disk.size) +
         L" bytes)";
}

class DiskFlows : public UsbFlows {
 public:
  void RunMakeDisk(CUsbMaker& page) override {
    page.busy = 1;
    std::wstring refusal;
    if (!page.CheckSelectedDisk(&refusal)) {
      page.StopDownloadTask();
      page.FinishRun(refusal, MB_ICONERROR, true);
      return;
    }
    LogAction(L"disk", DiskForLog(page) + L": made a boot stick (scheme " + std::to_wstring(page.scheme) +
                           (page.secondFlow ? L", compatible mode" : L"") + L")");
    WinFlowHost host(page.App(), page);
    MakeDiskFlows flows(host, SetupOf(page.App(), page));
    const MakeDiskOutcome outcome = flows.Run(page.scheme, page.secondFlow != 0);
    LogAction(L"disk", DiskForLog(page) + (outcome.ok ? L": done: " : L": failed: ") + outcome.message);
    if (outcome.stopDownload) page.StopDownloadTask();
    page.FinishRun(outcome.message, outcome.ok ? MB_ICONINFORMATION : MB_ICONERROR, true);
  }

  void ToggleLocalBootEntry(CUsbMaker& page) override {
    page.busy = 1;
    CBrisaneApp& app = page.App();
    const bool installed = app.m_bLocalBootEntry != FALSE;
    COnlinefileinfo package;
    if (app.m_nUsbPeIndex >= 0 && static_cast<std::size_t>(app.m_nUsbPeIndex) < app.m_arrPe.size()) {
      package = app.m_arrPe[static_cast<std::size_t>(app.m_nUsbPeIndex)];
    }
    page.SetStatusLine1(package.title + (installed ? LW(" 正在卸载本地启动 . . .") : LW(" 正在安装本地启动 . . .")));
    app.m_pDiskInfo->Refresh();
    if (installed) {
      reinstall::RemoveLocalBootEntry(app, package);
      app.m_bLocalBootEntry = FALSE;
      page.FinishRun(LW("本地启动已卸载。"), MB_ICONINFORMATION, true);
      return;
    }
    std::wstring failure;
    if (!reinstall::InstallLocalBootEntry(app, package, &failure)) {
      page.FinishRun(failure, MB_ICONERROR, true);
      return;
    }
    app.m_bLocalBootEntry = TRUE;
    page.FinishRun(LW("本地启动已安装，下次开机时可以在启动菜单中选择安装环境。"), MB_ICONINFORMATION, true);
  }

  void MakeImageFile(CUsbMaker& page) override {
    page.busy = 1;
    const std::wstring path = page.imagePath;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(path.c_str());
    }
    WinFlowHost host(page.App(), page);
    MakeDiskFlows flows(host, SetupOf(page.App(), page));
    if (flows.BuildImageFile(path)) {
      page.FinishRun(WithLeftOut(std::wstring(LW("ISO文件已生成：")) + path, flows.LeftOut()), MB_ICONINFORMATION,
                     true);
    } else {
      page.FinishRun(LW("ISO文件生成失败。"), MB_ICONERROR, true);
    }
  }

  void RunDiskTool(CUsbMaker& page) override {
    page.busy = 1;
    std::wstring refusal;
    if (!page.CheckSelectedDisk(&refusal)) {
      page.FinishRun(refusal, MB_ICONERROR, true);
      return;
    }
    page.SetStatusLine1(LW("正在还原U盘，请稍候 . . ."));
    const std::wstring tool = page.App().m_strWorkDir + LW("\\gdisk.exe");
    const std::wstring arguments =
        WithNumber(LW("%d /restore /v:%ls /y"), page.diskNumber + 1, page.App().m_strUsbVolumeLabel);
    LogAction(L"disk", DiskForLog(page) + L": restored to a plain stick");
    const bool ok = RunProcessWait(tool, arguments) == 0 || RunProcessWait(tool, arguments) == 0;
    LogAction(L"disk", DiskForLog(page) + (ok ? L": restored" : L": restoring failed"));
    page.FinishRun(ok ? LW("U盘已还原为普通U盘。") : LW("U盘还原失败，请拔下U盘重新插入后再试。"),
                   ok ? MB_ICONINFORMATION : MB_ICONERROR, true);
  }

  void CheckVolumeFileSystem(CUsbMaker& page) override {
    page.busy = 1;
    std::wstring refusal;
    if (!page.CheckSelectedDisk(&refusal, DiskAction::kModify)) {
      page.FinishRun(refusal, MB_ICONERROR, true);
      return;
    }
    page.SetStatusLine1(LW("正在读取U盘的文件系统，请稍候 . . ."));
    std::wstring root;
    page.Disks().FirstLetterOfDisk(static_cast<std::uint32_t>(page.diskNumber), root);
    page.targetRoot = root;
    wchar_t name[MAX_PATH + 1] = {};
    ::GetVolumeInformationW((root + L"\\").c_str(), nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1);
    const std::wstring text = std::wstring(LW("文件系统:")) + name;
    if (text == LW("文件系统:RAW")) {
      page.FinishRun(LW("U盘尚未格式化，无法检测。请先用“还原U盘”把它还原为普通U盘。"), MB_ICONINFORMATION, false);
      return;
    }
    if (text == LW("文件系统:")) {
      page.FinishRun(LW("U盘上没有可以读取的分区，无法检测。"), MB_ICONINFORMATION, false);
      return;
    }
    page.SetStatusLine1(LW("正在检测并修复U盘的文件系统，请稍候 . . ."));
    // By its full path: a chkdsk.exe beside this program (the download folder) must not run.
    const std::wstring checker = JoinPath(page.App().m_strSystemToolDir, LW("chkdsk.exe"));
    const CheckVerdict verdict = JudgeCheckExit(RunProcessWait(checker, root + LW(" /f /x")));
    page.FinishRun(verdict.text, verdict.type, true);
  }

  // Tools menu: the disk panel (tool B) on the chosen disk, working through bootice (tool A).
  void RunWindowedTool(CUsbMaker& page, bool variant) override {
    const std::wstring& folder = page.App().m_strWorkDir;
    const std::wstring bootTool = folder + LW("\\bootice.exe");
    WindowedToolRun run;
    run.program = folder + LW("\\diskpanel.exe");
    run.arguments = ToolMenuArguments(variant ? LW("/tool=\"%ls\" /disk=%d /icon=\"%ls\" /boottest")
                                              : LW("/tool=\"%ls\" /disk=%d /icon=\"%ls\" /partitions"),
                                      bootTool, page.diskNumber);
    run.wantedClass = LW("BrisaneDiskPanel");
    run.wantedTitle = LW("Brisane 磁盘工具");
    run.shownTitle = variant ? LW("U盘启动模拟测试") : LW("U盘分区格式化工具");
    run.showWindows = page.App().m_bDebugMode != 0;
    const WindowedToolOutcome outcome = RunWindowedProgram(run, page.Workers());
    if (!outcome.started) {
      page.FinishTool(std::wstring(LW("无法启动")) + run.shownTitle + LW("（") + run.program + LW("）：") +
                          fw::SystemErrorText(outcome.startError),
                      MB_ICONERROR);
      return;
    }
    page.FinishTool(L"", 0);
  }
};

}  // namespace

std::unique_ptr<UsbFlows> MakeUsbFlows() {
  return std::make_unique<DiskFlows>();
}

}  // namespace brisane::usbmaker
