/*
 * Start-up helpers of the application object: they get the download engine once the tool package
 * is out, read image-archive entries, copy the program into the download folder and add the
 * start-up entries.
 */
#include "state/app_state.h"

#include <shlwapi.h>

#include "catalogue/catalogue.h"
#include "resources/tool_extraction.h"
#include "text/stored_text.h"
#include "util/file_helpers.h"

namespace {
constexpr DWORD kToolExtractionWaitMs = 60000;
}  // namespace

int CBrisaneApp::EnsureDownloadEngine() {
  // An engine that already exists is reused, so only the first call waits on extraction.
  if (m_pDownWrapper) return 1;
  // The engine comes out of the tool package; a download asked for early waits for it.
  WaitForToolExtraction(kToolExtractionWaitMs);
  wchar_t path[MAX_PATH] = {};
  ::PathCombineW(path, m_strWorkDir.c_str(), brisane::catalogue::DownloadEngineFileName());
  return brisane::catalogue::EnsureDownloadEngine(m_pDownWrapper, path);
}

std::uint8_t* CBrisaneApp::ReadZipResourceFile(const wchar_t* name, DWORD* size) {
  std::uint32_t bytes = 0;
  std::uint8_t* data = ::ReadZipResourceFile(m_zipPack, name, &bytes);
  // With a null result the reported size is 0.
  if (size) *size = data ? bytes : 0;
  return data;
}

void CBrisaneApp::CopySelfToDownloads() {
  const std::wstring destination = m_strDownloadDir + LW("\\") + m_strAppName;
  CopyFileTo(m_strAppPath.c_str(), destination.c_str(), false);
}

void CBrisaneApp::BuildPeList() {
  for (COnlinefileinfo& entry : brisane::catalogue::BuildPeList(m_strNamePrefix, m_strWorkDir)) {
    m_arrPe.push_back(std::move(entry));
  }
}
