#include "download_task.h"

#include <process.h>

#include <algorithm>

#include "util/file_name_rules.h"
#include "util/replace_file.h"

namespace brisane::downengine {
namespace {

using Result = Transfer::Result;
using catalogue::TaskState;

constexpr std::uint64_t kMinPart = 256 * 1024;  // smaller pieces are not worth a connection
constexpr DWORD kBufferBytes = 256 * 1024;
// A busy segment is split at least kMinPart above its next byte, so a write in flight
// (at most one buffer) never reaches into the half another connection takes.
static_assert(kBufferBytes <= kMinPart);
constexpr int kMaxAttempts = 5;       // failed tries in a row, without progress, before giving up
constexpr int kRefusalsToRetire = 3;  // a further connection refused this often ends (below kMaxAttempts)
static_assert(kRefusalsToRetire < kMaxAttempts);
constexpr DWORD kSampleMs = 250;
constexpr DWORD kTickMs = 100;              // the controller's look at its connections
constexpr std::uint64_t kFlowingMs = 1000;  // a connection that wrote this recently is flowing
constexpr DWORD kSaveMs = 2000;
constexpr const wchar_t* kUserAgent = L"Mozilla/5.0 (Windows NT 6.1; WOW64; rv:25.0) Gecko/20100101 Firefox/25.0";
constexpr const wchar_t* kPartSuffix = L".bdpart";
constexpr const wchar_t* kResumeSuffix = L".bdpart.state";

std::int32_t WriteError(DWORD code) {
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL ? catalogue::kErrDiskFull : catalogue::kErrLocalFile;
}

bool Transient(DWORD status) {
  return status == 408 || status == 429 || status >= 500;
}

template <typename F>
unsigned __stdcall ThreadMain(void* arg) {
  (*static_cast<F*>(arg))();
  delete static_cast<F*>(arg);
  return 0;
}

template <typename F>
HANDLE Spawn(F body) {
  auto* heap = new F(std::move(body));
  const uintptr_t h = _beginthreadex(nullptr, 0, &ThreadMain<F>, heap, 0, nullptr);
  if (h == 0) delete heap;
  return reinterpret_cast<HANDLE>(h);
}

std::string ReadSmallFile(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < 16 * 1024 * 1024) {
    text.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    if (!::ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) got = 0;
    text.resize(got);
  }
  ::CloseHandle(file);
  return text;
}

std::uint64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Connections reported as allowed: the governor's count, or fewer for a file too small to
// give each of them a piece.
int AllowedFor(int target, std::uint64_t total) {
  return static_cast<int>(std::clamp<std::uint64_t>(total / kMinPart, 1, static_cast<std::uint64_t>(target)));
}

}  // namespace

