#include "inventory/volume_encryption.h"

namespace brisane::inventory {

VolumeEncryption EncryptionOf(const EncryptionAnswer& answer) {
  if (!answer.conversionStatus && !answer.protectionStatus) return VolumeEncryption::kNone;
  // Systems whose class has no ConversionStatus property: protection on means encrypted,
  // protection off cannot tell a suspended volume from a plain one, and needs nothing either way.
  if (!answer.conversionStatus) {
    return answer.protectionStatus == 0u ? VolumeEncryption::kNone : VolumeEncryption::kProtected;
  }
  if (*answer.conversionStatus == 0) return VolumeEncryption::kNone;
  return answer.protectionStatus == 0u ? VolumeEncryption::kSuspended : VolumeEncryption::kProtected;
}

std::optional<std::uint32_t> StatusNumber(const std::wstring& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint32_t value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - L'0');
  }
  return value;
}

bool IsEncrypted(VolumeEncryption encryption) {
  return encryption != VolumeEncryption::kNone;
}

bool BootManagerCanRead(const total_partition_info& partition, bool systemVolume) {
  return systemVolume || partition.m_encryption != VolumeEncryption::kProtected;
}

}  // namespace brisane::inventory
