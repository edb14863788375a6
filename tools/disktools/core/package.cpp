#include "package.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"

namespace brisane::disktools {
namespace {

constexpr char kMagic[8] = {'B', 'R', 'P', 'K', 'G', '\r', '\n', '\x1a'};
constexpr std::uint32_t kMaxEntries = 1000000;

bool Fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

}  // namespace

bool IsSafePackagePath(const std::string& path) {
  if (path.empty() || path.size() > 1000 || path.front() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (unsigned char c : part)
      if (c < 0x20 || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
        return false;
    start = end + 1;
  }
  return true;
}

bool PackFolder(const std::filesystem::path& folder, const std::string& root, const std::filesystem::path& output,
                std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Fail(error, "no folder " + PathText(folder));
  std::string prefix = root;
  std::replace(prefix.begin(), prefix.end(), '\\', '/');
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (!prefix.empty() && !IsSafePackagePath(prefix)) return Fail(error, "not a usable folder name: " + root);

  std::vector<PackageEntry> entries;
  std::vector<fs::path> sources;
  if (!prefix.empty()) {
    std::string sofar;
    for (std::size_t at = 0; at <= prefix.size();) {
      const auto end = std::min(prefix.find('/', at), prefix.size());
      sofar = prefix.substr(0, end);
      entries.push_back({sofar, true, 0, {}, 0});
      sources.emplace_back();
      at = end + 1;
    }
  }
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    found.push_back(it->path());
  if (ec) return Fail(error, "cannot list " + PathText(folder) + ": " + ec.message());
  std::sort(found.begin(), found.end());
  for (const fs::path& p : found) {
    std::string rel = PathText(p.lexically_relative(folder));
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (!prefix.empty()) rel = prefix + "/" + rel;
    if (!IsSafePackagePath(rel)) return Fail(error, "not a usable file name: " + rel);
    PackageEntry e;
    e.path = rel;
    e.folder = fs::is_directory(p, ec);
    if (!e.folder) {
      e.size = fs::file_size(p, ec);
      if (ec) return Fail(error, "cannot read " + PathText(p) + ": " + ec.message());
      std::ifstream in(p, std::ios::binary);
      util::Md5 md5;
      std::vector<char> buf(1 << 20);
      std::uint64_t total = 0;
      while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        md5.Update(buf.data(), static_cast<std::size_t>(in.gcount()));
        total += static_cast<std::uint64_t>(in.gcount());
      }
      if (total != e.size) return Fail(error, "cannot read " + PathText(p));
      e.md5 = md5.Finish();
    }
    entries.push_back(e);
    sources.push_back(p);
  }
  if (entries.size() > kMaxEntries) return Fail(error, "too many files");

  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out) return Fail(error, "cannot create " + PathText(output));
  std::vector<std::uint8_t> head(kMagic, kMagic + 8);
  head.resize(12);
  Put32(head.data() + 8, static_cast<std::uint32_t>(entries.size()));
  for (const PackageEntry& e : entries) {
    std::uint8_t fixed[2];
    Put16(fixed, static_cast<std::uint32_t>(e.path.size()));
    head.insert(head.end(), fixed, fixed + 2);
    head.insert(head.end(), e.path.begin(), e.path.end());
    head.push_back(e.folder ? 1 : 0);
    std::uint8_t size[8];
    Put32(size, static_cast<std::uint32_t>(e.size));
    Put32(size + 4, static_cast<std::uint32_t>(e.size >> 32));
    head.insert(head.end(), size, size + 8);
    head.insert(head.end(), e.md5.begin(), e.md5.end());
  }
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  std::vector<char> buf(1 << 20);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].folder) continue;
    std::ifstream in(sources[i], std::ios::binary);
    std::uint64_t copied = 0;
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      out.write(buf.data(), in.gcount());
      copied += static_cast<std::uint64_t>(in.gcount());
    }
    if (copied != entries[i].size) return Fail(error, PathText(sources[i]) + " changed while it was packed");
  }
  out.flush();
  if (!out) return Fail(error, "cannot write " + PathText(output));
  return true;
}