DownloadTask::DownloadTask(std::wstring url, std::wstring fileName, std::wstring folder,
                           catalogue::HttpTimeouts timeouts)
    : url_(std::move(url)), fileName_(std::move(fileName)), folder_(std::move(folder)), timeouts_(timeouts) {
  std::wstring base = folder_;
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
  finalPath_ = base + fileName_;
  partPath_ = finalPath_ + kPartSuffix;
  resumePath_ = finalPath_ + kResumeSuffix;
  stopEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

DownloadTask::~DownloadTask() {
  Stop();
  Join(INFINITE);
  if (thread_) ::CloseHandle(thread_);
  if (stopEvent_) ::CloseHandle(stopEvent_);
}

bool DownloadTask::Start() {
  Join(INFINITE);  // a stopped run still winding down finishes first
  std::lock_guard lock(mutex_);
  if (state_ == TaskState::kComplete) return true;
  if (!stopEvent_) return false;
  if (thread_) ::CloseHandle(thread_);
  stop_ = false;
  failed_ = false;
  ::ResetEvent(stopEvent_);
  error_ = catalogue::kErrNone;
  state_ = TaskState::kWaiting;
  speed_ = 0;
  meter_.Reset();
  thread_ = Spawn([this] { Run(); });
  if (!thread_) state_ = TaskState::kEnded;
  return thread_ != nullptr;
}

void DownloadTask::Stop() {
  stop_ = true;
  if (stopEvent_) ::SetEvent(stopEvent_);
  {
    std::lock_guard lock(mutex_);
    for (Transfer* r : open_) r->Abort();
  }
  Join(3000);
}

void DownloadTask::Join(DWORD ms) {
  if (thread_) ::WaitForSingleObject(thread_, ms);
}

void DownloadTask::Pause(DWORD ms) {
  ::WaitForSingleObject(stopEvent_, ms);
}

void DownloadTask::Fail(std::int32_t error) {
  std::lock_guard lock(mutex_);
  if (!failed_.exchange(true)) error_ = error;
  ::SetEvent(stopEvent_);
  for (Transfer* r : open_) r->Abort();
}

catalogue::TaskSnapshot DownloadTask::Snapshot() {
  std::lock_guard lock(mutex_);
  catalogue::TaskSnapshot s;
  s.state = state_;
  if (state_ == TaskState::kWaiting || state_ == TaskState::kDownloading)
    s.state = speed_ > 0 ? TaskState::kDownloading : TaskState::kWaiting;
  s.error = error_;
  s.fileName.assign(fileName_.begin(), fileName_.end());
  s.total = ranged_ ? plan_.Total() : streamTotal_;
  s.done = ranged_ ? plan_.Done() : streamDone_;
  const bool running = state_ == TaskState::kWaiting || state_ == TaskState::kDownloading;
  s.activeSources = running ? (ranged_ ? plan_.Owners() : 1) : 0;
  s.allowedSources = allowedSources_;
  s.speed = static_cast<std::int32_t>(std::min<std::uint64_t>(speed_, INT32_MAX));
  return s;
}

void DownloadTask::Sample() {
  std::lock_guard lock(mutex_);
  meter_.Sample(::GetTickCount64(), ranged_ ? plan_.Done() : streamDone_);
  speed_ = meter_.BytesPerSecond();
}

void DownloadTask::Run() {
  catalogue::HttpSession session(kUserAgent, timeouts_);
  ownClient_ = !systemClientOnly_ && OwnClientAllowed();
  Transfer probe(session, timeouts_, ownClient_, catalogue::NarrowUtf8(kUserAgent));
  {
    std::lock_guard lock(mutex_);
    open_.push_back(&probe);
  }
  auto finish = [&](TaskState state, std::int32_t error) {
    std::lock_guard lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), &probe), open_.end());
    if (part_ != INVALID_HANDLE_VALUE) ::CloseHandle(part_);
    part_ = INVALID_HANDLE_VALUE;
    if (streamed_ && state != TaskState::kComplete) ::DeleteFileW(partPath_.c_str());  // cannot be resumed
    if (failed_)
      state = TaskState::kFailed, error = error_;
    else if (state != TaskState::kComplete && stop_)
      state = TaskState::kEnded, error = catalogue::kErrStopped;
    state_ = state;
    error_ = error;
    speed_ = 0;
  };

  if (!util::IsSafeFileName(fileName_) || folder_.empty()) return finish(TaskState::kFailed, catalogue::kErrBadTask);
  ::CreateDirectoryW(folder_.c_str(), nullptr);

  // Probe with the first byte: a 206 tells the size and that ranges work.
  DWORD status = 0;
  for (int attempt = 1;; ++attempt) {
    const auto r = probe.Open(url_, 0, 0);
    if (r == Result::kBadAddress) return finish(TaskState::kFailed, catalogue::kErrBadAddress);
    if (r == Result::kNotSafe) return finish(TaskState::kFailed, catalogue::kErrNotSafe);  // asking again cannot help
    if (r == Result::kTooManyRedirects) return finish(TaskState::kFailed, catalogue::kErrTooManyRedirects);
    if (Stopping() || failed_) return finish(TaskState::kEnded, catalogue::kErrStopped);
    status = probe.Status();
    if (r == Result::kOk && !Transient(status)) break;
    if (attempt >= kMaxAttempts) {
      return finish(TaskState::kFailed, r == Result::kOk ? static_cast<std::int32_t>(status) : catalogue::kErrNetwork);
    }
    Pause(500 * attempt);
  }
  dataUrl_ = probe.FinalUrl();
  if (dataUrl_.empty()) dataUrl_ = url_;

  if (status == 206) {
    const auto header = probe.ContentRange();
    const auto range = header ? catalogue::ParseContentRange(*header) : std::nullopt;
    if (!range || range->first != 0 || !range->total) return finish(TaskState::kFailed, catalogue::kErrWrongLength);
    const auto validator = probe.Validator();
    probe.Close();
    RunRanged(session, *range->total, validator.value_or(std::string()));
  } else if (status == 416) {  // an empty file has no first byte: fetch it whole
    probe.Close();
    RunStream(probe, false);
  } else if (status == 200) {
    RunStream(probe, true);
  } else {
    return finish(TaskState::kFailed, status >= 400 ? static_cast<std::int32_t>(status) : catalogue::kErrWrongLength);
  }

  if (failed_ || Stopping()) return finish(TaskState::kEnded, catalogue::kErrStopped);
  std::uint64_t size;
  {
    std::lock_guard lock(mutex_);
    size = ranged_ ? plan_.Total() : streamDone_;
  }
  // Every byte is there, and nothing else: only now does the file take its name.
  if (!PartFileHasSize(size)) return finish(TaskState::kFailed, catalogue::kErrWrongLength);
  ::CloseHandle(part_);
  part_ = INVALID_HANDLE_VALUE;
  if (!::MoveFileExW(partPath_.c_str(), finalPath_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return finish(TaskState::kFailed, catalogue::kErrLocalFile);
  ::DeleteFileW(resumePath_.c_str());
  finish(TaskState::kComplete, catalogue::kErrNone);
}

bool DownloadTask::OpenPartFile(std::uint64_t size, bool keep) {
  part_ = ::CreateFileW(partPath_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        keep ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (part_ == INVALID_HANDLE_VALUE) {
    Fail(WriteError(::GetLastError()));
    return false;
  }
  // A fresh file, or one kept but shorter than the whole, gets the whole file's size.
  if (size > 0 && (!keep || FileSize(partPath_) < size)) {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(part_, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(part_)) {
      Fail(WriteError(::GetLastError()));
      return false;
    }
  }
  return true;
}

// Truncates the partial file for a try that starts over.
bool DownloadTask::EmptyPartFile() {
  if (part_ == INVALID_HANDLE_VALUE) return OpenPartFile(0, false);
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(part_, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(part_)) {
    Fail(WriteError(::GetLastError()));
    return false;
  }
  return true;
}

// Writes go to explicit offsets and need no lock: each connection writes only inside its
// own segment, and a progress query never waits for the disk.
bool DownloadTask::WriteAt(std::uint64_t offset, const char* data, DWORD size) {
  if (writeHook_) writeHook_();
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD written = 0;
  if (!::WriteFile(part_, data, size, &written, &at) || written != size) {
    const DWORD code = ::GetLastError();
    Fail(WriteError(code == ERROR_SUCCESS ? ERROR_DISK_FULL : code));
    return false;
  }
  return true;
}

bool DownloadTask::PartFileHasSize(std::uint64_t size) {
  LARGE_INTEGER actual{};
  return part_ != INVALID_HANDLE_VALUE && ::GetFileSizeEx(part_, &actual) &&
         static_cast<std::uint64_t>(actual.QuadPart) == size;
}

void DownloadTask::SaveResume() {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    if (!ranged_) return;
    text = plan_.Serialize(catalogue::NarrowUtf8(url_), validator_);
  }
  // The record is replaced in one step. The data is not forced to disk first: after a
  // power cut a record may vouch for bytes that never arrived, and the digest check of
  // the finished file catches that (forcing it costs more than the transfer on loopback).
  ReplaceFileWhole(resumePath_, [&](const std::wstring& temp) {
    HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    ::CloseHandle(file);
    return ok;
  });
}

void DownloadTask::RunRanged(const catalogue::HttpSession& session, std::uint64_t total, const std::string& validator) {
  validator_ = validator;
  bool keep = false;
  {
    std::lock_guard lock(mutex_);
    auto resume = catalogue::RangePlan::Parse(ReadSmallFile(resumePath_));
    // The record is the partial file's word about itself: it is kept for the same file of the
    // same server, and believed only as far as the partial file goes (a record that claims more,
    // "all done" over a file cut short, keeps the bytes below the file's end). A partial file
    // longer than the file cannot be checked against the record: it starts again.
    const std::uint64_t partSize = FileSize(partPath_);
    keep = resume && resume->url == catalogue::NarrowUtf8(url_) && resume->validator == validator &&
           resume->plan.Total() == total && partSize > 0 && partSize <= total;
    if (keep) resume->plan.KeepBelow(partSize);
    governor_ = ConnectionGovernor();
    plan_ = keep ? std::move(resume->plan) : catalogue::RangePlan::Fresh(total, governor_.Target(), kMinPart);
    ranged_ = true;
    allowedSources_ = AllowedFor(governor_.Target(), total);
    for (int id = 0; id < kMostConnections; ++id) {
      lastData_[id] = 0;
      served_[id] = false;
      retire_[id] = false;
    }
  }
  if (!keep) {
    ULARGE_INTEGER freeBytes{};
    if (::GetDiskFreeSpaceExW(folder_.c_str(), &freeBytes, nullptr, nullptr) && freeBytes.QuadPart < total) {
      Fail(catalogue::kErrDiskFull);
      return;
    }
  }
  if (!OpenPartFile(total, keep)) return;
  SaveResume();

  // The connections, by id. The controller opens new ones while the governor wants more
  // and there is work for them, and asks the newest to end when it wants fewer.
  HANDLE workers[kMostConnections] = {};
  ULONGLONG lastSample = 0, lastSave = ::GetTickCount64();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      int alive = 0;  // running and not asked to end
      for (int id = 0; id < kMostConnections; ++id) alive += workers[id] && !retire_[id];
      const int target = governor_.Target();
      for (int id = 0; id < kMostConnections && alive < target && !Stopping() && !failed_; ++id) {
        if (workers[id] || !WorkForAnotherConnection()) continue;
        retire_[id] = false;
        lastData_[id] = 0;
        if ((workers[id] = Spawn([this, id, &session] { Worker(id, session); }))) ++alive;
      }
      for (int id = kMostConnections - 1; id >= 0 && alive > target; --id) {
        if (workers[id] && !retire_[id].exchange(true)) --alive;
      }
    }
    HANDLE running[kMostConnections];
    int count = 0;
    for (HANDLE h : workers) {
      if (h) running[count++] = h;
    }
    if (count == 0) break;  // the work is done, or none could be started
    ::WaitForMultipleObjects(count, running, FALSE, kTickMs);
    for (HANDLE& h : workers) {
      if (h && ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0) {
        ::CloseHandle(h);
        h = nullptr;
      }
    }
    const ULONGLONG now = ::GetTickCount64();
    {
      std::lock_guard lock(mutex_);
      governor_.Sample(now, plan_.Done(), FlowingConnections(now));
      allowedSources_ = AllowedFor(governor_.Target(), plan_.Total());
    }
    if (now - lastSample >= kSampleMs) {
      Sample();
      lastSample = now;
    }
    if (now - lastSave >= kSaveMs) {
      SaveResume();
      lastSave = now;
    }
  }
  SaveResume();
  std::lock_guard lock(mutex_);
  if (!failed_ && !stop_ && !plan_.Complete()) {
    failed_ = true;
    error_ = catalogue::kErrShortBody;
  }
}

