// One download task of the engine: a controller thread that probes the server, plans the
// ranges and runs as many workers as its connection governor asks for (a few, more while
// that makes it faster, fewer when the server refuses), which write into a partial file
// beside the target. The partial file and its resume record keep what was fetched across StopTask,
// failures and runs; the target name appears only when every byte is there.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue/download_task_record.h"
#include "catalogue/http_request.h"
#include "catalogue/range_plan.h"
#include "connection_governor.h"
#include "transfer.h"

namespace brisane::downengine {

class DownloadTask {
 public:
  DownloadTask(std::wstring url, std::wstring fileName, std::wstring folder, catalogue::HttpTimeouts timeouts = {});
  ~DownloadTask();  // stops and waits
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  bool Start();
  void Stop();  // asks the threads to end and waits for them a little
  catalogue::TaskSnapshot Snapshot();
  // Called before every write to the partial file, outside the task's lock (tests stall
  // the disk with it). Set before Start.
  void SetWriteHook(std::function<void()> hook) { writeHook_ = std::move(hook); }
  // Sends every request through WinHTTP, as for https:// addresses (tests run the same
  // downloads through both clients). Set before Start.
  void UseSystemClientOnly() { systemClientOnly_ = true; }

 private:
  void Run();
  void RunRanged(const catalogue::HttpSession& session, std::uint64_t total, const std::string& validator);
  void RunStream(Transfer& request, bool answered);
  std::int32_t ReceiveWholeBody(Transfer& request, std::vector<char>& buffer, std::uint64_t& furthest, int& attempts);
  void Worker(int id, const catalogue::HttpSession& session);  // joined before Run() returns
  bool WorkForAnotherConnection() const;                       // under the lock
  int FlowingConnections(std::uint64_t nowMs) const;           // under the lock
  bool OpenPartFile(std::uint64_t size, bool keep);
  bool EmptyPartFile();
  bool WriteAt(std::uint64_t offset, const char* data, DWORD size);  // without the lock; Fails on error
  bool PartFileHasSize(std::uint64_t size);
  void SaveResume();
  void Fail(std::int32_t error);
  bool Stopping() const { return stop_.load(); }
  void Pause(DWORD ms);
  void Join(DWORD ms);
  void Sample();

  const std::wstring url_, fileName_, folder_;
  const catalogue::HttpTimeouts timeouts_;
  std::wstring finalPath_, partPath_, resumePath_;
  std::wstring dataUrl_;  // the address after redirects
  std::string validator_;

  std::function<void()> writeHook_;

  std::mutex mutex_;  // guards everything below and the plan
  catalogue::RangePlan plan_;
  bool ranged_ = false;
  bool streamed_ = false;          // fetched without ranges: the partial file cannot be resumed
  std::uint64_t streamTotal_ = 0;  // the length the current answer announced, 0 when none
  std::uint64_t streamDone_ = 0;   // body bytes of the current answer on disk
  catalogue::TaskState state_ = catalogue::TaskState::kEnded;
  std::int32_t error_ = catalogue::kErrNone;
  int allowedSources_ = 0;
  ConnectionGovernor governor_;
  static constexpr int kMostConnections = 8;
  std::uint64_t lastData_[kMostConnections] = {};    // when each connection last wrote, 0 never
  bool served_[kMostConnections] = {};               // the server is answering the connection's request
  std::atomic<bool> retire_[kMostConnections] = {};  // asks a connection to end after its current write
  catalogue::SpeedMeter meter_;
  std::uint64_t speed_ = 0;
  std::vector<Transfer*> open_;  // requests to break on Stop

  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  HANDLE stopEvent_ = nullptr;
  HANDLE thread_ = nullptr;
  HANDLE part_ = INVALID_HANDLE_VALUE;  // opened and closed by the controller thread only
  bool ownClient_ = true;               // plain addresses may go through the engine's own client
  bool systemClientOnly_ = false;
};

}  // namespace brisane::downengine
