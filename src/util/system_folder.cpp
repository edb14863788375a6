#include "util/system_folder.h"

#include "util/path_text.h"

std::wstring SystemToolFolder(std::wstring_view winDir, bool redirectedProcess) {
  return JoinPath(winDir, redirectedProcess ? L"Sysnative" : L"System32");
}
