// The run's private work folder.
#pragma once

#include <functional>
#include <string>

namespace brisane::app {

// Makes a fresh folder named by `makeName` inside `tempPath` (the temporary folder with its
// trailing separator; empty when unknown), trying five names; when none can be made, one
// beside the program in `appDir`. Returns the folder's path (it may be missing when even
// that failed: later steps report their own failures).
std::wstring CreateWorkFolder(const std::wstring& tempPath, const std::wstring& appDir,
                              const std::function<std::wstring()>& makeName);

// The temporary folder as GetTempPathW gives it, or empty when it fails.
std::wstring TemporaryFolder();

}  // namespace brisane::app
