#include "ui/message_box_layout.h"

#include <algorithm>

namespace brisane::ui {

std::vector<std::wstring> SplitMessageLines(const std::wstring& text, const std::wstring& separator) {
  std::vector<std::wstring> lines;
  if (separator.empty()) {
    lines.push_back(text);
    return lines;
  }
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::wstring::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

MessageBoxLayout ComputeMessageBoxLayout(const std::vector<BoxSize>& lines, bool yesNo, const MessageBoxMetrics& m) {
  MessageBoxLayout out;
  int widest = 0;
  int lineHeight = 0;
  for (const BoxSize& line : lines) lineHeight = std::max(lineHeight, line.cy);
  int sumHeights = 0;
  for (const BoxSize& line : lines) {
    widest = std::max(widest, line.cx);
    // Some systems measure an empty line as zero high, but it is drawn as high as the others.
    sumHeights += line.cy > 0 ? line.cy : lineHeight;
  }
  out.textWidth = widest;
  out.width = std::max(m.minWidth, widest + 3 * m.sideMargin + m.iconWidth);
  out.textHeight = std::max(m.iconHeight, sumHeights + 5);
  out.height = m.buttonHeight + m.bottomMargin + m.gapAboveButtons + m.topMargin + m.titleBand + out.textHeight;

  const int textTop = m.topMargin + m.titleBand + 20;
  out.textRect = {m.iconWidth + 2 * m.sideMargin, textTop, out.width - m.sideMargin, textTop + out.textHeight};
  const int iconTop = m.topMargin + m.titleBand + 10;
  out.iconRect = {m.sideMargin, iconTop, m.sideMargin + m.iconWidth, iconTop + m.iconHeight};

  const int top = out.height - m.buttonHeight - m.bottomMargin;
  const int bottom = out.height - m.bottomMargin;
  const int mid = out.width / 2;
  if (yesNo) {
    out.firstButton = {mid - m.buttonWidth - 10, top, mid - 10, bottom};
    out.secondButton = {mid + 10, top, mid + 10 + m.buttonWidth, bottom};
  } else {
    out.firstButton = {mid - m.buttonWidth / 2, top, mid + m.buttonWidth / 2, bottom};
  }
  return out;
}

namespace {

bool IsLowSurrogate(wchar_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Appends the pieces of `line` no wider than `maxWidth` to `out`.
void WrapLine(const std::wstring& line, int maxWidth, const TextMeasure& measure, std::vector<std::wstring>& out) {
  if (line.empty()) {
    out.push_back(line);
    return;
  }
  const std::vector<int> ext = measure.extents(line);
  if (ext.size() != line.size()) {  // could not be measured: shown as it is
    out.push_back(line);
    return;
  }
  const size_t n = line.size();
  const auto widthOf = [&](size_t from, size_t to) { return ext[to - 1] - (from > 0 ? ext[from - 1] : 0); };
  size_t start = 0;
  while (start < n) {
    size_t end = start;
    while (end < n && widthOf(start, end + 1) <= maxWidth) ++end;
    if (end == n) {
      out.push_back(line.substr(start));
      return;
    }
    // Never split a surrogate pair; a single character wider than the box still takes a line.
    if (end > start && IsLowSurrogate(line[end])) --end;
    if (end == start) end = start + (start + 1 < n && IsLowSurrogate(line[start + 1]) ? 2 : 1);
    // After the last space that fits (the space stays at the end of its line, where it shows nothing).
    size_t cut = end;
    for (size_t i = end; i > start + 1; --i) {
      if (line[i - 1] == L' ') {
        cut = i;
        break;
      }
    }
    out.push_back(line.substr(start, cut - start));
    start = cut;
  }
}

}  // namespace

std::vector<std::wstring> FitMessageLines(const std::wstring& text, const std::wstring& separator,
                                          const TextMeasure& measure, BoxSize area, const MessageBoxMetrics& m) {
  const int maxWidth = std::max(1, area.cx - 3 * m.sideMargin - m.iconWidth);
  std::vector<std::wstring> lines;
  for (const std::wstring& line : SplitMessageLines(text, separator)) WrapLine(line, maxWidth, measure, lines);
  if (measure.lineHeight <= 0) return lines;
  const int chrome = m.buttonHeight + m.bottomMargin + m.gapAboveButtons + m.topMargin + m.titleBand + 5;
  const size_t room = static_cast<size_t>(std::max(3, (area.cy - chrome) / measure.lineHeight));
  if (lines.size() <= room) return lines;
  const size_t head = (room - 1) / 2;
  const size_t tail = room - 1 - head;
  std::vector<std::wstring> fitted(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(head));
  fitted.push_back(L"\u2026");
  fitted.insert(fitted.end(), lines.end() - static_cast<std::ptrdiff_t>(tail), lines.end());
  return fitted;
}

BoxRect PlaceInside(const BoxRect& box, const BoxRect& area) {
  const auto shift = [](int low, int high, int areaLow, int areaHigh) {
    if (high > areaHigh) return std::max(areaHigh - high, areaLow - low);
    if (low < areaLow) return areaLow - low;
    return 0;
  };
  const int dx = shift(box.left, box.right, area.left, area.right);
  const int dy = shift(box.top, box.bottom, area.top, area.bottom);
  return {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
}

bool BoxCountdown::Tick() {
  if (!m_active) return false;
  const int before = m_seconds--;
  if (before <= 1) {
    m_active = false;
    return true;
  }
  return false;
}

std::wstring CountdownCaption(const std::wstring& caption, int seconds) {
  return caption + L"(" + std::to_wstring(seconds) + L")";
}

}  // namespace brisane::ui