// Whether a further connection would find work: a piece nobody fetches, or a busy piece
// large enough to split (the same rule as RangePlan::Claim).
bool DownloadTask::WorkForAnotherConnection() const {
  for (const catalogue::Segment& s : plan_.Segments()) {
    if (s.Remaining() > 0 && (s.owner < 0 || s.Remaining() >= 2 * kMinPart)) return true;
  }
  return false;
}

int DownloadTask::FlowingConnections(std::uint64_t nowMs) const {
  int n = 0;
  for (int id = 0; id < kMostConnections; ++id) n += lastData_[id] != 0 && nowMs - lastData_[id] < kFlowingMs;
  return n;
}

void DownloadTask::Worker(int id, const catalogue::HttpSession& session) {
  Transfer request(session, timeouts_, ownClient_, catalogue::NarrowUtf8(kUserAgent));
  {
    std::lock_guard lock(mutex_);
    open_.push_back(&request);
  }
  std::vector<char> buffer(kBufferBytes);
  bool retired = false;
  bool brought = false;  // this connection has written data
  int refusals = 0;      // turned away while others were answered
  while (!Stopping() && !failed_ && !retired && !retire_[id]) {
    std::optional<std::size_t> seg;
    {
      std::lock_guard lock(mutex_);
      seg = plan_.Claim(id, kMinPart);
    }
    if (!seg) break;
    int attempts = 0;
    while (!Stopping() && !failed_ && !retired && !retire_[id]) {
      std::uint64_t pos, end;
      {
        std::lock_guard lock(mutex_);
        pos = plan_.At(*seg).Next();
        end = plan_.At(*seg).end;
      }
      if (pos >= end) break;
      std::int32_t problem = 0;
      bool answered = false;  // the server sent part of the file on this try
      const auto r = request.Open(dataUrl_, pos, static_cast<std::int64_t>(end - 1));
      if (Stopping() || failed_) break;
      std::uint64_t last = end - 1;
      if (r == Result::kNotSafe) {
        Fail(catalogue::kErrNotSafe);
        break;
      } else if (r != Result::kOk) {
        problem = catalogue::kErrNetwork;
      } else if (request.Status() == 200) {
        Fail(catalogue::kErrRangesRefused);
        break;
      } else if (request.Status() != 206) {
        if (!Transient(request.Status())) {
          Fail(static_cast<std::int32_t>(request.Status()));
          break;
        }
        problem = static_cast<std::int32_t>(request.Status());
      } else {
        answered = true;
        {
          std::lock_guard lock(mutex_);
          served_[id] = true;
        }
        catalogue::ContentRange range{};
        bool rangeOk = false;
        if (const auto header = request.ContentRange()) {
          if (const auto parsed = catalogue::ParseContentRange(*header)) {
            range = *parsed;
            rangeOk = true;
          }
        }
        const auto length = request.ContentLength();
        if (!rangeOk || range.first != pos || (range.total && *range.total != plan_.Total()) ||
            (length && *length != range.last - range.first + 1)) {
          Fail(catalogue::kErrWrongLength);
          break;
        }
        last = std::min(last, range.last);
        while (!retire_[id]) {
          const long long n = request.Read(buffer.data(), kBufferBytes);
          if (n < 0) {
            problem = catalogue::kErrNetwork;
            break;
          }
          DWORD take = 0;
          {
            std::lock_guard lock(mutex_);
            const catalogue::Segment& s = plan_.At(*seg);
            pos = s.Next();
            if (n == 0) {
              if (pos <= std::min(last, s.end - 1)) problem = catalogue::kErrShortBody;
              break;
            }
            take = static_cast<DWORD>(std::min<std::uint64_t>(n, s.end - pos));
          }
          // Another connection may split this segment meanwhile, but never below pos + take.
          if (take > 0 && !WriteAt(pos, buffer.data(), take)) break;
          std::lock_guard lock(mutex_);
          plan_.Advance(*seg, take);
          lastData_[id] = ::GetTickCount64();
          brought = true;
          attempts = 0;
          if (plan_.At(*seg).Remaining() == 0) break;  // finished, or the rest went to another connection
        }
      }
      request.Close();
      {
        std::lock_guard lock(mutex_);
        served_[id] = false;
      }
      if (problem != 0 && !Stopping() && !failed_) {
        // A further connection that the server keeps turning away while it answers others:
        // the server allows only those; this one ends and leaves its piece to them. One
        // refusal is not enough: the server may still count a request just given up, and
        // another connection may be about to be answered. (A connection that has brought
        // data before only retries.)
        if (!answered && !brought) {
          std::lock_guard lock(mutex_);
          int working = 0;  // the connections the server is answering now
          for (int other = 0; other < kMostConnections; ++other) working += other != id && served_[other];
          if (working > 0 && ++refusals >= kRefusalsToRetire) {
            governor_.Refused(working);
            allowedSources_ = AllowedFor(governor_.Target(), plan_.Total());
            retired = true;
            break;
          }
        }
        if (++attempts >= kMaxAttempts) {
          Fail(problem);
          break;
        }
        Pause(300 * attempts);
      }
    }
    std::lock_guard lock(mutex_);
    plan_.Release(*seg);
  }
  request.Close();
  std::lock_guard lock(mutex_);
  lastData_[id] = 0;
  open_.erase(std::remove(open_.begin(), open_.end(), &request), open_.end());
}

