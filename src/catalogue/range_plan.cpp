#include "catalogue/range_plan.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace brisane::catalogue {

RangePlan RangePlan::Fresh(std::uint64_t total, int parts, std::uint64_t minPart) {
  RangePlan plan;
  plan.total_ = total;
  if (total == 0) return plan;
  if (parts < 1) parts = 1;
  if (minPart < 1) minPart = 1;
  std::uint64_t count =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(parts), std::max<std::uint64_t>(1, total / minPart));
  const std::uint64_t size = total / count;
  std::uint64_t begin = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t end = i + 1 == count ? total : begin + size;
    plan.segments_.push_back({begin, end, 0, -1});
    begin = end;
  }
  return plan;
}

std::optional<std::size_t> RangePlan::Claim(int connection, std::uint64_t minSplit) {
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].owner < 0 && segments_[i].Remaining() > 0) {
      segments_[i].owner = connection;
      return i;
    }
  }
  // Everything is taken: split the busiest piece and leave its owner the lower half.
  std::size_t best = segments_.size();
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].owner >= 0 && (best == segments_.size() || segments_[i].Remaining() > segments_[best].Remaining()))
      best = i;
  }
  if (best == segments_.size()) return std::nullopt;
  Segment& busy = segments_[best];
  const std::uint64_t remaining = busy.Remaining();
  if (minSplit < 1) minSplit = 1;
  if (remaining < 2 * minSplit) return std::nullopt;
  const std::uint64_t cut = busy.Next() + remaining / 2;
  Segment upper{cut, busy.end, 0, connection};
  busy.end = cut;
  segments_.push_back(upper);
  return segments_.size() - 1;
}

void RangePlan::Release(std::size_t segment) {
  if (segment < segments_.size()) segments_[segment].owner = -1;
}

void RangePlan::Advance(std::size_t segment, std::uint64_t bytes) {
  if (segment >= segments_.size()) return;
  Segment& s = segments_[segment];
  s.done += std::min(bytes, s.Remaining());
}

std::uint64_t RangePlan::Done() const {
  std::uint64_t done = 0;
  for (const Segment& s : segments_) done += s.done;
  return done;
}

int RangePlan::Owners() const {
  int n = 0;
  for (const Segment& s : segments_) n += s.owner >= 0 && s.Remaining() > 0;
  return n;
}

namespace {

constexpr std::string_view kRecordHead = "brisane-partial 2";

// Texts from the server go into the record one per line: control characters (a CR or LF
// would end the line early or add lines) and '%' are written as %XX.
std::string Escape(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return std::nullopt;  // never written raw
    if (c != '%') {
      out += text[i];
      continue;
    }
    if (text.size() - i < 3) return std::nullopt;
    const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

std::string RangePlan::Serialize(std::string_view url, std::string_view validator) const {
  std::ostringstream out;
  out << kRecordHead << "\n";
  out << "url " << Escape(url) << "\n";
  out << "validator " << Escape(validator) << "\n";
  out << "total " << total_ << "\n";
  for (const Segment& s : segments_) out << "segment " << s.begin << ' ' << s.end << ' ' << s.done << "\n";
  out << "end\n";
  return out.str();
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {

// Splits "word rest" at the first space.
std::pair<std::string_view, std::string_view> Word(std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return {line, {}};
  return {line.substr(0, space), line.substr(space + 1)};
}

}  // namespace

std::optional<RangePlan::Resume> RangePlan::Parse(std::string_view text) {
  Resume r;
  bool header = false, haveTotal = false, ended = false;
  std::vector<Segment> segments;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto [key, rest] = Word(line);
    if (!header) {
      if (line != kRecordHead) return std::nullopt;
      header = true;
    } else if (key == "url" || key == "validator") {
      auto value = Unescape(rest);
      if (!value) return std::nullopt;
      (key == "url" ? r.url : r.validator) = std::move(*value);
    } else if (key == "total") {
      auto total = ParseDecimal(rest);
      if (!total) return std::nullopt;
      r.plan.total_ = *total;
      haveTotal = true;
    } else if (key == "segment") {
      auto [a, bc] = Word(rest);
      auto [b, c] = Word(bc);
      auto begin = ParseDecimal(a), end = ParseDecimal(b), done = ParseDecimal(c);
      if (!begin || !end || !done || *begin > *end || *done > *end - *begin) return std::nullopt;
      segments.push_back({*begin, *end, *done, -1});
    } else if (key == "end") {
      ended = true;
      break;
    } else if (!line.empty()) {
      return std::nullopt;
    }
  }
  if (!ended || !haveTotal || r.url.empty()) return std::nullopt;
  // The segments must tile [0, total) exactly, whatever order they were split in.
  std::sort(segments.begin(), segments.end(), [](const Segment& x, const Segment& y) { return x.begin < y.begin; });
  std::uint64_t at = 0;
  for (const Segment& s : segments) {
    if (s.begin != at) return std::nullopt;
    at = s.end;
  }
  if (at != r.plan.total_) return std::nullopt;
  r.plan.segments_ = std::move(segments);
  return r;
}

std::uint64_t RangePlan::KeepBelow(std::uint64_t fileSize) {
  std::uint64_t lost = 0;
  for (Segment& s : segments_) {
    const std::uint64_t proven = fileSize > s.begin ? std::min(s.done, fileSize - s.begin) : 0;
    lost += s.done - proven;
    s.done = proven;
  }
  return lost;
}

std::optional<ContentRange> ParseContentRange(std::string_view header) {
  constexpr std::string_view kUnit = "bytes ";
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  if (header.substr(0, kUnit.size()) != kUnit) return std::nullopt;
  header.remove_prefix(kUnit.size());
  const auto dash = header.find('-');
  const auto slash = header.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
  auto first = ParseDecimal(header.substr(0, dash));
  auto last = ParseDecimal(header.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, std::nullopt};
  std::string_view total = header.substr(slash + 1);
  if (total != "*") {
    range.total = ParseDecimal(total);
    if (!range.total || *range.total <= *last) return std::nullopt;
  }
  return range;
}

void SpeedMeter::Sample(std::uint64_t nowMs, std::uint64_t totalBytes) {
  samples_.push_back({nowMs, totalBytes});
  constexpr std::uint64_t kWindowMs = 2000;
  while (samples_.size() > 2 && nowMs - samples_[1].ms >= kWindowMs) samples_.erase(samples_.begin());
}

std::uint64_t SpeedMeter::BytesPerSecond() const {
  if (samples_.size() < 2) return 0;
  const Point& a = samples_.front();
  const Point& b = samples_.back();
  if (b.ms <= a.ms || b.bytes < a.bytes) return 0;
  return (b.bytes - a.bytes) * 1000 / (b.ms - a.ms);
}

}  // namespace brisane::catalogue
