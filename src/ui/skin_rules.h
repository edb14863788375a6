// Which picture a skinned button shows, and which controls a checked radio button clears.
#pragma once

#include <cstdint>
#include <vector>

namespace brisane::ui {

enum class SkinKind { PushButton, CheckBox, RadioButton };
enum class SkinPicture { None, Normal, Pressed, Hover, Disabled };

// The kind follows the button's original style: BS_AUTOCHECKBOX (3) a check box,
// BS_AUTORADIOBUTTON (9) a radio button, anything else a push button.
SkinKind SkinKindFromStyle(std::uint32_t style);

struct SkinState {
  bool disabled = false;
  bool pressed = false;  // held down (ODS_SELECTED)
  bool checked = false;
  bool hover = false;
};

struct SkinPictures {  // which pictures the button has
  bool normal = false;
  bool pressed = false;
  bool hover = false;
  bool disabled = false;
};

// The picture to draw, with the fallbacks for missing hover and disabled pictures.
// Returns None when the chosen picture (and its fallback) is missing.
SkinPicture ChooseSkinPicture(SkinKind kind, const SkinState& state, const SkinPictures& have);

// Walks a dialog group from `self` with `next` (GetNextDlgGroupItem) and returns every
// other member once; stops when the walk comes back to `self`, ends, or repeats itself.
template <typename Handle, typename Next>
std::vector<Handle> GroupPeers(Handle self, Next next) {
  std::vector<Handle> peers;
  Handle at = next(self);
  while (at && at != self) {
    for (const Handle& seen : peers)
      if (seen == at) return peers;  // a walk that never comes back: stop at the repeat
    peers.push_back(at);
    at = next(at);
  }
  return peers;
}

}  // namespace brisane::ui
