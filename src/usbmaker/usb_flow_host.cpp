#include "usbmaker/usb_flow_host.h"

#include <cstdio>

#include "catalogue/item_files.h"
#include "framework/handles.h"
#include "framework/system_error.h"
#include "inventory/disk_manager.h"
#include "resources/wide_text.h"
#include "state/app_state.h"
#include "text/stored_text.h"
#include "ui/message_box.h"
#include "usbmaker/console_reader.h"
#include "usbmaker/make_disk_flows.h"
#include "usbmaker/usb_maker.h"
#include "usbmaker/window_steering.h"
#include "util/file_helpers.h"
#include "util/process_runner.h"

namespace brisane::usbmaker {
namespace {

DWORD CALLBACK CopyProgressRoutine(LARGE_INTEGER total, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                                   DWORD, HANDLE, HANDLE, LPVOID data) {
  static_cast<WinFlowHost*>(data)->ShowCopyProgress(transferred, total);
  return PROGRESS_CONTINUE;
}

FlowPackage PackageOf(const COnlinefileinfo& entry) {
  FlowPackage p;
  p.id = entry.key;
  p.fileName = entry.fileName;
  p.displayName = entry.title.empty() ? entry.fileName : entry.title;
  p.path = entry.fileName.empty() ? std::wstring() : catalogue::ItemPath(entry);
  p.fileSize = entry.fileSize;
  return p;
}

}  // namespace

FlowSetup SetupOf(CBrisaneApp& app, CUsbMaker& page) {
  FlowSetup s;
  s.diskNumber = page.diskNumber;
  for (const COnlinefileinfo& entry : app.m_arrPe) s.packages.push_back(PackageOf(entry));
  s.usbIndex = app.m_nUsbPeIndex;
  s.extra = PackageOf(app.m_infoA);
  s.workDir = app.m_strWorkDir;
  s.downloadDir = app.m_strDownloadDir;
  s.volumeLabel = app.m_strUsbVolumeLabel;  // the start-up flag that would choose m_strUsbText2 is never set
  s.usbText1 = app.m_strUsbText1;
  s.imagePath = page.imagePath;
  s.selectedDiskText = page.selectedDiskText;
  return s;
}

int WinFlowHost::RunTool(const std::wstring& program, const std::wstring& arguments) {
  return RunProcessWait(program, arguments);
}

int WinFlowHost::RunConsoleTool(const std::wstring& tool, const std::wstring& arguments,
                                const std::wstring& statusPrefix) {
  Status(statusPrefix);
  // Read to the tool's end even when the user stops the run: it is writing the disk.
  const ConsoleReading run = RunConsoleReading(
      L"\"" + tool + L"\" " + arguments,
      [&](int percent) {
        wchar_t text[512];
        std::swprintf(text, 512, LW("%ls . . . %d%%"), statusPrefix.c_str(), percent);
        Status(text);
      },
      [] { return false; });
  if (!run.exitCodeRead || run.exitCode == STILL_ACTIVE) return -1;
  wchar_t text[512];
  std::swprintf(text, 512, LW("%ls . . . 完成"), statusPrefix.c_str());
  Status(text);
  return static_cast<int>(run.exitCode);
}

void WinFlowHost::Wait(unsigned milliseconds) {
  m_page.Workers().SleepUnlessStopped(milliseconds);
}

bool WinFlowHost::StopRequested() {
  return m_page.Workers().StopRequested();
}

void WinFlowHost::Status(const std::wstring& text) {
  m_page.SetStatusLine1(text);
}

void WinFlowHost::Diagnostic(const std::wstring& text) {
  if (m_app.m_bDebugMode) ShowMessageBox(MB_ICONINFORMATION, FALSE, text.c_str(), 0);
}

bool WinFlowHost::RootOfPartition(const std::wstring& partitionPath, bool refresh, std::wstring& root) {
  return m_page.Disks().LetterOfPartitionPath(partitionPath, root, refresh) != 0;
}

int WinFlowHost::LettersOfDisk(int diskNumber, std::wstring& last) {
  int count = 0;
  m_page.Disks().LettersOfDisk(static_cast<std::uint32_t>(diskNumber), count, last);
  return count;
}

bool WinFlowHost::IsRemovable(int diskNumber) {
  for (const auto& disk : m_page.Disks().m_arrDisks) {
    if (disk.m_nNumber == static_cast<std::uint32_t>(diskNumber)) return disk.m_nRemovable != 0;
  }
  return false;
}

bool WinFlowHost::ReadFirstSector(int diskNumber, std::uint8_t (&sector)[512]) {
  return inventory::ReadFirstSector(*m_app.m_pStorage, static_cast<std::uint32_t>(diskNumber), sector);
}

bool WinFlowHost::SetVolumeLabel(const std::wstring& root, const std::wstring& label) {
  return ::SetVolumeLabelW(root.c_str(), label.c_str()) != FALSE;
}

CopyOutcome WinFlowHost::CopyWithProgress(const FlowPackage& package, const std::wstring& destination) {
  if (package.path.empty() || !FileExists(package.path)) return CopyOutcome::kSourceMissing;
  if (destination.size() >= MAX_PATH || !EnsureFolder(FolderPartOf(destination))) return CopyOutcome::kFolderMissing;
  m_copyName = package.displayName;
  m_copyPercent = -1;
  ShowCopyProgress(LARGE_INTEGER{}, LARGE_INTEGER{{1, 0}});  // the name at once: a progress routine may never be called
  const BOOL copied = ::CopyFileExW(package.path.c_str(), destination.c_str(), &CopyProgressRoutine, this, nullptr,
                                    COPY_FILE_FAIL_IF_EXISTS);
  const DWORD error = copied ? ERROR_SUCCESS : ::GetLastError();
  m_copyName.clear();
  if (copied) return CopyOutcome::kCopied;
  // A copy from an earlier run of the same file is as good as a new one.
  WIN32_FILE_ATTRIBUTE_DATA from{}, to{};
  if (error == ERROR_FILE_EXISTS && ::GetFileAttributesExW(package.path.c_str(), GetFileExInfoStandard, &from) &&
      ::GetFileAttributesExW(destination.c_str(), GetFileExInfoStandard, &to) &&
      from.nFileSizeHigh == to.nFileSizeHigh && from.nFileSizeLow == to.nFileSizeLow) {
    return CopyOutcome::kCopied;
  }
  m_lastError = fw::SystemErrorText(error);
  return CopyOutcome::kFailed;
}

void WinFlowHost::ShowCopyProgress(LARGE_INTEGER transferred, LARGE_INTEGER total) {
  const float share =
      total.QuadPart > 0 ? static_cast<float>(transferred.QuadPart) / static_cast<float>(total.QuadPart) : 1.0f;
  const int percent = static_cast<int>(share * 100.0f);
  if (percent == m_copyPercent) return;
  m_copyPercent = percent;
  wchar_t text[512];
  std::swprintf(text, 512, LW("正在复制 %ls . . . %d%%"), m_copyName.c_str(), percent);
  Status(text);
}

bool WinFlowHost::CopyFileTo(const std::wstring& from, const std::wstring& to, bool overwrite) {
  return ::CopyFileTo(from.c_str(), to.c_str(), !overwrite) > 0;
}

bool WinFlowHost::FileExists(const std::wstring& path) {
  return ::FileExists(path);
}

void WinFlowHost::MakeHidden(const std::wstring& path) {
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

bool WinFlowHost::WriteTextFile(const std::wstring& path, const std::wstring& text) {
  if (!EnsureFolder(FolderPartOf(path))) return false;
  fw::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const std::string bytes = resources::WideToUtf8(text);
  DWORD written = 0;
  return ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void WinFlowHost::ForceDeleteFile(const std::wstring& path) {
  ::ForceDeleteFile(path.c_str());
}

void WinFlowHost::DeleteFolderTree(const std::wstring& path) {
  if (IsFolder(path)) ::DeleteDirectoryTree(path.c_str());
}

void WinFlowHost::RecordDigest(int packageIndex, const std::wstring& settingsFile) {
  if (packageIndex < 0 || static_cast<std::size_t>(packageIndex) >= m_app.m_arrPe.size()) return;
  EnsureFolder(FolderPartOf(settingsFile));
  catalogue::RecordDigest(m_app.m_arrPe[static_cast<std::size_t>(packageIndex)], settingsFile);
}

LocalTime WinFlowHost::Now() {
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute};
}

WriterOutcome WinFlowHost::WriteWithWindowedTool(const std::wstring& tool, const std::wstring& arguments,
                                                 int diskNumber) {
  return SteerWritingTool(tool, arguments, diskNumber, m_app.m_bDebugMode != 0,
                          [&](const std::wstring& text) { Status(text); });
}

std::wstring WinFlowHost::CaptureTool(const std::wstring& program, const std::wstring& arguments) {
  return RunProcessCapture(L"\"" + program + L"\" " + arguments);
}

}  // namespace brisane::usbmaker
