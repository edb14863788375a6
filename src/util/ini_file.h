// INI files with optional protection of names and values, the value protection itself
// (RC4 under an MD5-derived key through CryptoAPI, stored as upper-case hex), and the
// settings file left for the installer environment.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace brisane::util {
class IniDocument;
}

class CIni {
 public:
  // `path` relative to the executable's folder unless absolute; empty: the executable's
  // own path with ".ini" instead of its extension. The section starts as the program's
  // name (the executable's base name); unprotected; profile reading through the wide API.
  explicit CIni(const std::wstring& path = std::wstring());
  virtual ~CIni();
  CIni(const CIni& other);
  CIni& operator=(const CIni& other);

  // A non-empty password protects section names, key names and values from now on.
  void SetPassword(const std::wstring& password);
  void SetSection(const std::wstring& name);
  // UTF-8 files (with or without byte-order mark): read the file's bytes as UTF-8 instead
  // of through the profile API, which takes a file without a mark for the ANSI code page.
  void SetUtf8(bool utf8);

  // Missing files, sections and keys, and protected values that do not decrypt to
  // anything, give `defaultValue`. Values are cut at 1023 characters.
  std::wstring GetString(const std::wstring& key, const std::wstring& defaultValue);
  int GetInt(const std::wstring& key, int defaultValue);
  // Writes `value` under `key` in the current (stored) section as given: callers that
  // store protected values pass EncryptText results. Returns false when the write failed.
  bool WriteString(const std::wstring& key, const std::wstring& value);
  bool DeleteKey(const std::wstring& key);
  // Appends every section name of the file in file order (as stored: protected names stay
  // protected).
  void GetSectionNames(std::vector<std::wstring>& names);

  const std::wstring& File() const { return m_strFile; }
  const std::wstring& Section() const { return m_strSection; }
  const std::wstring& StoredSection() const { return m_strSectionStored; }
  bool Protected() const { return m_bProtected != 0; }
  const std::wstring& LastValue() const { return m_strValue; }

 private:
  std::wstring ReadRaw(const std::wstring& key, const std::wstring& defaultValue);
  const brisane::util::IniDocument& Utf8Text();

  int m_bExeRelative = 1;
  std::wstring m_strValue;  // the last value read
  std::wstring m_strFile;
  std::wstring m_strSectionStored;
  std::wstring m_strSection;
  std::wstring m_strPassword;
  int m_bProtected = 0;
  int m_bUtf8 = 0;
  std::shared_ptr<const brisane::util::IniDocument> m_utf8Text;  // parsed once in UTF-8 mode
};

// The protected form of `value` (see util/protected_text.h), texts converted with the
// thread's ANSI code page. Empty when the cipher fails (one debugger-output line tells).
std::wstring EncryptText(const std::wstring& value, const std::wstring& password);
// The plain value; empty when the cipher fails. Outside input: malformed or huge stored
// texts give some text or an empty one, never a crash.
std::wstring DecryptText(const std::wstring& stored, const std::wstring& password);

// Protected values pass through the thread's ANSI code page (the installer environment reads
// them that way): true when `value` comes through unchanged. A value that does not is refused
// before anything is redirected, with UnprotectableText.
bool CanProtect(const std::wstring& value);
// Names the value and why it cannot be used; for a path, which folder to choose instead.
std::wstring UnprotectableText(const std::wstring& value, bool isPath);

// CryptoAPI RC4 with the key CryptDeriveKey(CALG_RC4) makes from the MD5 hash of the
// password bytes, in the default PROV_RSA_FULL provider. `data` is copied into `buffer`
// (of `bufferSize` bytes) and transformed there; `*length` receives the output length.
// Nonzero on success; on failure one debugger-output line names the failed step.
BOOL CryptEncryptBytes(BYTE* buffer, DWORD* length, DWORD bufferSize, const BYTE* data, DWORD dataLength,
                       const BYTE* password, DWORD passwordLength);
BOOL CryptDecryptBytes(BYTE* buffer, DWORD* length, DWORD bufferSize, const BYTE* data, DWORD dataLength,
                       const BYTE* password, DWORD passwordLength);

// One diagnostic line on the debugger output: the step, the error code and its message.
void LogApiError(DWORD errorCode, const wchar_t* step);

// The settings file for the installer environment: <downloadDir>\<settingsName>, every
// value protected with `settingsKey`. Both return false when a write failed.
// A menu title the code page cannot hold is written as the part of it that it can hold
// (the title only names the menu entry); the other values are written as they are.
struct InstallSettings {
  std::wstring downloadDir;   // m_strDownloadDir
  std::wstring settingsName;  // m_strSettingsName
  std::wstring settingsKey;   // m_strSettingsKey
  std::wstring setting1;      // m_strSetting1 (the boot-menu title)
  std::wstring iniPassword;   // m_strIniPassword
  std::wstring setting3;
  std::wstring setting4;
  std::wstring setting5;
};
bool WriteInstallSettings(const InstallSettings& settings);
// Records the chosen installer environment (the file name of entry m_nPeIndex of m_arrPe).
bool WritePeChoice(const std::wstring& downloadDir, const std::wstring& settingsName, const std::wstring& settingsKey,
                   const std::wstring& peFileName);

// Section and key names of the settings file, for tests and the installer environment.
const wchar_t* InstallSettingsSection();
const wchar_t* InstallSettingsKey(int index);  // 0..4: value 1, INI password, values 3, 4, 5
const wchar_t* PeChoiceSection();
const wchar_t* PeChoiceKey();
