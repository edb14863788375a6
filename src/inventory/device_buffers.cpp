#include "inventory/device_buffers.h"

#include <cstring>

#include "inventory/disk_records.h"
#include "text/stored_text.h"

namespace brisane::inventory {
namespace {

template <typename T>
T ReadLe(const std::vector<std::uint8_t>& data, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= std::uint64_t{data[offset + i]} << (8 * i);
  return static_cast<T>(value);
}

Guid ReadGuid(const std::vector<std::uint8_t>& data, std::size_t offset) {
  Guid g;
  g.data1 = ReadLe<std::uint32_t>(data, offset);
  g.data2 = ReadLe<std::uint16_t>(data, offset + 4);
  g.data3 = ReadLe<std::uint16_t>(data, offset + 6);
  std::memcpy(g.data4, &data[offset + 8], 8);
  return g;
}

// The NUL-terminated narrow text at `offset`, cut at the end of the answer.
std::wstring NarrowTextAt(const std::vector<std::uint8_t>& data, std::size_t offset) {
  std::wstring text;
  for (std::size_t i = offset; i < data.size() && data[i] != 0; ++i) text.push_back(static_cast<wchar_t>(data[i]));
  return text;
}

// Trimmed at both ends, inner runs of blanks made one: IDs come padded to fixed widths
// ("WD      " + "Elements 25A2" reads "WD Elements 25A2").
std::wstring Tidied(const std::wstring& text) {
  std::wstring tidy;
  bool blank = false;
  for (wchar_t c : text) {
    if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f') {
      blank = !tidy.empty();
      continue;
    }
    if (blank) tidy.push_back(L' ');
    blank = false;
    tidy.push_back(c);
  }
  return tidy;
}

}  // namespace

std::optional<DeviceDescriptor> DecodeDeviceDescriptor(const std::vector<std::uint8_t>& answer) {
  using namespace layout;
  if (answer.size() < kDescMinimumSize) return std::nullopt;
  DeviceDescriptor d;
  d.busType = ReadLe<std::int32_t>(answer, kDescBusType);
  d.removable = answer[kDescRemovableMedia] ? 1 : 0;
  const std::uint32_t vendorOffset = ReadLe<std::uint32_t>(answer, kDescVendorIdOffset);
  const std::uint32_t productOffset = ReadLe<std::uint32_t>(answer, kDescProductIdOffset);
  const std::wstring vendor = vendorOffset ? NarrowTextAt(answer, vendorOffset) : std::wstring();
  const std::wstring product = productOffset ? NarrowTextAt(answer, productOffset) : std::wstring(LW(" Disk"));
  d.model = Tidied(vendor + product);
  return d;
}

std::uint64_t DecodeMediaCapacity(const std::vector<std::uint8_t>& answer) {
  using namespace layout;
  if (answer.size() < kMediaMinimumSize || ReadLe<std::uint32_t>(answer, kMediaInfoCount) == 0) return 0;
  // Unsigned arithmetic: absurd values from a driver wrap instead of being undefined.
  return ReadLe<std::uint64_t>(answer, kMediaCylinders) * ReadLe<std::uint32_t>(answer, kMediaTracksPerCylinder) *
         ReadLe<std::uint32_t>(answer, kMediaSectorsPerTrack) * ReadLe<std::uint32_t>(answer, kMediaBytesPerSector);
}

std::optional<DriveLayout> DecodeDriveLayout(const std::vector<std::uint8_t>& answer) {
  using namespace layout;
  if (answer.size() < kLayoutEntries) return std::nullopt;
  DriveLayout result;
  result.style = ReadLe<std::int32_t>(answer, kLayoutStyle);
  if (result.style != kStyleMbr && result.style != kStyleGpt && result.style != kStyleRaw) return std::nullopt;
  const std::uint32_t count = ReadLe<std::uint32_t>(answer, kLayoutCount);
  if (count > (answer.size() - kLayoutEntries) / kEntrySize) return std::nullopt;
  result.entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = kLayoutEntries + std::size_t{i} * kEntrySize;
    LayoutEntry e;
    e.startingOffset = ReadLe<std::int64_t>(answer, at + kEntryStartingOffset);
    e.length = ReadLe<std::int64_t>(answer, at + kEntryLength);
    e.number = ReadLe<std::uint32_t>(answer, at + kEntryNumber);
    if (result.style == kStyleGpt) {
      e.gptType = ReadGuid(answer, at + kEntryGptType);
      e.gptId = ReadGuid(answer, at + kEntryGptId);
    } else {
      e.mbrType = answer[at + kEntryMbrType];
      e.mbrBoot = answer[at + kEntryMbrBoot] != 0;
    }
    result.entries.push_back(e);
  }
  return result;
}

}  // namespace brisane::inventory
