// Disk sizes as makers print them: decimal steps of 1000.
#include <cwchar>

#include "inventory/usb_disk_manager.h"
#include "text/stored_text.h"

namespace brisane::inventory {

std::wstring FormatDiskSize(std::uint64_t bytes) {
  const wchar_t* const units[] = {LW("bytes"), L"KB", L"MB", L"GB", L"TB", L"PB", L"EB", L"ZB", L"YB"};
  // Integer arithmetic: x = bytes / divisor exactly, so whole values never round up by a
  // floating-point crumb (2,000,000,000 bytes are 2 GB, not 3).
  std::uint64_t divisor = 1;
  std::size_t unit = 0;
  while (bytes / divisor > 999 || (bytes / divisor == 999 && bytes % divisor != 0)) {
    divisor *= 1000;
    ++unit;
  }
  wchar_t text[48];
  if (unit <= 3) {
    const std::uint64_t up = bytes / divisor + (bytes % divisor != 0 ? 1 : 0);
    std::swprintf(text, 48, LW("%llu %ls"), static_cast<unsigned long long>(up), units[unit]);
  } else {
    // Rounded down, but a size just above 999 GB is shown as 1 TB rather than 0 TB.
    const std::uint64_t down = bytes / divisor == 0 ? 1 : bytes / divisor;
    std::swprintf(text, 48, LW("%llu %ls"), static_cast<unsigned long long>(down), units[unit]);
  }
  return text;
}

}  // namespace brisane::inventory
