// Access to the download engine, a library loaded at run time. The engine works on tasks
// made from a parameter block and reports on them in an information record; both layouts
// are in download_task_record.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

struct COnlinefileinfo;

class DownWrapper {
 public:
  using InitFn = int (*)();
  using UnInitFn = void (*)();
  using CreateTaskFn = std::uint32_t (*)(const unsigned char* params);
  using DeleteTaskFn = int (*)(std::uint32_t task);
  using StartTaskFn = int (*)(std::uint32_t task);
  using StopTaskFn = int (*)(std::uint32_t task);
  using QueryTaskInfoFn = int (*)(std::uint32_t task, unsigned char* record);

  // Loads the library and resolves the eighteen entry points by name (missing ones stay
  // null). Null when the library cannot be loaded; `error` then holds the message to show.
  static std::unique_ptr<DownWrapper> Load(const std::wstring& libraryPath, std::wstring* error = nullptr);
  virtual ~DownWrapper();
  DownWrapper(const DownWrapper&) = delete;
  DownWrapper& operator=(const DownWrapper&) = delete;

  HMODULE Library() const { return library_; }

  // The seven operations the program uses (positions 1-5, 7 and 9 of the eighteen).
  InitFn Init = nullptr;
  UnInitFn UnInit = nullptr;
  CreateTaskFn CreateTask = nullptr;
  DeleteTaskFn DeleteTask = nullptr;
  StartTaskFn StartTask = nullptr;
  StopTaskFn StopTask = nullptr;
  QueryTaskInfoFn QueryTaskInfo = nullptr;
  FARPROC unused[11] = {};  // resolved and kept, never called

 private:
  explicit DownWrapper(HMODULE library) : library_(library) {}
  HMODULE library_;
};

// One queued download: the item belongs to the application object, not to the queue.
struct tagDownloadTaskItem {
  COnlinefileinfo* item = nullptr;
  std::int32_t value = 0;
};

namespace brisane::catalogue {

// The engine library's file name (inside the working folder).
const wchar_t* DownloadEngineFileName();

// Makes `engine` ready: 1 when it already is, or when the library at `libraryPath` loads
// and its Init says yes; 0 otherwise, with `engine` left empty and the library freed.
int EnsureDownloadEngine(std::unique_ptr<DownWrapper>& engine, const std::wstring& libraryPath,
                         std::wstring* error = nullptr);

}  // namespace brisane::catalogue
