// Which Windows release a volume holds, from the product version of its kernel file.
#include "inventory/disk_manager.h"
#include "inventory/disk_texts.h"
#include "text/stored_text.h"

namespace brisane::inventory {

std::wstring CDiskManager::DetectInstalledOs(const std::wstring& letter) {
  const std::wstring kernel = letter + LW("\\Windows\\System32\\ntoskrnl.exe");
  // A volume without the kernel file counts as holding no Windows at all, before any version is
  // read.
  if (!m_storage.FileExists(kernel)) return NoSystemLabel();
  const std::optional<std::wstring> version = m_storage.ProductVersion(kernel);
  if (!version) return UnknownVersionLabel();
  struct Release {
    const wchar_t* prefix;
    const wchar_t* label;
  };
  const Release releases[] = {
      {LW("5.0"), LW("Win2000")}, {LW("5.1"), LW("WinXP")}, {LW("5.2"), LW("Win2003")}, {LW("6.0"), LW("Vista")},
      {LW("6.1"), LW("Win7")},    {LW("6.2"), LW("Win8")},  {LW("6.3"), LW("Win8.1")},  {LW("10."), LW("Win10")},
  };
  // Only the first three characters are compared, so "10.0.19041.1" matches "10." and "6.1.7601"
  // gives Win7. A version shorter than three characters matches nothing.
  const std::wstring prefix = version->substr(0, 3);
  for (const Release& r : releases) {
    if (prefix == r.prefix) return r.label;
  }
  // A version with an unlisted prefix, such as one starting "11.", gets this label.
  return LW("WinOther");
}

bool IsOlderSystemLabel(const std::wstring& label) {
  // Win2000 is not counted among these labels.
  return label == LW("WinXP") || label == LW("Win2003") || label == LW("Vista");
}

}  // namespace brisane::inventory
