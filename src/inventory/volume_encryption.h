// BitLocker facts of the volumes: what the encryption provider's answer means, and which
// volume the boot manager can read after a restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "inventory/disk_records.h"

namespace brisane::inventory {

// What Win32_EncryptableVolume says of one volume; a property it did not give is empty.
struct EncryptionAnswer {
  std::optional<std::uint32_t> conversionStatus;  // 0 fully decrypted, 1 fully encrypted, 2..5 in between
  std::optional<std::uint32_t> protectionStatus;  // 0 off, 1 on, 2 unknown (the volume is locked)
};

// No answer at all (the class is missing on editions without BitLocker, or access was
// denied) is taken as not encrypted; an answer that does not say protection is off counts
// as protected, so that no restart depends on a volume that may stay locked.
VolumeEncryption EncryptionOf(const EncryptionAnswer& answer);

bool IsEncrypted(VolumeEncryption encryption);

// A status property's text ("1") as a number; nothing for an empty or non-numeric text.
std::optional<std::uint32_t> StatusNumber(const std::wstring& text);

// Whether the boot manager can read files on this partition's volume at the next start:
// any volume but a data volume with protection on (the system volume it unlocks itself).
bool BootManagerCanRead(const total_partition_info& partition, bool systemVolume);

}  // namespace brisane::inventory
