#include "ui/skin_rules.h"

namespace brisane::ui {
namespace {

constexpr std::uint32_t kTypeMask = 0x0F;
constexpr std::uint32_t kAutoCheckBox = 3;
constexpr std::uint32_t kAutoRadioButton = 9;

bool Has(SkinPicture p, const SkinPictures& have) {
  switch (p) {
    case SkinPicture::Normal:
      return have.normal;
    case SkinPicture::Pressed:
      return have.pressed;
    case SkinPicture::Hover:
      return have.hover;
    case SkinPicture::Disabled:
      return have.disabled;
    case SkinPicture::None:
      break;
  }
  return false;
}

SkinPicture IfPresent(SkinPicture p, const SkinPictures& have) {
  return Has(p, have) ? p : SkinPicture::None;
}

}  // namespace

SkinKind SkinKindFromStyle(std::uint32_t style) {
  switch (style & kTypeMask) {
    case kAutoCheckBox:
      return SkinKind::CheckBox;
    case kAutoRadioButton:
      return SkinKind::RadioButton;
    default:
      return SkinKind::PushButton;
  }
}

SkinPicture ChooseSkinPicture(SkinKind kind, const SkinState& state, const SkinPictures& have) {
  if (state.disabled) {
    if (have.disabled) return SkinPicture::Disabled;
    return IfPresent(state.checked ? SkinPicture::Pressed : SkinPicture::Normal, have);
  }
  if (state.pressed || state.checked) return IfPresent(SkinPicture::Pressed, have);
  if (state.hover) {
    if (have.hover) return SkinPicture::Hover;
    return IfPresent(kind == SkinKind::PushButton ? SkinPicture::Pressed : SkinPicture::Normal, have);
  }
  return IfPresent(SkinPicture::Normal, have);
}

}  // namespace brisane::ui
