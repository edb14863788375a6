// The decoders of storage-query answers: whatever a driver or a disk's own table says.
#include <cstdlib>
#include <vector>

#include "inventory/device_buffers.h"

using namespace brisane::inventory;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> answer(data, data + size);
  DecodeDeviceDescriptor(answer);
  DecodeMediaCapacity(answer);
  if (const auto layout = DecodeDriveLayout(answer)) {
    if (layout->entries.size() > size / layout::kEntrySize + 1) std::abort();  // never more than the bytes hold
  }
  return 0;
}
