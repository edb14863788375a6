#include "util/ini_document.h"

#include <climits>

#include "util/ascii_case.h"

namespace brisane::util {
namespace {

bool Blank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f';
}

// What the profile functions trim from names and values: ASCII blanks and the old end-of-file
// mark Ctrl-Z; not the wider Unicode blanks (a full-width space stays).
bool ProfileBlank(wchar_t c) {
  return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x1A;
}

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && ProfileBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && ProfileBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::size_t NoCaseHash::operator()(std::wstring_view text) const noexcept {
  std::size_t hash = 14695981039346656037ull;  // FNV-1a over the lower-case characters
  for (wchar_t c : text) hash = (hash ^ static_cast<std::size_t>(LowerAscii(c))) * 1099511628211ull;
  return hash;
}

bool NoCaseEqual::operator()(std::wstring_view a, std::wstring_view b) const noexcept {
  return EqualsNoCase(a, b);
}

int LeadingInt(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && (Blank(text[i]) || text[i] == L'\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    if (value > static_cast<long long>(INT_MAX) + 1) {
      value = static_cast<long long>(INT_MAX) + 1;
      break;
    }
  }
  if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

void IniDocument::AddSection(std::wstring name) {
  if (!name.empty()) names_.push_back(name);  // a nameless section holds its lines but is not listed
  sectionIndex_.emplace(name, sections_.size());
  sections_.push_back({std::move(name), {}, {}});
}

void IniDocument::AddEntry(std::wstring key, std::wstring value) {
  if (sections_.empty()) return;  // lines before the first section belong to none
  Section& s = sections_.back();
  s.index.emplace(key, s.entries.size());
  s.entries.emplace_back(std::move(key), std::move(value));
}

IniDocument IniDocument::Parse(std::wstring_view text) {
  IniDocument doc;
  if (!text.empty() && text.front() == 0xFEFF) text.remove_prefix(1);  // a byte-order mark is no text
  while (!text.empty()) {
    const auto end = text.find_first_of(L"\r\n");  // either ends a line
    std::wstring_view line = Trim(text.substr(0, end));
    text = end == std::wstring_view::npos ? std::wstring_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == L';') continue;
    // A header runs to the last ']' of its line; without one, the line is an ordinary one.
    const auto close = line.front() == L'[' ? line.rfind(L']') : std::wstring_view::npos;
    if (close != std::wstring_view::npos) {
      doc.AddSection(std::wstring(Trim(line.substr(1, close - 1))));
      continue;
    }
    const auto eq = line.find(L'=');
    if (eq == std::wstring_view::npos) continue;
    std::wstring_view key = Trim(line.substr(0, eq));
    std::wstring_view value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (value.size() > kMaxValue) value = value.substr(0, kMaxValue);
    doc.AddEntry(std::wstring(key), std::wstring(value));
  }
  return doc;
}

std::optional<std::wstring> IniDocument::Get(std::wstring_view section, std::wstring_view key) const {
  // Found through views: a lookup costs no copy of the names (the catalogue asks thousands).
  const auto s = sectionIndex_.find(Trim(section));
  if (s == sectionIndex_.end()) return std::nullopt;
  const Section& sec = sections_[s->second];
  const auto k = sec.index.find(Trim(key));
  if (k == sec.index.end()) return std::nullopt;
  return sec.entries[k->second].second;
}

IniDocument IniDocument::Decrypted(const Decrypt& decrypt) const {
  IniDocument plain;
  for (const Section& s : sections_) {
    auto name = decrypt(s.name);
    if (!name || name->empty()) continue;
    plain.AddSection(std::move(*name));
    for (const auto& [key, value] : s.entries) {
      auto plainKey = decrypt(key);
      if (!plainKey || plainKey->empty()) continue;
      auto plainValue = value.empty() ? std::optional<std::wstring>(std::wstring()) : decrypt(value);
      std::wstring v = plainValue.value_or(std::wstring());
      if (v.size() > kMaxValue) v.resize(kMaxValue);
      plain.AddEntry(std::move(*plainKey), std::move(v));
    }
  }
  return plain;
}

}  // namespace brisane::util
