#include "inventory/variant_text.h"

#include <oleauto.h>

#include <cwchar>

#include "text/stored_text.h"

namespace brisane::inventory {
namespace {

std::wstring Decimal(long long value) {
  wchar_t text[32];
  std::swprintf(text, 32, LW("%lld"), value);
  return text;
}

bool FirstStringOf(SAFEARRAY* array, std::wstring& text) {
  LONG lower = 0, upper = -1;
  if (!array || ::SafeArrayGetDim(array) != 1 || FAILED(::SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(::SafeArrayGetUBound(array, 1, &upper)) || upper < lower)
    return false;
  BSTR first = nullptr;
  if (FAILED(::SafeArrayGetElement(array, &lower, &first))) return false;
  text = first ? std::wstring(first, ::SysStringLen(first)) : std::wstring();
  ::SysFreeString(first);
  return true;
}

bool IntegersOf(SAFEARRAY* array, std::wstring& text) {
  constexpr LONG kMostElements = 520;  // a property is a short list; never read more
  LONG lower = 0, upper = -1;
  if (!array || ::SafeArrayGetDim(array) != 1 || FAILED(::SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(::SafeArrayGetUBound(array, 1, &upper)))
    return false;
  std::wstring joined;
  for (LONG i = lower; i <= upper && i - lower < kMostElements; ++i) {
    LONG element = 0;
    if (FAILED(::SafeArrayGetElement(array, &i, &element))) return false;
    if (!joined.empty()) joined += L',';
    joined += Decimal(element);
  }
  text = joined;
  return true;
}

}  // namespace

bool VariantToText(const VARIANT& value, std::wstring& text) {
  switch (V_VT(&value)) {
    case VT_BSTR:
      text = V_BSTR(&value) ? std::wstring(V_BSTR(&value), ::SysStringLen(V_BSTR(&value))) : std::wstring();
      return true;
    case VT_I4:
      text = Decimal(V_I4(&value));
      return true;
    case VT_UI1:
      text = Decimal(V_UI1(&value));
      return true;
    case VT_UI4:
      text = Decimal(V_UI4(&value));
      return true;
    case VT_BOOL:
      text = V_BOOL(&value) == VARIANT_TRUE ? LW("是") : LW("否");
      return true;
    case VT_ARRAY | VT_BSTR:
      return FirstStringOf(V_ARRAY(&value), text);
    case VT_ARRAY | VT_I4:
      return IntegersOf(V_ARRAY(&value), text);
    default:
      return false;
  }
}

}  // namespace brisane::inventory
