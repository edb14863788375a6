// INTERIM stand-ins for the catalogue's records, which are still being written. Each keeps
// only what the application object touches; replace them with the catalogue's header as
// soon as it exists.
#pragma once

#include <cstdint>
#include <string>

namespace brisane {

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

}  // namespace brisane
