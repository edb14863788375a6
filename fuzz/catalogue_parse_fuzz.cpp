// The catalogue as a server sends it: detection of its form, then the parser, plain or
// protected, with the real value protection.
#include <cstdlib>

#include "catalogue/catalogue.h"
#include "fuzz_input.h"
#include "util/protected_text.h"

using namespace brisane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const bool protectedForm = in.Byte() & 1;
  const std::wstring text = fuzz::Wide(in.Rest());
  const std::string password = "fuzz-pass";
  auto decrypt = [&](std::wstring_view stored) -> std::optional<std::wstring> {
    std::string narrow;
    for (wchar_t c : stored) narrow.push_back(static_cast<char>(c));
    const std::string plain = util::UnprotectBytes(narrow, password);
    if (plain.empty()) return std::nullopt;
    return fuzz::Wide(plain);
  };
  // What does not depend on the input is made once, not in every run.
  static const std::wstring marker = [&] {
    const std::string bytes = util::ProtectBytes("brisane-catalogue", password);
    return std::wstring(bytes.begin(), bytes.end());
  }();
  static const auto peList = catalogue::BuildPeList(L"brs", L"C:\\work");
  catalogue::DetectCatalogueForm(text, marker);
  auto pe = peList;
  catalogue::ParsedCatalogue out;
  catalogue::ParseCatalogue(text, protectedForm, decrypt, L"brs", pe, out);
  for (const auto& item : out.os) {
    // Every image the parser accepts has a title, a usable file name and a valid link.
    if (item.title.empty() || !catalogue::IsBareFileName(item.fileName)) std::abort();
    if (item.linkIndex >= static_cast<int>(out.links.size())) std::abort();
  }
  return 0;
}
