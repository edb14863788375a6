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