bool PackageReader::Open(const std::filesystem::path& package, std::string& error) {
  entries_.clear();
  file_.open(package, std::ios::binary);
  if (!file_) return Fail(error, "cannot open the package " + PathText(package));
  std::error_code ec;
  const std::uint64_t fileSize = std::filesystem::file_size(package, ec);
  std::uint8_t head[12];
  if (!file_.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, kMagic, 8) != 0)
    return Fail(error, PathText(package) + " is not a package");
  const std::uint32_t count = Le32(head + 8);
  if (count > kMaxEntries) return Fail(error, PathText(package) + " is damaged");
  std::uint64_t offset = 12;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t len[2];
    if (!file_.read(reinterpret_cast<char*>(len), 2)) return Fail(error, PathText(package) + " is damaged");
    PackageEntry e;
    e.path.resize(Le16(len));
    std::uint8_t rest[25];
    if (!file_.read(e.path.data(), static_cast<std::streamsize>(e.path.size())) ||
        !file_.read(reinterpret_cast<char*>(rest), 25))
      return Fail(error, PathText(package) + " is damaged");
    if (!IsSafePackagePath(e.path)) return Fail(error, "the package names an unsafe path: " + e.path);
    e.folder = rest[0] == 1;
    e.size = std::uint64_t{Le32(rest + 1)} | std::uint64_t{Le32(rest + 5)} << 32;
    std::memcpy(e.md5.data(), rest + 9, 16);
    offset += 2 + e.path.size() + 25;
    entries_.push_back(e);
  }
  for (PackageEntry& e : entries_) {
    if (e.folder) continue;
    e.offset = offset;
    if (e.size > fileSize || offset > fileSize - e.size) return Fail(error, PathText(package) + " is cut short");
    offset += e.size;
  }
  return true;
}

std::uint64_t PackageReader::TotalBytes() const {
  std::uint64_t total = 0;
  for (const auto& e : entries_) total += e.size;
  return total;
}

bool PackageReader::Begin(const PackageEntry& entry) {
  current_ = &entry;
  read_ = 0;
  md5_ = util::Md5();
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(entry.offset));
  return static_cast<bool>(file_);
}

bool PackageReader::Read(std::uint8_t* out, std::size_t count) {
  if (!current_ || read_ + count > current_->size) return false;
  if (!file_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count))) return false;
  md5_.Update(out, count);
  read_ += count;
  return true;
}

bool PackageReader::End(std::string& error) {
  if (!current_) return Fail(error, "no file was read");
  const PackageEntry& e = *current_;
  current_ = nullptr;
  if (read_ != e.size || md5_.Finish() != e.md5) return Fail(error, "the package's copy of " + e.path + " is damaged");
  return true;
}

bool UnpackToFolder(const std::filesystem::path& package, const std::filesystem::path& folder, std::string& error,
                    const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  namespace fs = std::filesystem;
  PackageReader reader;
  if (!reader.Open(package, error)) return false;
  const std::uint64_t total = reader.TotalBytes();
  std::uint64_t done = 0;
  std::vector<std::uint8_t> buf(1 << 20);
  std::error_code ec;
  for (const PackageEntry& e : reader.Entries()) {
    const fs::path target = folder / PathFromText(e.path);
    if (e.folder) {
      fs::create_directories(target, ec);
      if (ec) return Fail(error, "cannot make " + PathText(target) + ": " + ec.message());
      continue;
    }
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out || !reader.Begin(e)) return Fail(error, "cannot write " + PathText(target));
    for (std::uint64_t left = e.size; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), left));
      if (!reader.Read(buf.data(), n)) return Fail(error, "cannot read the package's copy of " + e.path);
      out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(n));
      left -= n;
      done += n;
      if (progress) progress(done, total);
    }
    out.flush();
    if (!out) return Fail(error, "cannot write " + PathText(target));
    if (!reader.End(error)) return false;
  }
  return true;
}

}  // namespace brisane::disktools
