// Frame timing of animated pictures and the progress bar's arithmetic and colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisane::ui {

// Frame delays come in hundredths of a second, one per frame; 0 means 70 ms.
// A missing delay (fewer delays than frames) also counts as 70 ms.
unsigned FrameDelayMs(const std::vector<std::uint32_t>& delays, unsigned frame);

// The frame after `frame` in an animation of `count` frames (0 when count is 0).
unsigned NextFrame(unsigned frame, unsigned count);

// percent = (|position| + offset) * (100 / span), truncated; span 0 counts as 100.
int ProgressPercent(int position, int low, int high);

// Length of the filled part of a track `trackLength` long at `percent` (clamped 0..100).
float FilledLength(float trackLength, int percent);

// The darker shade of an ARGB colour: each channel c becomes c * 0.4 * 0.5 + c / 2, truncated.
std::uint32_t DarkerShade(std::uint32_t argb);

// The colour to write in over `surface` (both ARGB): `preferred` when it stands out from the
// surface (a contrast ratio of at least 4.5 : 1), else white or black, whichever stands out more.
std::uint32_t ReadableTextColour(std::uint32_t preferred, std::uint32_t surface);

// The percentage text drawn over the bar.
std::wstring ProgressText(int percent);

}  // namespace brisane::ui
