// Lists the sections of INI texts of n and 10 n sections and prints both times and their
// ratio: about 10 when listing is linear, about 100 when it is quadratic.
#include <chrono>
#include <cstdio>
#include <string>

#include "util/ini_text.h"

namespace {

double Seconds(int sections) {
  std::string text;
  for (int i = 0; i < sections; ++i) text += "[Section" + std::to_string(i) + "]\nkey=value\n";
  const auto ini = brisane::util::IniText::Parse(text);
  const auto start = std::chrono::steady_clock::now();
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
