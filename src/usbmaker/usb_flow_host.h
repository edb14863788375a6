// The make-disk flows' host on Windows: tools through the process runner, drive letters
// through the page's USB disk inventory, files through the Win32 calls, status lines and
// diagnostic boxes on the page.
#pragma once

#include <windows.h>

#include <string>

#include "usbmaker/flow_host.h"

class CBrisaneApp;
class CUsbMaker;

namespace brisane::usbmaker {

// The flows' view of the application and the page, taken on the worker before a run.
FlowSetup SetupOf(CBrisaneApp& app, CUsbMaker& page);

class WinFlowHost : public FlowHost {
 public:
  WinFlowHost(CBrisaneApp& app, CUsbMaker& page) : m_app(app), m_page(page) {}

  int RunTool(const std::wstring& program, const std::wstring& arguments) override;
  int RunConsoleTool(const std::wstring& tool, const std::wstring& arguments,
                     const std::wstring& statusPrefix) override;
  void Wait(unsigned milliseconds) override;
  bool StopRequested() override;
  void Status(const std::wstring& text) override;
  void Diagnostic(const std::wstring& text) override;
  bool RootOfPartition(const std::wstring& partitionPath, bool refresh, std::wstring& root) override;
  int LettersOfDisk(int diskNumber, std::wstring& last) override;
  bool IsRemovable(int diskNumber) override;
  bool ReadFirstSector(int diskNumber, std::uint8_t (&sector)[512]) override;
  bool SetVolumeLabel(const std::wstring& root, const std::wstring& label) override;
  CopyOutcome CopyWithProgress(const FlowPackage& package, const std::wstring& destination) override;
  bool CopyFileTo(const std::wstring& from, const std::wstring& to, bool overwrite) override;
  bool FileExists(const std::wstring& path) override;
  void MakeHidden(const std::wstring& path) override;
  bool WriteTextFile(const std::wstring& path, const std::wstring& text) override;
  void ForceDeleteFile(const std::wstring& path) override;
  void DeleteFolderTree(const std::wstring& path) override;
  void RecordDigest(int packageIndex, const std::wstring& settingsFile) override;
  LocalTime Now() override;
  std::wstring LastErrorText() override { return m_lastError; }
  WriterOutcome WriteWithWindowedTool(const std::wstring& tool, const std::wstring& arguments, int diskNumber) override;
  std::wstring CaptureTool(const std::wstring& program, const std::wstring& arguments) override;

  // CopyFileExW's progress routine: the copy's name and percentage on the status line.
  void ShowCopyProgress(LARGE_INTEGER transferred, LARGE_INTEGER total);

 private:
  CBrisaneApp& m_app;
  CUsbMaker& m_page;
  std::wstring m_lastError;
  std::wstring m_copyName;  // the display name of the package being copied
  int m_copyPercent = -1;
};

}  // namespace brisane::usbmaker
