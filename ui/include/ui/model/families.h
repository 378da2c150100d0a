#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ui/layout/text_limits.h"
#include "ui/model/component.h"

// Answers that many components share, and the bases of the component families built from
// them, so a screen only declares what is its own.
namespace qm::ui {

// Node 0 is a text.
[[nodiscard]] constexpr ItemRole text_item_role(std::uint32_t index) {
  return index == 0 ? ItemRole::Text : ItemRole::None;
}
// Node 1 (below a container) is an icon image.
[[nodiscard]] constexpr ItemRole icon_item_role(std::uint32_t index) {
  return index == 1 ? ItemRole::Image : ItemRole::None;
}
// Node 0 is a list container.
[[nodiscard]] constexpr ItemRole list_item_role(std::uint32_t index) {
  return index == 0 ? ItemRole::List : ItemRole::None;
}
// Node 1 is a text (a heading below a container).
[[nodiscard]] constexpr ItemRole second_item_text_role(std::uint32_t index) {
  return index == 1 ? ItemRole::Text : ItemRole::None;
}
// Node 1 is a button with the default action.
[[nodiscard]] constexpr ItemRole item_one_button_role(std::uint32_t index) {
  return index == 1 ? ItemRole::Button : ItemRole::None;
}
[[nodiscard]] constexpr ActionSet item_one_button_actions(std::uint32_t index) {
  return index == 1 ? kButtonActions : ActionSet{};
}

// The action answer of a component with one button: the default action on `button_node`
// clicks it exactly as the pointer does; everything else does nothing.
inline void click_on_default_action(std::uint32_t index, const ItemAction& action,
                                    std::uint32_t button_node, TouchAreaItem& button) {
  if (index == button_node && std::holds_alternative<ActionDefault>(action)) {
    button.clicked.call();
  }
}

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
