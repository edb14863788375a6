// Labels of partition types and the text form of GUIDs.
#pragma once

#include <cstdint>
#include <string>

namespace brisane::inventory {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
};

// "C12A7328-F81F-11D2-BA4B-00A0C93EC93B": upper case, no braces.
std::wstring GuidToText(const Guid& guid);
// The label of a GPT partition type given as GuidToText text; unknown types give the text itself.
std::wstring GptTypeLabel(const std::wstring& guidText);
// The label of an MBR partition type byte; types without a label of their own give "Type 0xNN".
std::wstring MbrTypeLabel(std::uint8_t type);

}  // namespace brisane::inventory
