#include "util/versions.h"

#include <cwchar>

#include "text/stored_text.h"

namespace {

struct VersionFields {
  int field[4] = {0, 0, 0, 0};
};

VersionFields ReadVersion(const wchar_t* text) {
  VersionFields v;
  std::swscanf(text, LW("%d.%d.%d.%d"), &v.field[0], &v.field[1], &v.field[2], &v.field[3]);
  return v;
}

}  // namespace

int CompareVersions(const wchar_t* first, const wchar_t* second) {
  if (first == nullptr || second == nullptr) return -2;
  const VersionFields a = ReadVersion(first);
  const VersionFields b = ReadVersion(second);
  for (int i = 0; i < 4; ++i) {
    if (a.field[i] > b.field[i]) return 1;
    if (a.field[i] < b.field[i]) return -1;
  }
  return 0;
}
