#pragma once

#include "ui/layout/text_limits.h"
#include "ui/model/component.h"

// Sizes that many components share, and the bases of the component families built from
// them, so a screen only declares what is its own.
namespace qm::ui {

// Icons are 20 wide and as high as their slot.
inline constexpr float kIconWidth = 20;

[[nodiscard]] constexpr SizeLimits icon_limits(Orientation orientation, float height) {
  return fixed_limits(orientation == Orientation::Vertical ? height : kIconWidth);
}

// Unconstrained across, exactly `height` high.
[[nodiscard]] constexpr SizeLimits fixed_height_limits(Orientation orientation, float height) {
  return orientation == Orientation::Vertical ? fixed_limits(height) : kUnconstrainedLimits;
}

// A component that is one text item: its role is text, its label the text, and its limits
// the text's own measured limits.
template <class Derived>
class TextComponent : public ComponentOf<Derived> {
 public:
  using ComponentOf<Derived>::ComponentOf;

  TextItem text;

  static NodeDecl declare_tree() { return accessible_item<&TextComponent::text>(); }
  static A11yList accessible_parts() { return accessible(a11y<&TextComponent::text>()); }

  SizeLimits size_limits(Orientation orientation) const override {
    const TextMeasurer* measurer = this->context().measurer;
    if (measurer == nullptr) {
      fatal("text component without a text measurer");
    }
    return text_limits(*measurer, text.style(), text.text.get(), orientation, kNoWidthLimit,
                       text.width.get());
  }
};

// A component that is an icon: a cell with one image, 20 wide and `kHeight` high.
template <class Derived, int kHeight>
class IconComponent : public ComponentOf<Derived> {
 public:
  using ComponentOf<Derived>::ComponentOf;

  EmptyItem cell;
  ImageItem image;

  static NodeDecl declare_tree() {
    return item<&IconComponent::cell>(accessible_item<&IconComponent::image>());
  }
  static A11yList accessible_parts() { return accessible(a11y<&IconComponent::image>()); }

  SizeLimits size_limits(Orientation orientation) const override {
    return icon_limits(orientation, static_cast<float>(kHeight));
  }
};

}  // namespace qm::ui
