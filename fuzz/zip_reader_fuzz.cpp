// The ZIP reader over any bytes: listing, unpacking every entry into a buffer of its
// declared size, and the resource reader's extraction, which hands out only checked data.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "resources/resource_zip.h"
#include "resources/zip_reader.h"

using namespace brisane::resources;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto zip = ZipArchive::Open(data, size);
  if (!zip) return 0;
  for (int i = 0; i < zip->Count(); ++i) {
    ZipEntryRecord e;
    if (!zip->GetEntry(i, &e)) std::abort();
    if (zip->CanUnzip(i)) {
      std::vector<std::uint8_t> out(e.uncompressedSize);
      zip->Unzip(i, out.data(), e.uncompressedSize);
      zip->Unzip(i, out.data(), e.uncompressedSize / 2);
    }
  }
  // The same through CResourceZip, on its own copy of the bytes.
  auto* copy = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, data, size);
  CResourceZip pack;
  pack.Attach(copy, static_cast<std::uint32_t>(size), false);
  if (!pack.HasArchive()) return 0;
  for (int i = 0; i < zip->Count(); ++i) {
    std::uint8_t* block = pack.ExtractEntry(i);
    ZipEntryRecord e;
    zip->GetEntry(i, &e);
    if (block) {
      // Handed out means checked: the whole entry, exactly as declared.
      std::vector<std::uint8_t> again(e.uncompressedSize);
      if (zip->Unzip(i, again.data(), e.uncompressedSize) != kZipOk) std::abort();
      if (e.uncompressedSize && std::memcmp(block, again.data(), e.uncompressedSize) != 0) std::abort();
    }
    std::free(block);
  }
  return 0;
}
