#include "util/random_name.h"

#include <atomic>
#include <chrono>
#include <random>

namespace {

// One generator per thread, seeded once from the system's entropy, the clock and a counter,
// so that names drawn in the same second (or on two threads) still differ.
std::mt19937& Generator() {
  static std::atomic<std::uint32_t> instances{0};
  thread_local std::mt19937 generator = [] {
    std::random_device entropy;
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{entropy(), entropy(), static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32),
                       instances.fetch_add(1)};
    return std::mt19937(seed);
  }();
  return generator;
}

}  // namespace

void MakeRandomName(wchar_t* buffer) {
  std::mt19937& generator = Generator();
  brisane::util::FillRandomName(buffer, [&generator] { return static_cast<std::uint32_t>(generator()); });
}

std::wstring MakeRandomName() {
  wchar_t buffer[kRandomNameLength + 1];
  MakeRandomName(buffer);
  return buffer;
}
