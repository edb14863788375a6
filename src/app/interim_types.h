// INTERIM stand-ins for types that live in other folders and are still being written:
// catalogue records and links, the embedded image archive, the download engine and the
// disk inventory. Each keeps only what the application object and the main window touch;
// replace each one with an include of the real header as soon as it exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// INTERIM: catalogue item (image, installer environment or single file).
struct COnlinefileinfo {
  std::wstring key;
  std::wstring title;
  std::wstring fileName;
  std::wstring folder;
  std::uint64_t fileSize = 0;
};

// INTERIM: one download link of a catalogue item.
struct CFileLinkInfo {
  std::wstring url;
};

// INTERIM: the embedded image archive (closed until the start-up opens it).
class CResourceZip {
 public:
  bool IsOpen() const { return false; }
  // Bytes of the named entry, or null when the archive holds no such entry.
  const unsigned char* ReadEntry(const wchar_t* /*name*/, std::uint32_t* size) {
    if (size) *size = 0;
    return nullptr;
  }
};

// INTERIM: access to the download engine library.
class DownWrapper {
 public:
  explicit DownWrapper(std::wstring libraryPath) : m_libraryPath(std::move(libraryPath)) {}
  bool Init() { return false; }  // no engine yet: callers report "engine unavailable"
  void UnInit() {}
  const std::wstring& LibraryPath() const { return m_libraryPath; }

 private:
  std::wstring m_libraryPath;
};

// INTERIM: the disk and partition inventory.
class CDiskManager {
 public:
  CDiskManager() = default;
};
