// Decoding of the answers of the storage queries. The buffers come from drivers and from
// disks' own partition tables, so every count and offset is checked against the bytes present.
// Offsets are those of the x64 Windows structures (checked against <winioctl.h> in the adapter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inventory/partition_labels.h"

namespace brisane::inventory {

namespace layout {
// STORAGE_DEVICE_DESCRIPTOR
inline constexpr std::size_t kDescRemovableMedia = 10;
inline constexpr std::size_t kDescVendorIdOffset = 12;
inline constexpr std::size_t kDescProductIdOffset = 16;
inline constexpr std::size_t kDescBusType = 28;
inline constexpr std::size_t kDescMinimumSize = 32;
// GET_MEDIA_TYPES with its first DEVICE_MEDIA_INFO
inline constexpr std::size_t kMediaInfoCount = 4;
inline constexpr std::size_t kMediaCylinders = 8;
inline constexpr std::size_t kMediaTracksPerCylinder = 20;
inline constexpr std::size_t kMediaSectorsPerTrack = 24;
inline constexpr std::size_t kMediaBytesPerSector = 28;
inline constexpr std::size_t kMediaMinimumSize = 32;
// DRIVE_LAYOUT_INFORMATION_EX and PARTITION_INFORMATION_EX
inline constexpr std::size_t kLayoutStyle = 0;
inline constexpr std::size_t kLayoutCount = 4;
inline constexpr std::size_t kLayoutEntries = 48;
inline constexpr std::size_t kEntrySize = 144;
inline constexpr std::size_t kEntryStartingOffset = 8;
inline constexpr std::size_t kEntryLength = 16;
inline constexpr std::size_t kEntryNumber = 24;
inline constexpr std::size_t kEntryMbrType = 32;
inline constexpr std::size_t kEntryMbrBoot = 33;
inline constexpr std::size_t kEntryGptType = 32;
inline constexpr std::size_t kEntryGptId = 48;
}  // namespace layout

struct DeviceDescriptor {
  std::int32_t busType = 0;
  std::int32_t removable = 0;
  std::wstring model;  // vendor + product, trimmed, inner blanks made one
};
// Nothing when the answer is too short to hold the fixed fields. Vendor and product texts
// end at their NUL or at the end of the answer; an offset of 0 gives the default texts,
// an offset beyond the answer gives an empty text.
std::optional<DeviceDescriptor> DecodeDeviceDescriptor(const std::vector<std::uint8_t>& answer);

// Capacity in bytes from the first media entry; 0 when the answer holds none.
std::uint64_t DecodeMediaCapacity(const std::vector<std::uint8_t>& answer);

struct LayoutEntry {
  std::int64_t startingOffset = 0;
  std::int64_t length = 0;
  std::uint32_t number = 0;
  std::uint8_t mbrType = 0;
  bool mbrBoot = false;
  Guid gptType;
  Guid gptId;
};
struct DriveLayout {
  std::int32_t style = 0;  // kStyleMbr, kStyleGpt or kStyleRaw
  std::vector<LayoutEntry> entries;
};
// Nothing when the answer is shorter than its header, names an unknown style, or counts
// more entries than it holds.
std::optional<DriveLayout> DecodeDriveLayout(const std::vector<std::uint8_t>& answer);

}  // namespace brisane::inventory
