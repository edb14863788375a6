// The answers a disk of a machine description gives to the storage queries, in the byte
// forms the Windows structures have (STORAGE_DEVICE_DESCRIPTOR, GET_MEDIA_TYPES,
// DRIVE_LAYOUT_INFORMATION_EX, the first sector), and the reverse for disk images: the
// layout read from an image's own partition table.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "inventory/device_buffers.h"
#include "sim/machine_description.h"

namespace brisane::sim {

using Bytes = std::vector<std::uint8_t>;

Bytes DescriptorAnswer(const SimDisk& disk);
Bytes MediaAnswer(std::uint64_t sizeBytes);
Bytes LayoutAnswer(const inventory::DriveLayout& layout);

// The layout the description gives a disk (partition GUIDs made from disk and partition numbers).
inventory::DriveLayout DescribedLayout(const SimDisk& disk);
// Sector 0 of a described disk: an MBR with its primary entries, or a protective MBR for GPT.
Bytes DescribedFirstSector(const SimDisk& disk);

// The layout of a disk image from its first sectors: the MBR's four primary entries, or the
// GPT entries behind a protective MBR. RAW when sector 0 carries no partition table.
// `sectors` holds at least sector 0; with GPT, sectors 1 to 33 as well.
inventory::DriveLayout LayoutOfImage(const Bytes& sectors);

// A type GUID from a type name (EFI, MSR, Basic, Recovery) or GUID text; nothing when neither.
std::optional<inventory::Guid> GptTypeOfName(std::wstring_view name);
// An MBR type byte from "0x07" / "07" / "7"; nothing when it is not one.
std::optional<std::uint8_t> MbrTypeOfName(std::wstring_view name);

}  // namespace brisane::sim
