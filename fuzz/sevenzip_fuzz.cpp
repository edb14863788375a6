// The 7z reader over any bytes: opening (headers plain or encoded) and extracting every item.
#include <cstdlib>

#include "resources/sevenzip_archive.h"
#include "resources/sevenzip_paths.h"

using namespace brisane::sevenzip;

namespace {

class CountingHandler : public ExtractHandler {
 public:
  long StartItem(std::uint32_t, bool, bool* writeData) override {
    *writeData = true;
    written_ = 0;
    return 0;
  }
  long Write(const std::uint8_t*, std::size_t size) override {
    written_ += size;
    return 0;
  }
  long EndItem(std::uint32_t index, bool, ItemResult result) override {
    // An item reported whole delivered exactly its size.
    if (result == kItemOk && written_ != items_[index].size) std::abort();
    return 0;
  }
  explicit CountingHandler(const std::vector<Item>& items) : items_(items) {}

 private:
  const std::vector<Item>& items_;
  std::uint64_t written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemorySource source(data, size);
  Archive archive;
  if (archive.Open(source) != OpenResult::kOk) return 0;
  for (const Item& item : archive.Items()) IsSafeItemPath(item.path);
  CountingHandler handler(archive.Items());
  archive.Extract(nullptr, handler);
  return 0;
}
