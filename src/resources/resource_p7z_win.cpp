/*
 * Extracts the in-memory 7z package through CArchiveClient. Each of up to kAttempts attempts loads
 * the library, opens the buffer and extracts everything with a fresh client.
 */
#include "resources/resource_p7z.h"

#include "resources/archive_client.h"

int CResourceP7z::Extract(const std::wstring& outputFolder) {
  m_nAttempts = 0;
  if (!m_bOpen) return 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    ++m_nAttempts;
    CArchiveClient client;
    const int loaded = client.LoadArchiveLibrary(m_strLibraryPath);
    bool opened = false;
    if (loaded == 0 && m_pData && m_nLength != 0) opened = client.OpenMemory(m_pData, m_nLength) == S_OK;
    const int extracted = loaded == 0 && opened ? client.ExtractAll(outputFolder) : kExtractFailed;
    // The client is released before the next attempt builds a new one.
    client.ReleaseClient();
    // A loader failure is offset by 100, so loader code 3 gives 103. Otherwise the extraction
    // result is kept, which is kExtractFailed when the buffer did not open.
    m_nLastError = loaded != 0 ? 100 + loaded : extracted;
    if (loaded == 0 && opened && extracted == 0) return 1;
  }
  return 0;
}
