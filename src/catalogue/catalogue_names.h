// Names and fixed values of the catalogue format, shared by the reader and the catalogue
// builder so that both always agree.
#pragma once

namespace brisane::catalogue::names {

const wchar_t* Marker();       // the head line of a plain catalogue contains it
const wchar_t* Filler();       // leading lines equal to it are skipped before the head line
const wchar_t* ImagePrefix();  // two characters that start an image section's name
const wchar_t* Title();
const wchar_t* Format();
const wchar_t* DefaultFormat();
const wchar_t* Option1();
const wchar_t* CheckMode();
const wchar_t* Family();
const wchar_t* Variant();
const wchar_t* Option2();
const wchar_t* Description();
const wchar_t* Info1();
const wchar_t* Info2();
const wchar_t* FileName();
const wchar_t* FileNameSeparator();  // between the section name and the format in a default file name
const wchar_t* ExtraMode();
const wchar_t* ExtraText1();
const wchar_t* ExtraText2();
const wchar_t* ExtraSwitch();  // an image's switch for downloading the extra item with it
const wchar_t* SwitchOff();    // ... and the value that turns it off
const wchar_t* Categories();
const wchar_t* CategoryDelimiters();
const wchar_t* CategoryName(int index);  // 0..3 -> bits 0x10, 0x08, 0x04, 0x02
const wchar_t* LinkSection();
const wchar_t* Digest();
const wchar_t* DigestSuffix();  // default digest: the section name followed by this
const wchar_t* LinkList();      // link names joined with '|'
const wchar_t* LinkCount();
const wchar_t* LinkNumberFormat();   // "%d" style, filled with 1..count
const wchar_t* LinkAddressFormat();  // printf style (%ls), filled with a link name
const wchar_t* LinkTypeFormat();
const wchar_t* SupportSectionPrefix();  // replaces the name prefix in a support package's key
const wchar_t* SupportTitle();          // a support package's title when neither the catalogue nor the list names it
const wchar_t* ExtraSectionB();
const wchar_t* ExtraSectionC();
const wchar_t* ExtraEnable();  // key in the first extra section ...
const wchar_t* SwitchOn();     // ... and the value that enables it
const wchar_t* ExtraFormat();
const wchar_t* ExtraTitle();
const wchar_t* ExtraCategories();
const wchar_t* OptionsSection();
const wchar_t* LinkA();
const wchar_t* LinkB();
const wchar_t* ShowLinkA();
const wchar_t* ShowLinkB();
const wchar_t* On();
const wchar_t* Off();
const wchar_t* MaxRetry();
const wchar_t* HideSingleTab();
const wchar_t* HideValue();
const wchar_t* Tabs();
const wchar_t* UsbTabs();
const wchar_t* UsbHideSingleTab();
const wchar_t* UsbHideTab();
const wchar_t* UpdateSection();
const wchar_t* UpdateUrl();
const wchar_t* MinVersion();
const wchar_t* LatestVersion();
const wchar_t* ForceVersions();
const wchar_t* Notice();

}  // namespace brisane::catalogue::names