// A server without ranges: the file comes as one whole body. Every try starts over in an
// emptied partial file; only the body of a 200 answer is file data; without an announced
// length only an orderly end of the body is its end (a reset or a broken chunk is not).
void DownloadTask::RunStream(Transfer& request, bool answered) {
  {
    std::lock_guard lock(mutex_);
    ranged_ = false;
    streamed_ = true;
    allowedSources_ = 1;
    streamTotal_ = 0;
    streamDone_ = 0;
  }
  ::DeleteFileW(resumePath_.c_str());  // this server cannot resume: old records are useless
  std::vector<char> buffer(kBufferBytes);
  int attempts = 0;
  std::uint64_t furthest = 0;  // each try starts over: only new ground counts as progress
  while (!Stopping() && !failed_) {
    std::int32_t problem = 0;
    if (!answered) {
      const auto r = request.Open(dataUrl_);
      if (Stopping() || failed_) break;
      const DWORD status = request.Status();
      if (r == Result::kNotSafe) {
        Fail(catalogue::kErrNotSafe);
        break;
      } else if (r != Result::kOk) {
        problem = catalogue::kErrNetwork;
      } else if (status == 200) {
        answered = true;
      } else if (Transient(status)) {
        problem = static_cast<std::int32_t>(status);
      } else {
        Fail(status >= 400 ? static_cast<std::int32_t>(status) : catalogue::kErrWrongLength);
        break;
      }
    }
    if (answered) {
      problem = ReceiveWholeBody(request, buffer, furthest, attempts);
      if (problem == 0 || Stopping() || failed_) return;
      answered = false;
    }
    if (problem == catalogue::kErrWrongLength || ++attempts >= kMaxAttempts) {
      Fail(problem);
      break;
    }
    Pause(300 * attempts);
  }
}

