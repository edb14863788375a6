// engine_cli: runs one download through the engine library beside it and reports.
//
//   engine_cli URL FOLDER NAME [ENGINE]
//
// ENGINE: another engine library to load instead of the one beside the program (the
// benchmark compares with an earlier build that way).
// Prints "done <bytes> bytes in <seconds> s, peak resident <MiB> MiB" on success (exit 0),
// or the failed state and engine error code (exit 1). The peak is the whole process's
// (under Wine: the host process's high-water mark). Used by the download benchmark.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/down_wrapper.h"
#include "catalogue/download_task_record.h"

using brisane::catalogue::TaskState;

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: engine_cli URL FOLDER NAME [ENGINE]\n");
    return 2;
  }
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self);
  dir = dir.substr(0, dir.find_last_of(L'\\'));
  std::unique_ptr<DownWrapper> engine;
  const std::wstring library =
      argc == 5 ? std::wstring(argv[4]) : dir + L"\\" + brisane::catalogue::DownloadEngineFileName();
  if (!brisane::catalogue::EnsureDownloadEngine(engine, library)) {
    std::fprintf(stderr, "engine unavailable\n");
    return 1;
  }
  std::vector<unsigned char> params(brisane::catalogue::task_params::kSize);
  auto u16 = [](const wchar_t* s) { return std::u16string(s, s + wcslen(s)); };
  brisane::catalogue::EncodeTaskParams({u16(argv[1]), u16(argv[3]), u16(argv[2])}, params.data());
  LARGE_INTEGER freq, start, now;
  ::QueryPerformanceFrequency(&freq);
  ::QueryPerformanceCounter(&start);
  const std::uint32_t task = engine->CreateTask(params.data());
  if (!task || !engine->StartTask(task)) {
    std::fprintf(stderr, "task did not start\n");
    return 1;
  }
  std::vector<unsigned char> record(brisane::catalogue::task_info::kSize);
  brisane::catalogue::TaskSnapshot s;
  for (;;) {
    ::Sleep(20);
    engine->QueryTaskInfo(task, record.data());
    s = brisane::catalogue::DecodeTaskInfo(record.data());
    if (s.state != TaskState::kDownloading && s.state != TaskState::kWaiting) break;
  }
  ::QueryPerformanceCounter(&now);
  const double seconds = static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
  engine->DeleteTask(task);
  engine->UnInit();
  if (s.state != TaskState::kComplete) {
    std::fprintf(stderr, "failed: state %d, error %d\n", static_cast<int>(s.state), s.error);
    return 1;
  }
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
  std::printf("done %llu bytes in %.3f s, peak resident %.1f MiB\n", static_cast<unsigned long long>(s.done), seconds,
              static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
  return 0;
}
