// The embedded image archive: a ZIP archive kept open in memory, read by entry name.
#pragma once

#include <cstdint>
#include <memory>

#include "resources/resource_file.h"
#include "resources/zip_reader.h"

using ZipEntryRecord = brisane::resources::ZipEntryRecord;

class CResourceZip : public CResourceFile {
 public:
  enum SearchMode : int { kMatchStart = 0, kMatchEnd = 1, kMatchAnywhere = 2 };
  static constexpr int kMaxPattern = 519;

  CResourceZip() = default;
  ~CResourceZip() override;

  void Close() override;
  int OpenResource(void* module, std::uintptr_t id, const wchar_t* type) override;
  void Attach(std::uint8_t* data, std::uint32_t length, bool notOwned) override;

  bool HasArchive() const { return m_pZip != nullptr; }
  void SetSearch(int mode, int startIndex, const wchar_t* pattern);
  int SearchStartIndex() const { return m_nSearchStart; }

  // From the search start index on, the first entry whose name matches the pattern in the
  // search mode, ignoring case; on a match the start index moves to it.
  bool FindEntry(ZipEntryRecord* entry);
  // The entry's bytes in a new block of uncompressed size + 10 bytes (free with std::free);
  // null for a directory entry or on failure.
  std::uint8_t* ExtractEntry(int index);

 private:
  bool OpenArchive();

  std::unique_ptr<brisane::resources::ZipArchive> m_pZip;
  int m_nSearchMode = kMatchStart;
  int m_nSearchStart = -1;
  wchar_t m_szPattern[kMaxPattern + 1] = {};
};

// Reads the entry whose name ends with `name` (ignoring case) from `pack`. Returns a block
// to free with std::free and its size, or null when no entry matches or it cannot be read.
// Not for two threads at once: the search state is the archive's.
std::uint8_t* ReadZipResourceFile(CResourceZip& pack, const wchar_t* name, std::uint32_t* size);
