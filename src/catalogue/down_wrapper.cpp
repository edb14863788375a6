#include "catalogue/down_wrapper.h"

#include "framework/system_error.h"
#include "text/stored_text.h"

std::unique_ptr<DownWrapper> DownWrapper::Load(const std::wstring& libraryPath, std::wstring* error) {
  HMODULE library = ::LoadLibraryW(libraryPath.c_str());
  if (!library) {
    const DWORD code = ::GetLastError();
    brisane::fw::DebugOutputError(libraryPath.c_str(), code);
    if (error) *error = std::wstring(LW("下载组件加载失败：")) + brisane::fw::SystemErrorText(code);
    return nullptr;
  }
  std::unique_ptr<DownWrapper> w(new DownWrapper(library));
  const char* names[18] = {LA("Init"),          LA("UnInit"),          LA("CreateTask"),       LA("DeleteTask"),
                           LA("StartTask"),     LA("RestartTask"),     LA("StopTask"),         LA("ForceStopTask"),
                           LA("QueryTaskInfo"), LA("QueryTaskInfoEx"), LA("SetSpeedLimit"),    LA("SetUploadLimit"),
                           LA("SetProxy"),      LA("SetUserAgent"),    LA("SetFileIdAndSize"), LA("PrepareUrl"),
                           LA("TaskSetCookie"), LA("DelTempFile")};
  FARPROC procs[18];
  for (int i = 0; i < 18; ++i) procs[i] = ::GetProcAddress(library, names[i]);
  w->Init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(procs[0]));
  w->UnInit = reinterpret_cast<UnInitFn>(reinterpret_cast<void*>(procs[1]));
  w->CreateTask = reinterpret_cast<CreateTaskFn>(reinterpret_cast<void*>(procs[2]));
  w->DeleteTask = reinterpret_cast<DeleteTaskFn>(reinterpret_cast<void*>(procs[3]));
  w->StartTask = reinterpret_cast<StartTaskFn>(reinterpret_cast<void*>(procs[4]));
  w->StopTask = reinterpret_cast<StopTaskFn>(reinterpret_cast<void*>(procs[6]));
  w->QueryTaskInfo = reinterpret_cast<QueryTaskInfoFn>(reinterpret_cast<void*>(procs[8]));
  const int unusedAt[11] = {5, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  for (int i = 0; i < 11; ++i) w->unused[i] = procs[unusedAt[i]];
  return w;
}

DownWrapper::~DownWrapper() {
  if (library_) ::FreeLibrary(library_);
}

namespace brisane::catalogue {

const wchar_t* DownloadEngineFileName() {
  return LW("bdengine.dll");
}

int EnsureDownloadEngine(std::unique_ptr<DownWrapper>& engine, const std::wstring& libraryPath, std::wstring* error) {
  if (engine) return 1;
  std::unique_ptr<DownWrapper> loaded = DownWrapper::Load(libraryPath, error);
  if (!loaded) return 0;
  if (loaded->Init && loaded->Init() != 0) {
    engine = std::move(loaded);
    return 1;
  }
  return 0;  // `loaded` frees the library
}

}  // namespace brisane::catalogue
