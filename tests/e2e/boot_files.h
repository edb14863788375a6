// Files of the simulated machine outside its run folder (the prefix's C:) that a start-up
// redirection reads and writes, put in place for a scenario and taken away after it; and
// the boot stores read as the boot-configuration stand-in keeps them.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bcd_store.h"

namespace brisane::e2e {

inline std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

// A boot store file as the stand-in reads it; `error` receives why it does not parse.
inline bcdsim::BcdStore StoreAt(const std::wstring& path, std::string* error = nullptr) {
  bcdsim::BcdStore store;
  std::string why;
  if (!bcdsim::ParseStore(ReadBytes(path), store, why) && error) *error = why.empty() ? "unreadable" : why;
  return store;
}

inline std::string Element(const bcdsim::BcdStore& store, const std::string& id, const std::string& name) {
  const bcdsim::BcdObject* object = store.Find(id);
  const std::string* value = object ? object->Find(name) : nullptr;
  return value ? *value : "<unset>";
}

// The Windows entry of the UEFI laptop's ESP store.
inline const std::string kEspWindowsEntry = "{c0000000-0000-0000-0000-000000000007}";

// The UEFI laptop's ESP store as Windows 10 left it (in the stand-in's text form).
inline std::string EspStoreOfWindows10() {
  bcdsim::BcdStore store;
  std::string error;
  bcdsim::ParseStore(
      "[{bootmgr}]\ntype = bootmgr\ndescription = Windows Boot Manager\n"
      "default = " +
          kEspWindowsEntry + "\ndisplayorder = " + kEspWindowsEntry +
          "\ntimeout = 30\n\n"
          "[" +
          kEspWindowsEntry +
          "]\ntype = osloader\ndescription = Windows 10\n"
          "path = \\Windows\\System32\\winload.efi\nosdevice = partition=C:\n",
      store, error);
  return bcdsim::FormatStore(store);
}

// The ramdisk option file the redirection copies, and (for a BIOS machine whose active
// partition is C:) the store of C:\Boot\BCD with one Windows entry.
class BootFiles {
 public:
  explicit BootFiles(bool activeStoreOnC) {
    for (const wchar_t* folder : {L"C:\\windows\\Boot\\DVD\\PCAT", L"C:\\windows\\Boot\\DVD\\EFI"}) {
      WriteBytes(std::wstring(folder) + L"\\boot.sdi", "SDI");
    }
    std::error_code ignored;
    std::filesystem::remove_all(L"C:\\Boot", ignored);
    if (activeStoreOnC) {
      bcdsim::BcdStore store;
      std::string error;
      bcdsim::ParseStore(
          "[{bootmgr}]\ntype = bootmgr\ndescription = Windows Boot Manager\n"
          "default = {c0000000-0000-0000-0000-000000000007}\n"
          "displayorder = {c0000000-0000-0000-0000-000000000007}\ntimeout = 30\n\n"
          "[{c0000000-0000-0000-0000-000000000007}]\ntype = osloader\ndescription = Windows 7\n"
          "osdevice = partition=C:\n",
          store, error);
      WriteBytes(L"C:\\Boot\\BCD", bcdsim::FormatStore(store));
    }
  }
  ~BootFiles() {
    std::error_code ignored;
    for (const wchar_t* path : {L"C:\\Boot", L"C:\\BrisaneBoot", L"C:\\brs10pe.wim", L"C:\\brisane_reinstall.tag",
                                L"C:\\windows\\Boot\\DVD"}) {
      std::filesystem::remove_all(path, ignored);
    }
  }
  BootFiles(const BootFiles&) = delete;
  BootFiles& operator=(const BootFiles&) = delete;
};

}  // namespace brisane::e2e
