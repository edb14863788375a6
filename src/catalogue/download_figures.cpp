#include "catalogue/download_figures.h"

#include <cwchar>

#include "text/stored_text.h"
#include "util/text_helpers.h"

namespace brisane::catalogue {

std::wstring SpeedText(std::int64_t bytesPerSecond, int sources, int sources2) {
  if (bytesPerSecond <= 0) return LW("0 KB/s");
  wchar_t text[128];
  std::swprintf(text, 128, LW("%ls/s（连接 %d/%d）"),
                FormatByteCount(static_cast<std::uint64_t>(bytesPerSecond)).c_str(), sources, sources2);
  return text;
}

RunTotals TotalsOfRun(const std::vector<COnlinefileinfo*>& queue) {
  RunTotals totals;
  for (const COnlinefileinfo* item : queue) {
    if (!item || item->state != 3) continue;
    totals.bytes += item->fileSize;
    if (totals.files++ > 0) totals.titles += LW("、");
    totals.titles += item->title;
  }
  return totals;
}

}  // namespace brisane::catalogue
