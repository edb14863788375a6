#include "backup/data_copy_rules.h"

#include "text/stored_text.h"

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

std::wstring_view ExtendedPrefix() {
  return LW("\\\\?\\");
}
std::wstring_view ExtendedUncPrefix() {
  return LW("\\\\?\\UNC\\");
}

// Length of the root of a path in extended form: "\\?\C:\" or "\\?\UNC\server\share\".
std::size_t ExtendedRootLength(std::wstring_view path) {
  if (path.starts_with(ExtendedUncPrefix())) {
    std::size_t i = ExtendedUncPrefix().size();
    for (int part = 0; part < 2 && i < path.size(); ++part) {
      const std::size_t next = path.find(L'\\', i);
      if (next == std::wstring_view::npos) return path.size();
      i = next + 1;
    }
    return i;
  }
  const std::size_t drive = ExtendedPrefix().size();
  if (path.size() >= drive + 2 && path[drive + 1] == L':')
    return path.size() > drive + 2 && path[drive + 2] == L'\\' ? drive + 3 : drive + 2;
  return drive;
}

std::wstring Number(std::uint64_t n) {
  return std::to_wstring(n);
}

}  // namespace

const DataKindInfo& DataKindOf(int kind) {
  static const DataKindInfo kinds[kDataKindCount] = {
      {5, LW("Documents"), LW("我的文档")},
      {16, LW("Desktop"), LW("桌面")},
      {6, LW("Favorites"), LW("收藏夹")},
  };
  return kinds[kind >= 0 && kind < kDataKindCount ? kind : 0];
}

const wchar_t* PersonalBackupFolderName() {
  return LW("资料备份");
}

void CopyTally::Add(CopyOutcome outcome, std::wstring_view path, std::wstring_view reason) {
  switch (outcome) {
    case CopyOutcome::kCopied:
      ++m_copied;
      break;
    case CopyOutcome::kSkipped:
      ++m_skipped;
      break;
    case CopyOutcome::kFailed:
      ++m_failed;
      if (m_firstFailures.size() < kNamedFailures)
        m_firstFailures.push_back({std::wstring(path), std::wstring(reason)});
      break;
  }
}

void CopyTally::Merge(const CopyTally& other) {
  m_copied += other.m_copied;
  m_skipped += other.m_skipped;
  m_failed += other.m_failed;
  for (const CopyFailure& failure : other.m_firstFailures) {
    if (m_firstFailures.size() >= kNamedFailures) break;
    m_firstFailures.push_back(failure);
  }
}

std::wstring CopyReportText(DataOperation operation, const CopyTally& tally) {
  std::wstring text = operation == DataOperation::kBackup ? LW("个人资料备份结束。") : LW("个人资料还原结束。");
  text += LW("\n已复制 ");
  text += Number(tally.Copied());
  text += LW(" 个文件");
  if (tally.Skipped()) {
    text += LW("，已存在而跳过 ");
    text += Number(tally.Skipped());
    text += LW(" 个");
  }
  if (tally.Failed()) {
    text += LW("，");
    text += Number(tally.Failed());
    text += LW(" 个未能复制：");
    for (const CopyFailure& failure : tally.FirstFailures()) {
      text += L'\n';
      text += failure.path;
      if (!failure.reason.empty()) {
        text += LW("（");
        text += failure.reason;
        text += LW("）");
      }
    }
    if (tally.Failed() > tally.FirstFailures().size()) text += LW("\n……");
  } else {
    text += LW("。");
  }
  return text;
}

std::wstring CopyStartText(DataOperation operation, std::wstring_view label) {
  std::wstring text = operation == DataOperation::kBackup ? LW("正在查找要备份的") : LW("正在查找要还原的");
  text += label;
  text += LW("文件……");
  return text;
}

std::wstring CopyProgressText(DataOperation operation, std::wstring_view label, std::uint64_t i, std::uint64_t n) {
  std::wstring text = operation == DataOperation::kBackup ? LW("正在备份") : LW("正在还原");
  text += label;
  text += LW("：");
  text += Number(i);
  text += L'/';
  text += Number(n);
  return text;
}

std::wstring TargetPathFor(std::wstring_view sourceRoot, std::wstring_view targetRoot, std::wstring_view file) {
  while (!sourceRoot.empty() && IsSeparator(sourceRoot.back())) sourceRoot.remove_suffix(1);
  while (!targetRoot.empty() && IsSeparator(targetRoot.back())) targetRoot.remove_suffix(1);
  if (sourceRoot.empty() || !file.starts_with(sourceRoot)) return {};
  const std::wstring_view rest = file.substr(sourceRoot.size());
  if (rest.size() < 2 || !IsSeparator(rest.front())) return {};  // the root itself or a sibling ("C:\a" vs "C:\ab")
  std::wstring target(targetRoot);
  target += rest;
  return target;
}

std::wstring ExtendedLengthPath(std::wstring_view path) {
  if (path.starts_with(ExtendedPrefix())) return std::wstring(path);
  std::wstring result;
  std::size_t i;
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) {
    result = ExtendedPrefix();
    result += path.substr(0, 2);
    i = 2;
  } else if (path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
    result = ExtendedUncPrefix();
    i = 2;
    result += path[i++];
  } else {
    return std::wstring(path);
  }
  for (; i < path.size(); ++i) {
    if (IsSeparator(path[i])) {
      if (result.back() != L'\\') result += L'\\';
    } else {
      result += path[i];
    }
  }
  if (result.back() == L'\\' && result.size() > ExtendedRootLength(result)) result.pop_back();
  return result;
}

std::wstring DisplayPath(std::wstring_view path) {
  if (path.starts_with(ExtendedUncPrefix())) return L"\\\\" + std::wstring(path.substr(ExtendedUncPrefix().size()));
  if (path.starts_with(ExtendedPrefix())) return std::wstring(path.substr(ExtendedPrefix().size()));
  return std::wstring(path);
}

bool IsSameOrInsideFolder(std::wstring_view path, std::wstring_view folder) {
  const std::wstring a = ExtendedLengthPath(path), b = ExtendedLengthPath(folder);
  if (b.empty() || a.size() < b.size()) return false;
  auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return a.size() == b.size() || a[b.size()] == L'\\' || b.back() == L'\\';
}

std::vector<std::wstring> FolderChain(std::wstring_view folder) {
  std::wstring full = ExtendedLengthPath(folder);
  std::vector<std::wstring> chain;
  if (!full.starts_with(ExtendedPrefix())) return chain;
  const std::size_t root = ExtendedRootLength(full);
  while (full.size() > root && full.back() == L'\\') full.pop_back();
  for (std::size_t i = root; i < full.size(); ++i) {
    if (full[i] == L'\\') chain.push_back(full.substr(0, i));
  }
  if (full.size() > root) chain.push_back(full);
  return chain;
}

bool ProgressPacer::ShouldShow(std::uint64_t i, std::uint64_t n, std::uint64_t nowMs) {
  if (!m_shown || i >= n || nowMs - m_lastMs >= m_intervalMs) {
    m_shown = true;
    m_lastMs = nowMs;
    return true;
  }
  return false;
}
