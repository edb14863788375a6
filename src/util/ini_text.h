// Reading INI text ("[section]" lines, "key=value" lines) the way the Windows profile
// functions read it, for files in UTF-8 and for native code. Names compare without regard
// to ASCII case; the first section and the first key of a name win; values are trimmed
// and lose one pair of enclosing quotes; lines starting with ';' are comments.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brisane::util {

class IniText {
 public:
  // `text` in UTF-8; a leading byte-order mark is skipped.
  static IniText Parse(std::string_view text);

  std::vector<std::string> SectionNames() const;  // in file order, duplicates once
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Section* FindSection(std::string_view name) const;
  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> firstByName_;  // ASCII-lower-cased name -> first section
};

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace brisane::util
