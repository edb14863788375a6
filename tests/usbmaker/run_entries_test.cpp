// The packages a USB maker run fetches before its work, by run kind and scheme.
#include <gtest/gtest.h>

#include <string>

#include "usbmaker/run_entries.h"

using namespace brisane::usbmaker;

namespace {

// "0 2 1? 4?" — indexes in order, '?' marking the optional ones.
std::string Describe(const std::vector<RunEntry>& entries) {
  std::string out;
  for (const RunEntry& e : entries) {
    if (!out.empty()) out += ' ';
    out += std::to_string(e.index);
    if (e.optional) out += '?';
  }
  return out;
}

}  // namespace

TEST(RunEntries, ByRunKindAndScheme) {
  struct Case {
    const char* name;
    RunEntryRequest request;
    const char* expected;
  };
  const Case cases[] = {
      {"make disk, recommended scheme", {kRunMakeDisk, 0, false, false, 5, 2}, "0 2 1? 4?"},
      {"make disk, scheme 1", {kRunMakeDisk, 1, false, false, 5, 2}, "0 2 1? 4?"},
      {"make disk, scheme 2, USB package 3", {kRunMakeDisk, 2, false, false, 5, 3}, "0 3 1? 2? 4?"},
      {"make disk, scheme 3 from an existing image", {kRunMakeDisk, 3, false, true, 5, 2}, ""},
      {"make disk, scheme 3 without the image", {kRunMakeDisk, 3, false, false, 5, 2}, "0 2 4?"},
      {"second flow ignores the image", {kRunMakeDisk, 3, true, true, 5, 2}, "0 2 3? 4?"},
      {"USB package 0 is fetched once", {kRunMakeDisk, 0, false, false, 5, 0}, "0 1? 2? 4?"},
      {"USB package outside the list", {kRunMakeDisk, 0, false, false, 5, 7}, "0 1? 2? 4?"},
      {"short list leaves out what it lacks", {kRunMakeDisk, 1, false, false, 3, 2}, "0 2 1?"},
      {"empty list", {kRunMakeDisk, 0, false, false, 0, 2}, ""},
      {"local boot entry fetches the package it installs", {kRunLocalBootEntry, 0, false, false, 5, 3}, "3"},
      {"local boot entry without a valid package", {kRunLocalBootEntry, 0, false, false, 2, 3}, ""},
      {"image file", {kRunImageFile, 3, false, false, 5, 2}, "4? 2?"},
      {"image file that exists is rebuilt too", {kRunImageFile, 3, false, true, 5, 2}, "4? 2?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(ChooseRunEntries(c.request)), c.expected) << c.name;
  }
}
