// Catalogue items (images, support packages, extra items) and their download links.
// Plain records copied by value; a copy shares the open file handle. Global names, as the
// application object and every page use them.
#pragma once

#include <cstdint>
#include <string>

inline void* const kNoFileHandle = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));  // INVALID_HANDLE_VALUE

struct CFileLinkInfo {
  int type = 0;
  std::wstring url;
};

struct COnlinefileinfo {
  std::wstring format;
  int intOption1 = 1;
  std::wstring key;
  std::wstring title;
  std::wstring family;
  std::wstring variant;
  int intOption2 = 5;
  std::wstring description;
  std::wstring info1;
  std::wstring info2;
  std::wstring fileName;
  std::wstring expectedDigest;  // upper-case hex; the computed digest must occur in it
  std::wstring storedDigests;   // gathered from digest records on first use
  std::wstring catalogueText;
  std::wstring categories;
  int checkMode = 1;  // 0 trust a present file, 1 digest with recorded fallback, 2 digest strictly
  int intOption3 = -1;
  int required = 1;
  int isSupport = 0;
  int extraMode = 0;
  std::wstring extraText1;
  std::wstring extraText2;
  int intOption4 = 0;
  std::uint8_t categoryMask = 0x80;
  int includeExtra = 1;
  int intOption5 = 1;
  int linkCount = 0;
  int linkCursor = 0;
  int linkIndex = -1;
  std::wstring folder;
  int state = 0;  // 1 checking or needs download, 2 valid copy found, 3 downloaded and accepted
  void* fileHandle = kNoFileHandle;
  std::uint64_t fileSize = 0;
  std::wstring digest;
  // Kept without proof: no catalogue digest was at hand and no record vouched for the file.
  bool unchecked = false;
};
