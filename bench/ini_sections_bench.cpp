// Parses and lists INI texts of n and 10 n sections and prints both times and their ratio:
// about 10 when reading is linear, about 100 when it is quadratic.
#include <chrono>
#include <cstdio>
#include <string>

#include "util/ini_document.h"

namespace {

double Seconds(int sections) {
  std::wstring text;
  for (int i = 0; i < sections; ++i) text += L"[Section" + std::to_wstring(i) + L"]\nkey=value\n";
  const auto start = std::chrono::steady_clock::now();
  const auto ini = brisane::util::IniDocument::Parse(text);
  const auto names = ini.SectionNames();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (names.size() != static_cast<std::size_t>(sections)) std::printf("wrong count\n");
  return took.count();
}

}  // namespace

int main() {
  const double small = Seconds(4000), large = Seconds(40000);
  std::printf("4000 sections: %.4f s, 40000 sections: %.4f s, ratio %.1f\n", small, large, large / small);
  return 0;
}
