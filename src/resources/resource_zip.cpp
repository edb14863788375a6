/*
 * Keeps a ZIP reader open over the loaded resource buffer and reads entries by name. OpenResource
 * and Attach drop any old reader, load the bytes through CResourceFile, then open ZipArchive over
 * m_pData; a failed open closes the whole file. SetSearch stores the mode, start index and
 * pattern, FindEntry scans from that index, and ExtractEntry unpacks one entry into a new block.
 * ReadZipResourceFile chains these for a lookup by name ending.
 */
#include "resources/resource_zip.h"

#include <cstdlib>
#include <cwchar>

#include "resources/wide_text.h"
#include "util/ascii_case.h"

using brisane::resources::kFileAttributeDirectory;
using brisane::resources::kZipOk;
using brisane::resources::ZipArchive;

CResourceZip::~CResourceZip() {
  // The call is qualified so that the reader goes before the base class frees the buffer.
  CResourceZip::Close();
}

void CResourceZip::Close() {
  // The reader works over m_pData, so it must go before the base Close frees that buffer.
  m_pZip.reset();
  CResourceFile::Close();
}

bool CResourceZip::OpenArchive() {
  m_pZip = ZipArchive::Open(m_pData, m_nLength);
  // On failure the buffer is freed as well, so HasArchive and IsOpen both turn false.
  if (!m_pZip) Close();
  return m_pZip != nullptr;
}

int CResourceZip::OpenResource(void* module, std::uintptr_t id, const wchar_t* type) {
  // The old reader is dropped before the base OpenResource frees the buffer it reads.
  m_pZip.reset();
  if (!CResourceFile::OpenResource(module, id, type)) return 0;
  return OpenArchive() ? 1 : 0;
}

void CResourceZip::Attach(std::uint8_t* data, std::uint32_t length, bool notOwned) {
  // The same guard as the base, so a call that would be ignored keeps the current reader.
  if (!data || length == 0) return;
  m_pZip.reset();
  CResourceFile::Attach(data, length, notOwned);
  // The result is not returned; callers check IsOpen or HasArchive, since a failure closes the
  // file.
  OpenArchive();
}

void CResourceZip::SetSearch(int mode, int startIndex, const wchar_t* pattern) {
  m_nSearchMode = mode;
  m_nSearchStart = startIndex;
  std::size_t n = 0;
  if (pattern) {
    // At most kMaxPattern (519) characters are copied and longer patterns are cut; the array has
    // one more slot for the terminator.
    for (; n < static_cast<std::size_t>(kMaxPattern) && pattern[n]; ++n) m_szPattern[n] = pattern[n];
  }
  m_szPattern[n] = L'\0';
}

bool CResourceZip::FindEntry(ZipEntryRecord* entry) {
  if (!m_bOpen || !m_pZip || !entry) return false;
  ZipEntryRecord count;
  // The entry count comes from the index field of GetEntry(-1); an empty archive finds nothing.
  if (!m_pZip->GetEntry(-1, &count) || count.index <= 0) return false;
  // The start index must lie in 0..count-1, so the initial -1 finds nothing until SetSearch runs.
  if (m_nSearchStart < 0 || m_nSearchStart >= count.index) return false;
  const std::size_t patternLength = std::wcslen(m_szPattern);
  for (int i = m_nSearchStart; i < count.index; ++i) {
    ZipEntryRecord record;
    if (!m_pZip->GetEntry(i, &record)) return false;
    const std::size_t nameLength = std::wcslen(record.name);
    bool match = false;
    // Example: name "img/Logo.PNG" with pattern "logo.png" compares the last 8 characters,
    // ignoring case, and matches.
    if (m_nSearchMode == kMatchEnd) {
      match = nameLength >= patternLength &&
              EqualsNoCase({record.name + nameLength - patternLength, patternLength}, {m_szPattern, patternLength});
    } else if (m_nSearchMode == kMatchAnywhere) {
      // Every start position is tried in turn, stopping at the first match.
      for (std::size_t at = 0; !match && at + patternLength <= nameLength; ++at) {
        match = EqualsNoCase({record.name + at, patternLength}, {m_szPattern, patternLength});
      }
    } else {
      // Any other mode value is treated as a match at the start of the name.
      match = nameLength >= patternLength && EqualsNoCase({record.name, patternLength}, {m_szPattern, patternLength});
    }
    if (match) {
      // The index stays on the match itself, so calling again without SetSearch(mode, i + 1, ...)
      // finds the same entry.
      m_nSearchStart = i;
      *entry = record;
      return true;
    }
  }
  return false;
}

std::uint8_t* CResourceZip::ExtractEntry(int index) {
  if (!m_bOpen || !m_pZip) return nullptr;
  ZipEntryRecord record;
  // Directory entries have no data and are refused.
  if (!m_pZip->GetEntry(index, &record) || (record.attributes & kFileAttributeDirectory)) return nullptr;
  // Only an entry the reader can unpack has a declared size bounded by the archive.
  if (!m_pZip->CanUnzip(index)) return nullptr;
  // The 10 extra bytes are zero; widening first keeps the sum from wrapping.
  auto* block = static_cast<std::uint8_t*>(std::calloc(std::size_t(record.uncompressedSize) + 10, 1));
  if (!block) return nullptr;
  // The buffer holds the declared size, so anything but kZipOk means data that failed its
  // check (a wrong CRC, or more or less data than declared): none of it is handed out.
  if (m_pZip->Unzip(index, block, record.uncompressedSize) != kZipOk) {
    std::free(block);
    return nullptr;
  }
  return block;
}

std::uint8_t* ReadZipResourceFile(CResourceZip& pack, const wchar_t* name, std::uint32_t* size) {
  // The size is cleared first so every failure reports 0.
  if (size) *size = 0;
  if (!name) return nullptr;
  // The first entry from index 0 whose name ends with `name`: "logo.png" matches "a/logo.png" but
  // also "biglogo.png".
  pack.SetSearch(CResourceZip::kMatchEnd, 0, name);
  ZipEntryRecord entry;
  if (!pack.FindEntry(&entry)) return nullptr;
  std::uint8_t* block = pack.ExtractEntry(entry.index);
  // The size is set only when a block is returned.
  if (block && size) *size = entry.uncompressedSize;
  return block;
}
