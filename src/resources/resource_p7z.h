// The embedded tool package: a 7z archive in memory, extracted by the 7z library file.
#pragma once

#include <string>

#include "resources/resource_file.h"

class CResourceP7z : public CResourceFile {
 public:
  static constexpr int kAttempts = 5;
  explicit CResourceP7z(std::wstring libraryPath) : m_strLibraryPath(std::move(libraryPath)) {}
  ~CResourceP7z() override = default;

  // Extracts every item into `outputFolder`, making up to five fresh attempts.
  // Returns 1 when an attempt succeeded, 0 otherwise.
  int Extract(const std::wstring& outputFolder);
  // The last attempt's result: 0 success, an ExtractError, or 100 + LoadArchiveLibrary's code.
  int LastError() const { return m_nLastError; }
  int AttemptsMade() const { return m_nAttempts; }

 private:
  std::wstring m_strLibraryPath;
  int m_nLastError = 0;
  int m_nAttempts = 0;
};
