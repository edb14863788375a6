// Stand-in engine libraries for the wrapper tests: one counts its Init calls, the other
// (built with FAKE_ENGINE_NO_INIT) has no Init at all.
#include <cstdint>

#define FAKE_API extern "C" __declspec(dllexport)

#ifndef FAKE_ENGINE_NO_INIT
static int g_initCalls = 0;
FAKE_API int Init() {
  return ++g_initCalls;
}
FAKE_API int InitCalls() {
  return g_initCalls;
}
#endif
FAKE_API void UnInit() {}
FAKE_API std::uint32_t CreateTask(const unsigned char*) {
  return 0;
}
