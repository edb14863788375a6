// The text form of a WMI property value.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <string>

namespace brisane::inventory {

// Strings as they stand, integers in decimal, booleans as "是"/"否", the first element of a
// string array, the elements of an integer array joined with commas. Other types (null,
// empty, dates as other types) leave `text` unchanged; returns whether it was set.
bool VariantToText(const VARIANT& value, std::wstring& text);

}  // namespace brisane::inventory
