// A connection to the machine's WMI service on the calling thread, for single-property
// queries. Made, used and destroyed on one worker thread (COM in the multithreaded apartment).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "inventory/machine_summary.h"
#include "inventory/volume_encryption.h"

struct IWbemLocator;
struct IWbemServices;

namespace brisane::inventory {

class CWmiSession : public WmiQuery {
 public:
  // Connects to ROOT\CIMV2, or to `nameSpace`; a failure is silent and leaves every query failing.
  CWmiSession();
  explicit CWmiSession(const std::wstring& nameSpace);
  ~CWmiSession() override;
  CWmiSession(const CWmiSession&) = delete;
  CWmiSession& operator=(const CWmiSession&) = delete;

  bool IsConnected() const { return m_pServices != nullptr; }

  // The property of the first object of "SELECT * FROM <tail>"; 1 when `text` was set.
  int Query(const std::wstring& tail, const std::wstring& property, std::wstring& text);
  bool QueryProperty(const std::wstring& tail, const std::wstring& property, std::wstring& text) override {
    return Query(tail, property, text) == 1;
  }

  // The home page's lines. `wow64`: a 32-bit program runs on 64-bit Windows.
  void GetSystemText(std::wstring& text, bool wow64);
  void GetPartitionFormText(std::wstring& text);

 private:
  void Connect(const std::wstring& nameSpace);

  IWbemServices* m_pServices = nullptr;
  IWbemLocator* m_pLocator = nullptr;
  bool m_bComInitialised = false;
};

// Installed memory in bytes: what the firmware reports as installed, or with `statusOnly`
// (older systems lack that function) the total physical memory Windows manages. 0 when neither answers.
void GetInstalledMemory(std::uint64_t& size, bool statusOnly);

// BitLocker's answer for the volume of `letter` ("C:"), from Win32_EncryptableVolume; empty
// where the class or the property is missing, or access is denied.
EncryptionAnswer QueryVolumeEncryption(const std::wstring& letter);

}  // namespace brisane::inventory
