// The engine's entry points. Task handles are small numbers; the table is guarded by one
// lock, and each task is shared so that a query racing with DeleteTask stays safe.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "catalogue/download_task_record.h"
#include "download_task.h"

namespace {

using brisane::downengine::DownloadTask;

struct Engine {
  std::mutex mutex;
  std::map<std::uint32_t, std::shared_ptr<DownloadTask>> tasks;
  std::uint32_t next = 1;
};

// Never destroyed: tasks must not be joined from the loader lock at process end.
Engine& TheEngine() {
  static Engine* engine = new Engine;
  return *engine;
}

std::shared_ptr<DownloadTask> Find(std::uint32_t handle) {
  Engine& e = TheEngine();
  std::lock_guard lock(e.mutex);
  auto it = e.tasks.find(handle);
  return it == e.tasks.end() ? nullptr : it->second;
}

std::wstring Wide(const std::u16string& text) {
  return std::wstring(text.begin(), text.end());
}

}  // namespace

#define ENGINE_API extern "C" __declspec(dllexport)

ENGINE_API int Init() {
  TheEngine();
  return 1;
}

ENGINE_API void UnInit() {
  std::map<std::uint32_t, std::shared_ptr<DownloadTask>> tasks;
  {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    tasks.swap(e.tasks);
  }
  tasks.clear();  // each task stops and waits for its threads
}

ENGINE_API std::uint32_t CreateTask(const unsigned char* params) {
  if (!params) return 0;
  const auto p = brisane::catalogue::DecodeTaskParams(params);
  if (p.url.empty() || p.fileName.empty() || p.folder.empty()) return 0;
  auto task = std::make_shared<DownloadTask>(Wide(p.url), Wide(p.fileName), Wide(p.folder));
  Engine& e = TheEngine();
  std::lock_guard lock(e.mutex);
  const std::uint32_t handle = e.next++;
  if (e.next == 0) e.next = 1;
  e.tasks[handle] = std::move(task);
  return handle;
}

ENGINE_API int DeleteTask(std::uint32_t handle) {
  std::shared_ptr<DownloadTask> task;
  {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    auto it = e.tasks.find(handle);
    if (it == e.tasks.end()) return 0;
    task = std::move(it->second);
    e.tasks.erase(it);
  }
  return 1;  // the last owner stops the task and waits for it
}

ENGINE_API int StartTask(std::uint32_t handle) {
  auto task = Find(handle);
  return task && task->Start() ? 1 : 0;
}

ENGINE_API int StopTask(std::uint32_t handle) {
  auto task = Find(handle);
  if (!task) return 0;
  task->Stop();
  return 1;
}

ENGINE_API int QueryTaskInfo(std::uint32_t handle, unsigned char* record) {
  auto task = Find(handle);
  if (!task || !record) return 0;
  brisane::catalogue::EncodeTaskInfo(task->Snapshot(), record);
  return 1;
}
