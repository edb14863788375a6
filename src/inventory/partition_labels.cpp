/*
 * Turns the raw fields of a layout entry into display text. GuidToText writes a GUID in upper-case
 * hyphenated form, and GptTypeLabel looks that text up in a table of known type GUIDs.
 * MbrTypeLabel names common MBR type bytes. Unknown GPT types fall back to the GUID text itself
 * and unknown MBR types to a hex form, so every entry gets some label.
 */
#include "inventory/partition_labels.h"

#include <cwchar>

#include "inventory/disk_texts.h"
#include "text/stored_text.h"

namespace brisane::inventory {

std::wstring GuidToText(const Guid& guid) {
  wchar_t text[48];
  // Fixed widths and upper-case hex give 36 characters in the same case as the table keys in
  // GptTypeLabel. The eight data4 bytes are printed in order, two before the last hyphen and six
  // after it.
  std::swprintf(text, 48, LW("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"), static_cast<unsigned>(guid.data1),
                static_cast<unsigned>(guid.data2), static_cast<unsigned>(guid.data3), guid.data4[0], guid.data4[1],
                guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  return text;
}

std::wstring GptTypeLabel(const std::wstring& guidText) {
  struct Pair {
    const wchar_t* guid;
    const wchar_t* label;
  };
  const Pair table[] = {
      {LW("C12A7328-F81F-11D2-BA4B-00A0C93EC93B"), EfiSystemPartitionLabel()},
      {LW("E3C9E316-0B5C-4DB8-817D-F92DF00215AE"), MicrosoftReservedLabel()},
      {LW("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"), LW("Basic Data")},
      {LW("DE94BBA4-06D1-4D40-A16A-BFD50179D6AC"), LW("Windows Recovery")},
      {LW("5808C8AA-7E8F-42E0-85D2-E1E90434CFB3"), LW("LDM Metadata")},
      {LW("AF9B60A0-1431-4F62-BC68-3311714A69AD"), LW("LDM Data")},
      {LW("E75CAF8F-F680-4CEE-AFA3-B001E56EFC2D"), LW("Storage Spaces")},
      {LW("21686148-6449-6E6F-744E-656564454649"), LW("BIOS Boot")},
      {LW("0FC63DAF-8483-4772-8E79-3D69D8477DE4"), LW("Linux Data")},
      {LW("0657FD6D-A4AB-43C4-84E5-0933C84B4F4F"), LW("Linux Swap")},
      {LW("E6D6D379-F507-44C2-A23C-238F2A3DF928"), LW("Linux LVM")},
      {LW("A19D880F-05FC-4D3B-A006-743F0F84911E"), LW("Linux RAID")},
      {LW("48465300-0000-11AA-AA11-00306543ECAC"), LW("Apple HFS+")},
      {LW("7C3457EF-0000-11AA-AA11-00306543ECAC"), LW("Apple APFS")},
      {LW("D3BFE2DE-3DAF-11DF-BA40-E3A556D89593"), LW("Intel Rapid Start")},
  };
  // The comparison is exact and case-sensitive, so a lower-case GUID text would not match and
  // would be returned unchanged.
  for (const Pair& p : table) {
    if (guidText == p.guid) return p.label;
  }
  return guidText;
}

std::wstring MbrTypeLabel(std::uint8_t type) {
  switch (type) {
    case 0x04:
      return LW("FAT16 (<32MB)");
    case 0x05:
      return LW("Extended");
    case 0x06:
      return LW("FAT16");
    case 0x07:
      return LW("NTFS/exFAT");
    case 0x0B:
      return LW("FAT32 (CHS)");
    case 0x0C:
      return LW("FAT32 (LBA)");
    case 0x0E:
      return LW("FAT16 (LBA)");
    case 0x0F:
      return LW("Extended (LBA)");
    case 0x15:
      return LW("Hidden Extended");
    case 0x16:
      return LW("Hidden FAT16");
    case 0x17:
      return LW("Hidden NTFS/exFAT");
    case 0x1B:
      return LW("Hidden FAT32 (CHS)");
    case 0x1C:
      return LW("Hidden FAT32 (LBA)");
    case 0x1D:
      return LW("Hidden 1D");
    case 0x1F:
      return LW("Hidden Extended (LBA)");
    case 0x42:
      return LW("Dynamic (LDM)");
    default:
      break;
  }
  wchar_t text[24];
  // An unlisted byte is shown as two upper-case hex digits: 0x83 gives "Type 0x83".
  std::swprintf(text, 24, LW("Type 0x%02X"), static_cast<unsigned>(type));
  return text;
}

}  // namespace brisane::inventory
