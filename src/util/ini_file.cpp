#include "util/ini_file.h"

#include <shlwapi.h>
#include <wincrypt.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "framework/handles.h"
#include "framework/system_error.h"
#include "text/stored_text.h"
#include "util/code_page.h"
#include "util/file_helpers.h"
#include "util/hex_text.h"
#include "util/ini_document.h"
#include "util/replace_file.h"

using brisane::util::ToNarrow;
using brisane::util::ToWide;

namespace {

constexpr DWORD kProfileValueChars = 1024;
constexpr DWORD kSectionNamesChars = 40960;

std::wstring CompletePath(const std::wstring& path) {
  if (path.empty()) {
    std::wstring own = ModulePath();
    const std::size_t slash = own.find_last_of(L"\\/");
    const std::size_t dot = own.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) own.erase(dot);
    return own + LW(".ini");
  }
  if (!::PathIsRelativeW(path.c_str())) return path;
  const std::wstring own = ModulePath();
  return own.substr(0, own.find_last_of(L"\\/") + 1) + path;
}

std::wstring ProgramName() {
  const std::wstring own = ModulePath();
  std::wstring name = own.substr(own.find_last_of(L"\\/") + 1);
  if (const std::size_t dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.erase(dot);
  return name;
}

// Releases what the cipher acquired, in reverse order. (Step texts name the step in words:
// the API names themselves are in the import table, in plain form.)
struct CryptObjects {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  HCRYPTKEY key = 0;
  ~CryptObjects() {
    if (key) ::CryptDestroyKey(key);
    if (hash) ::CryptDestroyHash(hash);
    if (provider) ::CryptReleaseContext(provider, 0);
  }
};

BOOL CryptTransformBytes(bool encrypt, BYTE* buffer, DWORD* length, DWORD bufferSize, const BYTE* data,
                         DWORD dataLength, const BYTE* password, DWORD passwordLength) {
  if (!buffer || !length || dataLength > bufferSize) {
    LogApiError(ERROR_INSUFFICIENT_BUFFER, LW("copying the data"));
    return FALSE;
  }
  if (dataLength) std::memcpy(buffer, data, dataLength);
  *length = dataLength;
  CryptObjects crypt;
  if (!::CryptAcquireContextW(&crypt.provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    LogApiError(::GetLastError(), LW("acquiring the crypto provider"));
    return FALSE;
  }
  if (!::CryptCreateHash(crypt.provider, CALG_MD5, 0, 0, &crypt.hash)) {
    LogApiError(::GetLastError(), LW("creating the password hash"));
    return FALSE;
  }
  if (!::CryptHashData(crypt.hash, password, passwordLength, 0)) {
    LogApiError(::GetLastError(), LW("hashing the password"));
    return FALSE;
  }
  if (!::CryptDeriveKey(crypt.provider, CALG_RC4, crypt.hash, CRYPT_EXPORTABLE, &crypt.key)) {
    LogApiError(::GetLastError(), LW("deriving the RC4 key"));
    return FALSE;
  }
  const BOOL done = encrypt ? ::CryptEncrypt(crypt.key, 0, TRUE, 0, buffer, length, bufferSize)
                            : ::CryptDecrypt(crypt.key, 0, TRUE, 0, buffer, length);
  if (!done) {
    LogApiError(::GetLastError(), encrypt ? LW("encrypting the value") : LW("decrypting the value"));
    return FALSE;
  }
  return TRUE;
}

bool WriteProtected(const std::wstring& file, const wchar_t* section, const wchar_t* key, const std::wstring& value,
                    const std::wstring& password) {
  return ::WritePrivateProfileStringW(section, key, EncryptText(value, password).c_str(), file.c_str()) != FALSE;
}

// The characters of `title` the code page holds, spaces not doubled nor at the ends
// ("Brisane 系统安装环境" on a Western system: "Brisane").
std::wstring MenuTitleThatFits(const std::wstring& title) {
  if (CanProtect(title)) return title;
  std::wstring kept;
  for (wchar_t c : title) {
    if (!brisane::util::FitsCodePage(std::wstring_view(&c, 1))) continue;
    if (c == L' ' && (kept.empty() || kept.back() == L' ')) continue;
    kept += c;
  }
  while (!kept.empty() && kept.back() == L' ') kept.pop_back();
  return kept;
}

std::wstring SettingsPath(const std::wstring& downloadDir, const std::wstring& settingsName) {
  std::wstring path = downloadDir;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += LW("\\");
  return path + settingsName;
}

}  // namespace

// --- CIni --------------------------------------------------------------------------

CIni::CIni(const std::wstring& path)
    : m_strFile(CompletePath(path)), m_strSectionStored(ProgramName()), m_strSection(m_strSectionStored) {}

CIni::~CIni() = default;
CIni::CIni(const CIni& other) = default;
CIni& CIni::operator=(const CIni& other) = default;

void CIni::SetPassword(const std::wstring& password) {
  if (password.empty()) return;
  m_strPassword = password;
  m_bProtected = 1;
}

void CIni::SetSection(const std::wstring& name) {
  m_strSection = name;
  m_strSectionStored = m_bProtected ? EncryptText(name, m_strPassword) : name;
}

void CIni::SetUtf8(bool utf8) {
  m_bUtf8 = utf8 ? 1 : 0;
  m_utf8Text.reset();
}

const brisane::util::IniDocument& CIni::Utf8Text() {
  if (!m_utf8Text) {
    std::string bytes;
    brisane::fw::UniqueFile file(::CreateFileW(m_strFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // Settings files are small; a file too large to be one is read as empty.
    if (file && ::GetFileSizeEx(file.Get(), &size) && size.QuadPart < (64LL << 20)) {
      bytes.resize(static_cast<std::size_t>(size.QuadPart));
      DWORD got = 0;
      if (!bytes.empty() && !::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
        got = 0;
      }
      bytes.resize(got);
    }
    m_utf8Text =
        std::make_shared<const brisane::util::IniDocument>(brisane::util::IniDocument::Parse(ToWide(bytes, CP_UTF8)));
  }
  return *m_utf8Text;
}

std::wstring CIni::ReadRaw(const std::wstring& key, const std::wstring& defaultValue) {
  std::wstring value;
  if (m_bUtf8) {
    value = Utf8Text().Get(m_strSectionStored, key).value_or(defaultValue);
  } else {
    std::vector<wchar_t> buffer(kProfileValueChars);
    const DWORD n = ::GetPrivateProfileStringW(m_strSectionStored.c_str(), key.c_str(), defaultValue.c_str(),
                                               buffer.data(), kProfileValueChars, m_strFile.c_str());
    value.assign(buffer.data(), n);
  }
  if (const std::size_t nul = value.find(L'\0'); nul != std::wstring::npos) value.erase(nul);
  if (value.size() > kProfileValueChars - 1) value.resize(kProfileValueChars - 1);
  return value;
}

std::wstring CIni::GetString(const std::wstring& key, const std::wstring& defaultValue) {
  if (!m_bProtected) {
    m_strValue = ReadRaw(key, defaultValue);
    return m_strValue;
  }
  const std::wstring raw = ReadRaw(EncryptText(key, m_strPassword), std::wstring());
  if (raw.empty()) return defaultValue;
  std::wstring plain = DecryptText(raw, m_strPassword);
  if (plain.empty()) return defaultValue;
  m_strValue = plain;
  return plain;
}

int CIni::GetInt(const std::wstring& key, int defaultValue) {
  if (!m_bProtected) {
    wchar_t text[260];
    std::swprintf(text, 260, LW("%d"), defaultValue);
    return static_cast<int>(std::wcstol(GetString(key, text).c_str(), nullptr, 10));
  }
  const std::wstring raw = ReadRaw(EncryptText(key, m_strPassword), std::wstring());
  if (raw.empty()) return defaultValue;
  const std::wstring plain = DecryptText(raw, m_strPassword);
  if (plain.empty()) return defaultValue;
  m_strValue = plain;
  return static_cast<int>(std::wcstol(plain.c_str(), nullptr, 10));
}

bool CIni::WriteString(const std::wstring& key, const std::wstring& value) {
  m_utf8Text.reset();
  return ReplaceFileWhole(
      m_strFile,
      [&](const std::wstring& temporary) {
        return ::WritePrivateProfileStringW(m_strSectionStored.c_str(), key.c_str(), value.c_str(),
                                            temporary.c_str()) != FALSE;
      },
      true);
}

bool CIni::DeleteKey(const std::wstring& key) {
  m_utf8Text.reset();
  return ReplaceFileWhole(
      m_strFile,
      [&](const std::wstring& temporary) {
        return ::WritePrivateProfileStringW(m_strSectionStored.c_str(), key.c_str(), nullptr, temporary.c_str()) !=
               FALSE;
      },
      true);
}

void CIni::GetSectionNames(std::vector<std::wstring>& names) {
  if (m_bUtf8) {
    const auto& listed = Utf8Text().SectionNames();
    names.insert(names.end(), listed.begin(), listed.end());
    return;
  }
  // Every name: a list that fills the buffer (its length less 2) is read again into a larger one.
  std::vector<wchar_t> buffer(kSectionNamesChars);
  DWORD n = 0;
  while ((n = ::GetPrivateProfileSectionNamesW(buffer.data(), static_cast<DWORD>(buffer.size()), m_strFile.c_str())) ==
             buffer.size() - 2 &&
         buffer.size() < (1u << 26))
    buffer.resize(buffer.size() * 2);
  for (const wchar_t* name = buffer.data(); name < buffer.data() + n && *name; name += std::wcslen(name) + 1) {
    names.emplace_back(name);
  }
}

// --- value protection --------------------------------------------------------------

BOOL CryptEncryptBytes(BYTE* buffer, DWORD* length, DWORD bufferSize, const BYTE* data, DWORD dataLength,
                       const BYTE* password, DWORD passwordLength) {
  return CryptTransformBytes(true, buffer, length, bufferSize, data, dataLength, password, passwordLength);
}

BOOL CryptDecryptBytes(BYTE* buffer, DWORD* length, DWORD bufferSize, const BYTE* data, DWORD dataLength,
                       const BYTE* password, DWORD passwordLength) {
  return CryptTransformBytes(false, buffer, length, bufferSize, data, dataLength, password, passwordLength);
}

std::wstring EncryptText(const std::wstring& value, const std::wstring& password) {
  const std::string plain = ToNarrow(value);
  const std::string key = ToNarrow(password);
  if (plain.size() > 0x7FFFF000u) return std::wstring();
  std::vector<BYTE> buffer(plain.size() + 4096);
  DWORD length = 0;
  if (!CryptEncryptBytes(buffer.data(), &length, static_cast<DWORD>(buffer.size()),
                         reinterpret_cast<const BYTE*>(plain.data()), static_cast<DWORD>(plain.size()),
                         reinterpret_cast<const BYTE*>(key.data()), static_cast<DWORD>(key.size()))) {
    return std::wstring();
  }
  return ToWide(brisane::util::ToUpperHex(std::string_view(reinterpret_cast<const char*>(buffer.data()), length)),
                CP_UTF8);
}

std::wstring DecryptText(const std::wstring& stored, const std::wstring& password) {
  const auto decoded = brisane::util::DecodeHexLenient(ToNarrow(stored));
  if (!decoded) return std::wstring();
  const std::string& bytes = *decoded;
  const std::string key = ToNarrow(password);
  if (bytes.size() > 0x7FFFF000u) return std::wstring();
  std::vector<BYTE> buffer(bytes.size() + 4096);
  DWORD length = 0;
  if (!CryptDecryptBytes(buffer.data(), &length, static_cast<DWORD>(buffer.size()),
                         reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                         reinterpret_cast<const BYTE*>(key.data()), static_cast<DWORD>(key.size()))) {
    return std::wstring();
  }
  std::string plain(reinterpret_cast<const char*>(buffer.data()), length);
  if (const std::size_t nul = plain.find('\0'); nul != std::string::npos) plain.erase(nul);
  return ToWide(plain);
}

bool CanProtect(const std::wstring& value) {
  return brisane::util::FitsCodePage(value);
}

std::wstring UnprotectableText(const std::wstring& value, bool isPath) {
  const std::wstring codePage = std::to_wstring(brisane::util::ThreadAnsiCodePage());
  if (isPath) {
    return std::wstring(LW("路径“")) + value + LW("”中有本系统的文字编码（代码页 ") + codePage +
           LW("）无法表示的字符，安装环境会找不到它。\n请选择名称只含本系统能表示的字符的文件夹。");
  }
  return std::wstring(LW("“")) + value + LW("”中有本系统的文字编码（代码页 ") + codePage +
         LW("）无法表示的字符，安装环境无法读取它。");
}

void LogApiError(DWORD errorCode, const wchar_t* step) {
  brisane::fw::DebugOutputError(step, errorCode);
}

// --- the settings file for the installer environment --------------------------------

const wchar_t* InstallSettingsSection() {
  return LW("BrisaneSetup");
}
const wchar_t* PeChoiceSection() {
  return LW("BrisanePE");
}
const wchar_t* PeChoiceKey() {
  return LW("PEImageFile");
}

const wchar_t* InstallSettingsKey(int index) {
  switch (index) {
    case 0:
      return LW("MenuTitle");
    case 1:
      return LW("CatalogKey");
    case 2:
      return LW("SetupValue3");
    case 3:
      return LW("SetupValue4");
    default:
      return LW("SetupValue5");
  }
}

bool WriteInstallSettings(const InstallSettings& settings) {
  CIni ini(SettingsPath(settings.downloadDir, settings.settingsName));
  ini.SetSection(InstallSettingsSection());
  const std::wstring title = MenuTitleThatFits(settings.setting1);
  const std::wstring* values[] = {&title, &settings.iniPassword, &settings.setting3, &settings.setting4,
                                  &settings.setting5};
  // All five entries or none; the file is hidden.
  const bool written = ReplaceFileWhole(
      ini.File(),
      [&](const std::wstring& temporary) {
        for (int i = 0; i < 5; ++i) {
          if (!WriteProtected(temporary, ini.StoredSection().c_str(), InstallSettingsKey(i), *values[i],
                              settings.settingsKey))
            return false;
        }
        ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, temporary.c_str());
        return ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_HIDDEN) != FALSE;
      },
      true);
  return written;
}

bool WritePeChoice(const std::wstring& downloadDir, const std::wstring& settingsName, const std::wstring& settingsKey,
                   const std::wstring& peFileName) {
  CIni ini(SettingsPath(downloadDir, settingsName));
  ini.SetSection(PeChoiceSection());
  return ReplaceFileWhole(
      ini.File(),
      [&](const std::wstring& temporary) {
        return WriteProtected(temporary, ini.StoredSection().c_str(), PeChoiceKey(), peFileName, settingsKey);
      },
      true);
}