// Reads the body of a 200 answer into the emptied partial file: 0 when it arrived whole,
// else the problem (the task may also have failed or been stopped meanwhile).
std::int32_t DownloadTask::ReceiveWholeBody(Transfer& request, std::vector<char>& buffer, std::uint64_t& furthest,
                                            int& attempts) {
  const auto length = request.ContentLength();
  {
    std::lock_guard lock(mutex_);
    streamTotal_ = length.value_or(0);
    streamDone_ = 0;
  }
  ULARGE_INTEGER freeBytes{};
  if (length && ::GetDiskFreeSpaceExW(folder_.c_str(), &freeBytes, nullptr, nullptr) && freeBytes.QuadPart < *length) {
    Fail(catalogue::kErrDiskFull);
    return catalogue::kErrDiskFull;
  }
  if (!EmptyPartFile()) return catalogue::kErrLocalFile;
  std::uint64_t done = 0;
  ULONGLONG lastSample = 0;
  while (!Stopping() && !failed_) {
    const long long n = request.Read(buffer.data(), kBufferBytes);
    if (n < 0) return catalogue::kErrNetwork;
    if (n == 0) {
      if (!length || done == *length) return 0;
      return catalogue::kErrShortBody;
    }
    if (length && static_cast<std::uint64_t>(n) > *length - done) return catalogue::kErrWrongLength;
    if (!WriteAt(done, buffer.data(), static_cast<DWORD>(n))) return catalogue::kErrLocalFile;
    done += static_cast<std::uint64_t>(n);
    {
      std::lock_guard lock(mutex_);
      streamDone_ = done;
    }
    if (done > furthest) {
      furthest = done;
      attempts = 0;
    }
    if (::GetTickCount64() - lastSample >= kSampleMs) {
      Sample();
      lastSample = ::GetTickCount64();
    }
  }
  return catalogue::kErrStopped;
}

}  // namespace brisane::downengine
