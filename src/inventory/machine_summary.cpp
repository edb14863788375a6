#include "inventory/machine_summary.h"

#include "text/stored_text.h"

namespace brisane::inventory {
namespace {

std::wstring Trimmed(const std::wstring& text) {
  const std::size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// Both firmware kinds as the line shows them.
const wchar_t* UefiText() {
  return LW("UEFI");
}
const wchar_t* LegacyText() {
  return LW("Legacy");
}

// Each query is kept as one stored text "<tail>.<property>": the property is the part after the
// last dot.
bool Ask(WmiQuery& wmi, const std::wstring& query, std::wstring& text) {
  const std::size_t dot = query.rfind(L'.');
  return wmi.QueryProperty(query.substr(0, dot), query.substr(dot + 1), text);
}

}  // namespace

void BuildSystemText(WmiQuery& wmi, bool is64BitSystem, std::wstring& text) {
  std::wstring caption, version;
  if (!Ask(wmi, LW("Win32_OperatingSystem.Caption"), caption)) return;
  Ask(wmi, LW("Win32_OperatingSystem.Version"), version);
  text = Trimmed(caption) + L" " + Trimmed(version) + L" " + (is64BitSystem ? LW("64位") : LW("32位"));
}

std::wstring PartitionFormOfCode(const std::wstring& code) {
  struct Pair {
    const wchar_t* code;
    const wchar_t* display;
  };
  // The type texts of Win32_DiskPartition: GPT types boot through UEFI, MBR types through BIOS.
  // "Unknown" (an MBR type WMI does not name) says nothing certain and gets the default.
  const Pair table[] = {
      {LW("GPT: System"), UefiText()},
      {LW("GPT: Basic Data"), UefiText()},
      {LW("GPT: Microsoft Reserved"), UefiText()},
      {LW("GPT: Logical Disk Manager Metadata"), UefiText()},
      {LW("GPT: Logical Disk Manager Data"), UefiText()},
      {LW("GPT: Unknown"), UefiText()},
      {LW("GPT: Unused"), UefiText()},
      {LW("Installable File System"), LegacyText()},
      {LW("NTFS"), LegacyText()},
      {LW("Win95 w/Extended Int 13"), LegacyText()},
      {LW("16-bit FAT"), LegacyText()},
      {LW("12-bit FAT"), LegacyText()},
      {LW("MS-DOS V4 Huge"), LegacyText()},
      {LW("Extended Partition"), LegacyText()},
      {LW("Extended w/Extended Int 13"), LegacyText()},
      {LW("Logical Disk Manager"), LegacyText()},
      {LW("Xenix Type 1"), LegacyText()},
      {LW("Xenix Type 2"), LegacyText()},
      {LW("PowerPC Reference Platform"), LegacyText()},
      {LW("UNIX"), LegacyText()},
      {LW("Unused"), LegacyText()},
  };
  for (const Pair& p : table) {
    if (code == p.code) return p.display;
  }
  return LW("未知");
}

void BuildPartitionFormText(WmiQuery& wmi, std::wstring& text) {
  std::wstring code;
  // WMI names the boot partition (the active partition of a BIOS machine, the EFI system
  // partition of a UEFI machine); its type tells how the machine started.
  if (!Ask(wmi, LW("Win32_DiskPartition WHERE BootPartition=TRUE.Type"), code)) return;
  // The two usual codes are confirmed by the partition's description before they are named;
  // otherwise the line shows the partition type as WMI gives it.
  const wchar_t* marker = nullptr;
  const wchar_t* replacement = nullptr;
  if (code == LW("GPT: System")) {
    marker = LW("GPT");
    replacement = UefiText();
  } else if (code == LW("Installable File System")) {
    marker = LW("Installable File System");
    replacement = LegacyText();
  } else {
    text = PartitionFormOfCode(code);
    return;
  }
  std::wstring result = text, description;
  Ask(wmi, LW("Win32_DiskPartition WHERE BootPartition=TRUE.Type"), result);
  if (Ask(wmi, LW("Win32_DiskPartition WHERE BootPartition=TRUE.Description"), description) && !description.empty() &&
      description.find(marker) != std::wstring::npos)
    result = replacement;
  text = result;
}

void QueryMotherboardText(WmiQuery& wmi, std::wstring& text) {
  Ask(wmi, LW("Win32_BaseBoard.Product"), text);
}

void QueryProcessorText(WmiQuery& wmi, std::wstring& text) {
  std::wstring name;
  if (Ask(wmi, LW("Win32_Processor.Name"), name)) text = Trimmed(name);
}

void QueryGraphicsText(WmiQuery& wmi, std::wstring& text) {
  Ask(wmi, LW("Win32_VideoController.Name"), text);
}

}  // namespace brisane::inventory
