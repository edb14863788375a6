// What the make-disk flows need from the machine: tool runs, waits, status lines, drive
// letters, file copies. The page's worker gives the Windows one (usb_flow_host.h); tests
// give a recording one, so the run orders and failures are checked without a disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisane::usbmaker {

// One installer-environment package as the flows see it.
struct FlowPackage {
  std::wstring id;           // the catalogue key
  std::wstring fileName;     // its name on the stick and in the download folder
  std::wstring displayName;  // shown while it is copied
  std::wstring path;         // the downloaded file
  std::uint64_t fileSize = 0;
};

// The state a run reads (the page's and the application's).
struct FlowSetup {
  int diskNumber = -1;
  std::vector<FlowPackage> packages;  // m_arrPe
  int usbIndex = 2;                   // m_nUsbPeIndex
  FlowPackage extra;                  // m_infoA: nothing fills it
  std::wstring workDir;
  std::wstring downloadDir;
  std::wstring volumeLabel;       // chosen by the start-up flag
  std::wstring usbText1;          // extra argument of one console run
  std::wstring imagePath;         // scheme 3 and the image file
  std::wstring selectedDiskText;  // the letters of the chosen disk
};

enum class CopyOutcome {
  kCopied,
  kSourceMissing,  // the downloaded file is not there: the package is skipped
  kFolderMissing,  // the destination folder could not be made
  kFailed,         // the copy itself failed (reason in the host's last error text)
};

// How the windowed writing tool ended.
enum class WriterOutcome {
  kWritten,        // it said the write succeeded
  kNotStarted,     // the tool could not be started or its window was not found: nothing written
  kDiskNotListed,  // the chosen disk is not in the tool's list: closed before anything was pressed
  kNotSteered,     // its window is not the one we know (a control missing or refusing a choice)
  kFailed,         // it was started and did not report success
};

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

class FlowHost {
 public:
  virtual ~FlowHost() = default;
  // RunProcessWait: the exit code, -1 when the tool could not start.
  virtual int RunTool(const std::wstring& program, const std::wstring& arguments) = 0;
  // RunConsoleTool with the argument text already made: the tool's exit code, -1 when it
  // could not be read. The tool is waited for to its end, even when a stop is asked for.
  virtual int RunConsoleTool(const std::wstring& tool, const std::wstring& arguments,
                             const std::wstring& statusPrefix) = 0;
  // A pause between tool runs; it ends early when the user asked the run to stop.
  virtual void Wait(unsigned milliseconds) = 0;
  // The user asked the run to stop (quitting the program): no further tool may start.
  virtual bool StopRequested() = 0;
  virtual void Status(const std::wstring& text) = 0;
  // A diagnostic box: shown only in debug mode.
  virtual void Diagnostic(const std::wstring& text) = 0;

  // Drive letters (root "E:" without the slash) and the disk.
  virtual bool RootOfPartition(const std::wstring& partitionPath, bool refresh, std::wstring& root) = 0;
  virtual int LettersOfDisk(int diskNumber, std::wstring& last) = 0;
  virtual bool IsRemovable(int diskNumber) = 0;
  virtual bool ReadFirstSector(int diskNumber, std::uint8_t (&sector)[512]) = 0;
  virtual bool SetVolumeLabel(const std::wstring& root, const std::wstring& label) = 0;

  // Files.
  virtual CopyOutcome CopyWithProgress(const FlowPackage& package, const std::wstring& destination) = 0;
  virtual bool CopyFileTo(const std::wstring& from, const std::wstring& to, bool overwrite) = 0;
  virtual bool FileExists(const std::wstring& path) = 0;
  virtual void MakeHidden(const std::wstring& path) = 0;  // read-only, hidden, system
  virtual bool WriteTextFile(const std::wstring& path, const std::wstring& text) = 0;
  virtual void ForceDeleteFile(const std::wstring& path) = 0;
  virtual void DeleteFolderTree(const std::wstring& path) = 0;
  virtual void RecordDigest(int packageIndex, const std::wstring& settingsFile) = 0;
  virtual LocalTime Now() = 0;
  // The system's words for the last failure of the host (a copy that failed).
  virtual std::wstring LastErrorText() = 0;

  // Scheme 3: starts the windowed writing tool on the image and steers it onto disk
  // `diskNumber`, found in the tool's disk list by number.
  virtual WriterOutcome WriteWithWindowedTool(const std::wstring& tool, const std::wstring& arguments,
                                              int diskNumber) = 0;
  // The second flow's query: the tool's captured output.
  virtual std::wstring CaptureTool(const std::wstring& program, const std::wstring& arguments) = 0;
};

}  // namespace brisane::usbmaker
