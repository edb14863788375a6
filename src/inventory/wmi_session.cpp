/*
 * Opens a WMI connection and reads single properties from it. Connect joins the multithreaded COM
 * apartment, sets process security, makes a locator and connects it to the namespace, then asks
 * for packet privacy on the services proxy. Query runs one WQL "SELECT * FROM" query and reads one
 * property of the first object it returns. The destructor releases the services, then the locator,
 * and then balances COM. QueryVolumeEncryption makes its own short-lived session on the encryption
 * namespace and asks it for two properties, one query each.
 */
#include "inventory/wmi_session.h"

#include <oleauto.h>
#include <wbemidl.h>

#include "inventory/variant_text.h"
#include "text/stored_text.h"

namespace brisane::inventory {
namespace {

// Releases the COM pointer when it is set and then nulls it, so a second call, or the destructor
// after an early failure, does nothing.
template <typename T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// A BSTR owned for a scope.
class Bstr {
 public:
  // Passing the length copies the text exactly; on allocation failure the BSTR is null, which
  // every caller checks through Get().
  explicit Bstr(const std::wstring& text) : value_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~Bstr() { ::SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return value_; }

 private:
  BSTR value_;
};

}  // namespace

CWmiSession::CWmiSession() {
  Connect(LW("ROOT\\CIMV2"));
}

CWmiSession::CWmiSession(const std::wstring& nameSpace) {
  Connect(nameSpace);
}

void CWmiSession::Connect(const std::wstring& nameSpace) {
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // RPC_E_CHANGED_MODE means the thread already runs in another apartment: COM still works, but
  // nothing must be balanced later, so the flag stays false and the connection goes on.
  m_bComInitialised = SUCCEEDED(init);
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return;
  // Fails harmlessly when the process already set its security.
  ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                         EOAC_NONE, nullptr);
  if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&m_pLocator)))) {
    // Nulled so the destructor never releases a pointer that a failed creation left behind.
    m_pLocator = nullptr;
    return;
  }
  Bstr ns(nameSpace);
  // A null BSTR means the allocation failed; the connection stops there, and m_pServices stays
  // null, so IsConnected is false.
  if (!ns.Get() ||
      FAILED(m_pLocator->ConnectServer(ns.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &m_pServices))) {
    m_pServices = nullptr;
    return;
  }
  // The encryption provider's namespace answers only calls with packet privacy; the others take it too.
  ::CoSetProxyBlanket(m_pServices, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

CWmiSession::~CWmiSession() {
  ReleaseAndClear(m_pServices);
  ReleaseAndClear(m_pLocator);
  if (m_bComInitialised) ::CoUninitialize();  // only a successful initialisation is balanced
}

// Returns 0, with `text` untouched, when not connected, when a BSTR cannot be made, or when the
// query fails.
int CWmiSession::Query(const std::wstring& tail, const std::wstring& property, std::wstring& text) {
  if (!m_pServices) return 0;
  Bstr language(LW("WQL"));
  Bstr query(std::wstring(LW("SELECT * FROM ")) + tail);
  if (!language.Get() || !query.Get()) return 0;
  IEnumWbemClassObject* results = nullptr;
  if (FAILED(m_pServices->ExecQuery(language.Get(), query.Get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                    nullptr, &results)) ||
      !results)
    return 0;
  int result = 0;
  IWbemClassObject* first = nullptr;
  ULONG returned = 0;
  // A provider that never answers must not hold the start-up survey forever: after the wait
  // the line keeps its placeholder.
  constexpr long kAnswerWaitMs = 20000;
  // Only exactly one object with WBEM_S_NO_ERROR counts; a timeout or an empty result leaves
  // `text` as it was and the result at 0.
  if (results->Next(kAnswerWaitMs, 1, &first, &returned) == WBEM_S_NO_ERROR && returned == 1 && first) {
    VARIANT value;
    ::VariantInit(&value);
    // Get fails for a property the class lacks, so the result stays 0.
    if (SUCCEEDED(first->Get(property.c_str(), 0, &value, nullptr, nullptr))) {
      VariantToText(value, text);
      result = 1;
    }
    ::VariantClear(&value);
  }
  ReleaseAndClear(first);
  ReleaseAndClear(results);
  return result;
}

void CWmiSession::GetSystemText(std::wstring& text, bool wow64) {
  // A 64-bit build runs only on 64-bit Windows, where WOW64 never applies to it.
  BuildSystemText(*this, wow64 || sizeof(void*) == 8, text);
}

void CWmiSession::GetPartitionFormText(std::wstring& text) {
  BuildPartitionFormText(*this, text);
}

void GetInstalledMemory(std::uint64_t& size, bool statusOnly) {
  size = 0;
  if (!statusOnly) {
    using InstalledMemoryFunction = BOOL(WINAPI*)(PULONGLONG);
    // Plain: the runtime library itself carries this name in every program.
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    // Looked up at run time rather than imported; when it is absent or fails, control falls
    // through to GlobalMemoryStatusEx below.
    auto installed = kernel ? reinterpret_cast<InstalledMemoryFunction>(reinterpret_cast<void*>(
                                  ::GetProcAddress(kernel, LA("GetPhysicallyInstalledSystemMemory"))))
                            : nullptr;
    ULONGLONG kilobytes = 0;
    if (installed && installed(&kilobytes)) {
      // The function reports kilobytes; shifting by 10 gives bytes, for example 8388608 KB becomes
      // 8589934592 bytes.
      size = static_cast<std::uint64_t>(kilobytes) << 10;
      return;
    }
  }
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (::GlobalMemoryStatusEx(&status)) size = status.ullTotalPhys;
}

EncryptionAnswer QueryVolumeEncryption(const std::wstring& letter) {
  CWmiSession session(LW("ROOT\\CIMV2\\Security\\MicrosoftVolumeEncryption"));
  EncryptionAnswer answer;
  if (!session.IsConnected()) return answer;
  // For "C:" the tail is Win32_EncryptableVolume WHERE DriveLetter='C:'.
  const std::wstring tail = std::wstring(LW("Win32_EncryptableVolume WHERE DriveLetter='")) + letter + LW("'");
  std::wstring text;
  // When a query fails, that field keeps EncryptionAnswer's default; the text is cleared between
  // the two reads so that each one starts empty.
  if (session.Query(tail, LW("ConversionStatus"), text) == 1) answer.conversionStatus = StatusNumber(text);
  text.clear();
  if (session.Query(tail, LW("ProtectionStatus"), text) == 1) answer.protectionStatus = StatusNumber(text);
  return answer;
}

}  // namespace brisane::inventory
