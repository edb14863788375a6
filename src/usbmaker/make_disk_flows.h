// The make-disk flows of the USB maker: wipe and partition the chosen removable disk with our
// disk tools (docs/usb-tools.md), put the installer environment on it and label it. Four
// flows: scheme 1 (boot partition at the end, environment and data partitions), scheme 2
// (one partition), scheme 3 (the image file through the windowed writing tool) and the
// second flow (a disk that already has a partition table). Every machine action goes
// through FlowHost.
//
// Every step's result counts: a required step that fails fails the flow, naming the step; an
// optional package that is missing or fails is left out and named in the final message. A
// failure after the disk was first written says that the disk must be made again (nothing is
// rolled back). A stop asked for by the user is honoured between tool runs: no tool starts
// after it, and the running one is waited for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "usbmaker/flow_host.h"

namespace brisane::usbmaker {

// Sizes in MB as the flows compute them: bytes / 1024 / 1024 in double precision, truncated.
std::uint32_t SizeInMB(std::uint64_t bytes);
// The size in MB of the second entry of an MBR partition table: its whole 32-bit sector
// count / 2048.
std::uint32_t SecondEntrySizeMB(const std::uint8_t (&sector)[512]);
// Five percent per '.' among the characters read from the console's first row.
int DotPercent(const std::wstring& firstRow);
// Whether the second flow can keep this partition table: partitions 1 and 2 are there, and
// partition 1 either starts first (a stick as it comes from the shop) or lies behind all
// others at the end of the disk (the layout scheme 1 makes).
bool SecondFlowKeepsTable(const std::uint8_t (&sector)[512]);
// The image tool's argument text for RunConsoleTool: by the extension of `extra` (when not
// empty) or of the image file's name.
std::wstring ConsoleToolArguments(int diskNumber, const std::wstring& imageFile, const std::wstring& extra);

struct MakeDiskOutcome {
  bool ok = false;
  std::wstring message;       // for the user
  bool stopDownload = false;  // a scheme flow failed: the page stops its download task
};

class MakeDiskFlows {
 public:
  MakeDiskFlows(FlowHost& host, FlowSetup setup) : m_host(host), m_setup(std::move(setup)) {}

  // Steps 3-5 of RunMakeDisk: the flow(s) of the scheme or the second flow, and the message.
  MakeDiskOutcome Run(int scheme, bool secondFlow);

  bool Scheme1();
  bool Scheme2();
  bool Scheme3();
  bool SecondFlow();

  // Part of the flows and of the page's image file.
  bool DeployPackage(int index, const std::wstring& outputFile, int flag);
  bool BuildImageFile(const std::wstring& imagePath);
  bool RunToolCheck(const std::wstring& toolName, const std::wstring& arguments);
  bool QueryNumber(int value, std::uint32_t& number);

  // Why the last flow failed (empty: the general failure text), whether a flow of this run
  // had written to the disk, whether the user's stop ended it, and the optional packages the
  // last flow left out ("name（why）").
  const std::wstring& Failure() const { return m_failure; }
  bool Wrote() const { return m_wrote; }
  bool Stopped();
  const std::vector<std::wstring>& LeftOut() const { return m_leftOut; }

 private:
  std::wstring Tool(const wchar_t* name) const;
  int Run(const std::wstring& tool, const std::wstring& arguments);
  int RunTwice(const std::wstring& tool, const std::wstring& arguments);
  void Diag(const std::wstring& head, int code, const std::wstring& tool, const std::wstring& arguments);
  void Fail(const std::wstring& why);
  // A required run's exit code: not 0 fails the flow with `failure`; a run the user's stop
  // kept from starting ends the flow without one.
  bool Succeeded(int code, const std::wstring& failure);
  // Succeeded, the failure naming the step.
  bool Required(int code, const wchar_t* step);
  // One tool run of a flow: its status line (when given), the run, its diagnostic line and the
  // fixed pause after it; the exit code.
  int RunStep(const wchar_t* status, const std::wstring& tool, const std::wstring& arguments, const wchar_t* diag);
  void LeaveOut(const std::wstring& name, const std::wstring& why);
  // An optional package's tool run: a refusal (not a stop) leaves the package out.
  void LeaveOutIfRefused(const FlowPackage& package, int code);
  // Why a copy did not arrive, for the failure or the left-out list.
  std::wstring CopyFailure(CopyOutcome outcome);
  void StartFlow();
  int Console(const std::wstring& imgtool, const std::wstring& arguments, const std::wstring& prefix);
  // False when the run failed because the stick can no longer be read (the flow then fails).
  bool OptionalConsoleRun(const std::wstring& imgtool, const FlowPackage& package, const std::wstring& extra);
  // After a run on the stick that failed where the flow could go on (an optional package, a
  // check): true, failing the flow with `step` named, when the stick cannot be read any more
  // (pulled out); a stick still there lets the flow go on.
  bool StickGone(int code, const wchar_t* step);
  bool HasPackages() const;
  std::uint32_t Size(int index) const;
  const FlowPackage& Environment() const;
  std::wstring PartitionPath(int partition) const;
  bool FindRoot(int partition, bool refresh);
  bool CopyPackages(const wchar_t* folder);
  bool CopyFixedFiles(int count);
  void WriteMarker(const std::wstring& folder);
  bool DeleteAndCreateBoot(const std::wstring& imgtool, const std::wstring& gdisk, std::uint32_t bootSize,
                           bool waitAfterDelete);
  bool WriteEnvironment(const std::wstring& imgtool, const std::wstring& root);
  bool ConsoleRuns(const std::wstring& imgtool);
  bool LabelDataPartition(int dataPartition);

  FlowHost& m_host;
  FlowSetup m_setup;
  std::wstring m_targetRoot;
  std::wstring m_failure;
  bool m_wrote = false;
  bool m_stopped = false;
  std::vector<std::wstring> m_leftOut;
};

}  // namespace brisane::usbmaker
