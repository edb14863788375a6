// An INI text held in memory, read the way the Windows profile functions read it (the table
// of tests/util/ini_reading_cases.h is checked against them): lines end at CR or LF; names
// and values are trimmed of ASCII blanks; names compare without regard to ASCII case; the
// first section and the first key of a name win; a header runs to the last ']' of its line
// and a line without ']' or '=' is none; one pair of enclosing quotes is removed and values
// are cut to 1023 characters (the settings file's read buffer). The program's one INI
// reader: the catalogue, UTF-8 settings files and the simulated machine's descriptions.
// Built for outside input: any text parses.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brisane::util {

// Names compared without regard to ASCII case, looked up without a lower-case copy.
struct NoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::wstring_view text) const noexcept;
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const noexcept;
};

class IniDocument {
 public:
  static constexpr std::size_t kMaxValue = 1023;

  static IniDocument Parse(std::wstring_view text);

  // Section names in file order, as listed by the profile functions, every one however long
  // the list (the profile functions cut it at the caller's buffer).
  const std::vector<std::wstring>& SectionNames() const { return names_; }
  std::optional<std::wstring> Get(std::wstring_view section, std::wstring_view key) const;

  // The protected form turned into plain text: section names, keys and values are run
  // through `decrypt`; names that do not decrypt are dropped, values become empty.
  using Decrypt = std::function<std::optional<std::wstring>(std::wstring_view stored)>;
  IniDocument Decrypted(const Decrypt& decrypt) const;

 private:
  struct Section {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    std::unordered_map<std::wstring, std::size_t, NoCaseHash, NoCaseEqual> index;  // key -> first entry
  };
  void AddSection(std::wstring name);
  void AddEntry(std::wstring key, std::wstring value);

  std::vector<Section> sections_;
  std::unordered_map<std::wstring, std::size_t, NoCaseHash, NoCaseEqual> sectionIndex_;  // name -> first section
  std::vector<std::wstring> names_;
};

// _wtoi: optional blanks and sign, then digits; junk gives 0, overflow saturates.
int LeadingInt(std::wstring_view text);

}  // namespace brisane::util
