/*
 * Supplies the fixed section names, key names and values of the catalogue format, each returned
 * from its own function as an LW literal. catalogue_parse and catalogue_fetch compare and build
 * keys from these, so a change here changes what both accept. Several functions return equal
 * values, such as SwitchOn, On and HideValue, each used by a different key.
 */
#include "catalogue/catalogue_names.h"

#include "text/stored_text.h"

namespace brisane::catalogue::names {

// DetectCatalogueForm looks for it anywhere in the head line, and FetchCatalogue encrypts it with
// the password to form the protected marker.
const wchar_t* Marker() {
  return LW("brisane-catalogue");
}
const wchar_t* Filler() {
  return LW("");
}
// ParseImageSection compares a section's first two characters to this without regard to case.
const wchar_t* ImagePrefix() {
  return LW("os");
}
const wchar_t* Title() {
  return LW("title");
}
const wchar_t* Format() {
  return LW("fmt");
}
// Used when an image has no format key; it also ends the default file name, so section "os1" gets
// "os1.iso".
const wchar_t* DefaultFormat() {
  return LW("iso");
}
const wchar_t* Option1() {
  return LW("option1");
}
const wchar_t* CheckMode() {
  return LW("check");
}
const wchar_t* Family() {
  return LW("family");
}
const wchar_t* Variant() {
  return LW("kind");
}
const wchar_t* Option2() {
  return LW("option2");
}
const wchar_t* Description() {
  return LW("desc");
}
const wchar_t* Info1() {
  return LW("info1");
}
const wchar_t* Info2() {
  return LW("info2");
}
const wchar_t* FileName() {
  return LW("file");
}
const wchar_t* FileNameSeparator() {
  return LW(".");
}
const wchar_t* ExtraMode() {
  return LW("extramode");
}
const wchar_t* ExtraText1() {
  return LW("extra1");
}
const wchar_t* ExtraText2() {
  return LW("extra2");
}
const wchar_t* ExtraSwitch() {
  return LW("withextra");
}
// Only this exact value clears includeExtra; a missing or other value leaves the record's default.
const wchar_t* SwitchOff() {
  return LW("0");
}
const wchar_t* Categories() {
  return LW("cats");
}
const wchar_t* CategoryDelimiters() {
  return LW(",;| ");
}
// Any index other than 0 to 2 gives the last name, so CategoryMask's loop over 0 to 3 meets each
// name once.
const wchar_t* CategoryName(int index) {
  switch (index) {
    case 0:
      return LW("zhuangji");
    case 1:
      return LW("guanfang");
    case 2:
      return LW("chunjing");
    default:
      return LW("mini");
  }
}
const wchar_t* LinkSection() {
  return LW("links");
}
const wchar_t* Digest() {
  return LW("md5");
}
// ParseLinkSection upper-cases the result, so link section "os1" defaults to the digest "OS1_MD5".
const wchar_t* DigestSuffix() {
  return LW("_md5");
}
const wchar_t* LinkList() {
  return LW("urls");
}
const wchar_t* LinkCount() {
  return LW("urlcount");
}
const wchar_t* LinkNumberFormat() {
  return LW("%d");
}
const wchar_t* LinkAddressFormat() {
  // A link named "2" is read from key "url_2" and its type from "type_2".
  return LW("url_%ls");
}
const wchar_t* LinkTypeFormat() {
  return LW("type_%ls");
}
// With name prefix "abc", the record "abc7pe" is read from section "pe_7pe".
const wchar_t* SupportSectionPrefix() {
  return LW("pe_");
}
const wchar_t* SupportTitle() {
  return LW("安装环境");
}
const wchar_t* ExtraSectionB() {
  return LW("extra_b");
}
const wchar_t* ExtraSectionC() {
  return LW("extra_c");
}
const wchar_t* ExtraEnable() {
  return LW("enable");
}
// Only the first extra section is gated by this value; the second is always read.
const wchar_t* SwitchOn() {
  return LW("1");
}
const wchar_t* ExtraFormat() {
  return LW("zip");
}
const wchar_t* ExtraTitle() {
  return LW("附加组件");
}
const wchar_t* ExtraCategories() {
  return LW("extra");
}
const wchar_t* OptionsSection() {
  return LW("options");
}
const wchar_t* LinkA() {
  return LW("link_a");
}
const wchar_t* LinkB() {
  return LW("link_b");
}
const wchar_t* ShowLinkA() {
  return LW("show_link_a");
}
const wchar_t* ShowLinkB() {
  return LW("show_link_b");
}
const wchar_t* On() {
  return LW("1");
}
const wchar_t* Off() {
  return LW("0");
}
const wchar_t* MaxRetry() {
  return LW("retry");
}
const wchar_t* HideSingleTab() {
  return LW("hide_single_tab");
}
// Compared exactly, so "true" or "yes" leaves a tab shown.
const wchar_t* HideValue() {
  return LW("1");
}
const wchar_t* Tabs() {
  return LW("tabs");
}
const wchar_t* UsbTabs() {
  // A value that fails ParseTabCodes makes the USB tabs copy the main ones.
  return LW("usb_tabs");
}
const wchar_t* UsbHideSingleTab() {
  return LW("usb_hide_single_tab");
}
const wchar_t* UsbHideTab() {
  return LW("usb_hide_tab");
}
const wchar_t* UpdateSection() {
  return LW("update");
}
const wchar_t* UpdateUrl() {
  return LW("url");
}
const wchar_t* MinVersion() {
  return LW("min");
}
const wchar_t* LatestVersion() {
  return LW("latest");
}
const wchar_t* ForceVersions() {
  return LW("force");
}
const wchar_t* Notice() {
  return LW("notice");
}

}  // namespace brisane::catalogue::names
