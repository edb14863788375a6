// The machine summary lines of the home page, built from single-property WMI queries.
// The rules are kept apart from COM so that they can be checked with answers of our own.
#pragma once

#include <string>

namespace brisane::inventory {

// One WMI query: the property of the first object that "SELECT * FROM <tail>" returns.
// Returns false and leaves `text` alone when there is no answer.
class WmiQuery {
 public:
  virtual ~WmiQuery() = default;
  virtual bool QueryProperty(const std::wstring& tail, const std::wstring& property, std::wstring& text) = 0;
};

// "Microsoft Windows 10 专业版 10.0.19045 64位". `is64BitSystem`: the system is 64-bit
// (the program is 64-bit, or a 32-bit program runs under WOW64). Unchanged when the queries fail.
void BuildSystemText(WmiQuery& wmi, bool is64BitSystem, std::wstring& text);

// How the machine started: "UEFI" or "Legacy" from the boot partition WMI reports; the home
// page appends the partition style of the system disk. Unchanged when the queries fail.
void BuildPartitionFormText(WmiQuery& wmi, std::wstring& text);
// The display text for a boot-partition type code (the 22-pair table and its default).
std::wstring PartitionFormOfCode(const std::wstring& code);

// Single-query lines of the summary.
void QueryMotherboardText(WmiQuery& wmi, std::wstring& text);
void QueryProcessorText(WmiQuery& wmi, std::wstring& text);
void QueryGraphicsText(WmiQuery& wmi, std::wstring& text);

}  // namespace brisane::inventory
