#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/text_limits.h"
#include "ui/model/component.h"
#include "ui/model/families.h"
#include "ui/style/brush.h"
#include "ui/widgets/icon.h"

// What a button shows: an icon in a cell 20 wide and as high as the button, and a label.
// An instance names its own: `static constexpr std::string_view kIconName = "hash";`, or
// binds `icon.icon_name` in its `init`.
namespace qm::client {

template <class Derived, int kHeight>
class ButtonIcon : public ui::ComponentOf<Derived> {
 public:
  using ui::ComponentOf<Derived>::ComponentOf;

  ui::EmptyItem cell;
  ui::Icon icon;

  static ui::NodeDecl declare_tree() {
    return ui::item<&ButtonIcon::cell>(ui::Icon::declare_tree<&ButtonIcon::icon>());
  }

  static ui::A11yList accessible_parts() { return ui::accessible(ui::a11y<&ButtonIcon::icon>()); }
  ui::SizeLimits size_limits(ui::Orientation orientation) const override {
    return ui::icon_limits(orientation, static_cast<float>(kHeight));
  }

  void init() override {
    icon.image.y.set((static_cast<float>(kHeight) - ui::Icon::kIconSize) / 2);
    if constexpr (requires { Derived::kIconName; }) {
      icon.icon_name.set(std::string(Derived::kIconName));
    }
  }
};

struct ButtonLabelStyle {
  float font_size = theme::text_size::kDetail;
  int font_weight = 500;
  ui::Color color = theme::kPrimaryText;
};

// The label of a destructive action, on the danger face.
inline constexpr ButtonLabelStyle kDangerLabelStyle{.color = theme::kDangerText};

// One line, vertically centred in the button, elided at the end. An instance names its text
// (`static constexpr std::string_view kText`) or binds it, and may change the look
// (`static constexpr ButtonLabelStyle kLabelStyle`).
template <class Derived>
class ButtonLabel : public ui::TextComponent<Derived> {
 public:
  using ui::TextComponent<Derived>::TextComponent;

  void init() override {
    ButtonLabelStyle style;
    if constexpr (requires { Derived::kLabelStyle; }) {
      style = Derived::kLabelStyle;
    }
    ui::TextItem& item = this->text;
    item.font_size.set(style.font_size);
    item.font_weight.set(style.font_weight);
    item.color.set(style.color);
    item.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
    item.overflow.set(ui::TextOverflow::Elide);
    if constexpr (requires { Derived::kText; }) {
      item.text.set(std::string(Derived::kText));
    }
  }

  // One line needs no width to be measured; the width is the row's answer to these limits.
  ui::SizeLimits size_limits(ui::Orientation orientation) const override {
    const ui::TextMeasurer* measurer = this->context().measurer;
    if (measurer == nullptr) {
      ui::fatal("a button label without a text measurer");
    }
    return ui::text_limits(*measurer, this->text.style(), this->text.text.get(), orientation,
                           ui::kNoWidthLimit, 0);
  }
};

}  // namespace qm::client
