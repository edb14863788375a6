// Where the loopback test server listens: the ctest fixture that starts it leaves its port
// in testserver.port beside the test program.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace brisane::catalogue::test {

inline std::wstring ExeDir() {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  return dir.substr(0, dir.find_last_of(L'\\'));
}

inline int ServerPort() {
  std::ifstream in(std::filesystem::path(ExeDir() + L"\\testserver.port"));
  int port = 0;
  in >> port;
  return port;
}

inline std::wstring Server() { return L"http://127.0.0.1:" + std::to_wstring(ServerPort()); }

}  // namespace brisane::catalogue::test
