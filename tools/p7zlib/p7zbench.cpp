// Benchmark driver for bench/extract.sh: times our 7z extraction inside the process (no
// process start-up in the figure).
//
//   p7zbench startup <folder>            the embedded tool package, as at start-up: decipher
//                                        the library and the package, write, extract, delete
//   p7zbench file <archive> <folder>     an archive file held in memory, extracted with the
//                                        p7zlib.dll beside this program
//   p7zbench decode <archive>            the archive's decoding and checking alone (no files):
//                                        what of the extraction time is not file writing
//   p7zbench floor <source> <folder>     the floor: the same tree (unpacked beforehand into
//                                        <source>) read into memory, then written to <folder>
//                                        with plain CreateDirectory/CreateFile/WriteFile calls
//   p7zbench floor-times <source> <folder>  the same, each file also given its time on the
//                                        open handle (as extraction does)
// Prints "ms=<milliseconds>" and exits 0 when the extraction succeeded.
#include <windows.h>

#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "resources/payloads.h"
#include "resources/resource_p7z.h"
#include "resources/sevenzip_archive.h"
#include "resources/tool_extraction.h"

namespace {

// The process's processor time (user and kernel, all threads) in milliseconds: on a loaded
// machine steadier than the wall clock.
double CpuMs() {
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& t) {
    return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
}

double NowMs() {
  LARGE_INTEGER now, freq;
  ::QueryPerformanceCounter(&now);
  ::QueryPerformanceFrequency(&freq);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

bool ReadWhole(const wchar_t* path, CResourceFile& into) {
  HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = ::GetFileSize(file, nullptr);
  auto* data = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
  DWORD got = 0;
  const bool ok = data && ::ReadFile(file, data, size, &got, nullptr) && got == size;
  ::CloseHandle(file);
  if (!ok || size == 0) return std::free(data), false;
  into.Attach(data, size, false);
  return true;
}

struct HeldFile {
  std::wstring relative;
  std::vector<char> data;
};

// Every folder and file under `folder` (relative names, folders before their contents).
void Gather(const std::wstring& base, const std::wstring& relative, std::vector<std::wstring>& folders,
            std::vector<HeldFile>& files) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((base + relative + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      folders.push_back(relative + name);
      Gather(base, relative + name + L"\\", folders, files);
    } else {
      HeldFile held{relative + name, {}};
      HANDLE file = ::CreateFileW((base + held.relative).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  0, nullptr);
      if (file == INVALID_HANDLE_VALUE) continue;
      held.data.resize(::GetFileSize(file, nullptr));
      DWORD got = 0;
      if (!held.data.empty()) ::ReadFile(file, held.data.data(), static_cast<DWORD>(held.data.size()), &got, nullptr);
      ::CloseHandle(file);
      files.push_back(std::move(held));
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// Decodes and checks every item without writing anything.
class DiscardHandler : public brisane::sevenzip::ExtractHandler {
 public:
  long StartItem(std::uint32_t, bool, bool* writeData) override { return *writeData = false, 0; }
  long Write(const std::uint8_t*, std::size_t) override { return 0; }
  long EndItem(std::uint32_t, bool, brisane::sevenzip::ItemResult result) override { return result; }
};

int Decode(const wchar_t* path) {
  CResourceFile held;
  if (!ReadWhole(path, held)) return 1;
  const double start = NowMs(), cpu = CpuMs();
  brisane::sevenzip::MemorySource source(held.Data(), held.Length());
  brisane::sevenzip::Archive archive;
  if (archive.Open(source) != brisane::sevenzip::OpenResult::kOk) return 1;
  DiscardHandler handler;
  const long rc = archive.Extract(nullptr, handler);
  std::printf("ms=%.1f cpu=%.1f\n", NowMs() - start, CpuMs() - cpu);
  return rc ? 1 : 0;
}

int Floor(const std::wstring& source, const std::wstring& target, bool setTimes) {
  std::vector<std::wstring> folders;
  std::vector<HeldFile> files;
  Gather(source + L"\\", L"", folders, files);
  ::CreateDirectoryW(target.c_str(), nullptr);
  const double start = NowMs(), cpu = CpuMs();
  for (const auto& folder : folders) {
    if (!::CreateDirectoryW((target + L"\\" + folder).c_str(), nullptr)) return 1;
  }
  for (const auto& held : files) {
    HANDLE file = ::CreateFileW((target + L"\\" + held.relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    bool ok = held.data.empty() ||
              (::WriteFile(file, held.data.data(), static_cast<DWORD>(held.data.size()), &written, nullptr) &&
               written == held.data.size());
    if (ok && setTimes) {
      const FILETIME fixed = {0x5A0E0000, 0x01DA9F8B};
      ok = ::SetFileTime(file, nullptr, nullptr, &fixed);
    }
    ::CloseHandle(file);
    if (!ok) return 1;
  }
  std::printf("ms=%.1f cpu=%.1f files=%zu\n", NowMs() - start, CpuMs() - cpu, files.size());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"startup") == 0) {
    ::CreateDirectoryW(argv[2], nullptr);
    const double start = NowMs();
    HANDLE thread = StartToolExtraction(argv[2], DefaultPackPassword());
    if (!thread || !WaitForToolExtraction(INFINITE)) return 1;
    const double ms = NowMs() - start;
    ::CloseHandle(thread);
    std::printf("ms=%.1f\n", ms);
    return ToolExtractionResult() == 1 ? 0 : 1;
  }
  if (argc == 4 && std::wcscmp(argv[1], L"file") == 0) {
    wchar_t library[MAX_PATH];
    ::GetModuleFileNameW(nullptr, library, MAX_PATH);
    ::PathRemoveFileSpecW(library);
    ::PathAppendW(library, L"p7zlib.dll");
    CResourceP7z package(library);
    if (!ReadWhole(argv[2], package)) return 1;
    ::CreateDirectoryW(argv[3], nullptr);
    const double start = NowMs(), cpu = CpuMs();
    const int ok = package.Extract(argv[3]);
    std::printf("ms=%.1f cpu=%.1f\n", NowMs() - start, CpuMs() - cpu);
    return ok ? 0 : 1;
  }
  if (argc == 3 && std::wcscmp(argv[1], L"decode") == 0) return Decode(argv[2]);
  if (argc == 4 && std::wcscmp(argv[1], L"floor") == 0) return Floor(argv[2], argv[3], false);
  if (argc == 4 && std::wcscmp(argv[1], L"floor-times") == 0) return Floor(argv[2], argv[3], true);
  std::fprintf(stderr,
               "usage: p7zbench startup <folder> | file <archive> <folder> | decode <archive> | floor[-times] <source> "
               "<folder>\n");
  return 2;
}
