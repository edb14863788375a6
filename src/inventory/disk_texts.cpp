/*
 * Returns the fixed texts of the disk inventory and builds partition paths. Other code detects
 * missing letters or unknown values by comparing with these same functions.
 */
#include "inventory/disk_texts.h"

#include <cwchar>

#include "text/stored_text.h"

namespace brisane::inventory {

const wchar_t* NoLetterText() {
  return LW("NoLetter");
}
const wchar_t* NoTempLetterText() {
  return LW("NoTempLetter");
}
const wchar_t* DefaultFileSystemText() {
  return LW("未知");
}
const wchar_t* DefaultVolumeLabelText() {
  return LW("本地磁盘");
}
const wchar_t* DefaultInstalledOsText() {
  return LW("未知系统");
}

const wchar_t* MbrStyleLabel() {
  return LW("MBR");
}
const wchar_t* GptStyleLabel() {
  return LW("GPT");
}
const wchar_t* RawStyleLabel() {
  return LW("RAW");
}
const wchar_t* ActiveLabel() {
  return LW("活动分区");
}
const wchar_t* NotActiveLabel() {
  return LW("非活动分区");
}

const wchar_t* EfiSystemPartitionLabel() {
  return LW("EFI System");
}
const wchar_t* MicrosoftReservedLabel() {
  return LW("Microsoft Reserved");
}

const wchar_t* NoSystemLabel() {
  return LW("NoSystem");
}
const wchar_t* UnknownVersionLabel() {
  return LW("UnknownVersion");
}

std::wstring PartitionPath(std::uint32_t disk, std::uint32_t partition) {
  wchar_t text[64];
  // There is no zero padding: disk 1, partition 2 gives "\Device\Harddisk1\Partition2". The
  // longest result, with two 10-digit numbers, is 46 characters and fits the 64-wide buffer.
  std::swprintf(text, 64, LW("\\Device\\Harddisk%u\\Partition%u"), static_cast<unsigned>(disk),
                static_cast<unsigned>(partition));
  return text;
}

}  // namespace brisane::inventory
