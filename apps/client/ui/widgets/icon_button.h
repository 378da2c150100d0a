#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/ui/widgets/button_style.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/size_limits.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/families.h"
#include "ui/model/items.h"

// The one small button of the workspace. A button is embedded in the component that holds
// it: its items, callbacks and conditionals are its holder's, and go in the holder's
// teardown. A button that is a component of its own is a `ButtonPart`.
namespace qm::client {

// The size a button reports to its holder's layout: exactly this along each axis.
struct ButtonSize {
  float width = 0;
  float height = 0;
};

// A cell of the content row whose instance is not built yet: any length, no share of the
// surplus.
inline constexpr ui::SizeLimits kUnbuiltCell{.stretch = 0};

// The horizontal limits of a content row with `cells`.
[[nodiscard]] ui::SizeLimits measure_icon_button_row(const ButtonRow& row,
                                                     std::span<const ui::SizeLimits> cells);

// A button's limits along one axis: exactly `length`, with the percentages, preferred size
// and stretch of its content row, clamped into their ranges.
[[nodiscard]] ui::SizeLimits icon_button_limits(const ui::SizeLimits& row, float length);

// What both forms of the button share: its items, its two callbacks and the bindings that
// make it behave the same everywhere. Geometry is relative to `root`, which the holder
// places; the face, the focus scope and the touch area cover the whole button.
// UI thread only.
class ButtonCore {
 public:
  // Accessibility sees the face, a button.
  static constexpr ui::ItemRole kA11yRole = ui::ItemRole::Button;
  static constexpr ui::ActionSet kA11yActions = ui::kButtonActions;
  static constexpr auto a11y_node() { return &ButtonCore::face; }

  ButtonCore() = default;
  ButtonCore(const ButtonCore&) = delete;
  ButtonCore& operator=(const ButtonCore&) = delete;

  // In the order the holder releases them.
  ui::OpacityItem root;
  ui::RectangleItem face;
  ui::FocusScopeItem focus;
  ui::TouchAreaItem touch;
  // The accessible default action: `clicked` while the button is enabled; the focus stays.
  ui::Callback<void()> default_action;
  // A click, Return or Space while focused, or the accessible default action.
  ui::Callback<void()> clicked;

  // Bound by `init`; an instance may bind them otherwise afterwards.
  // Not dimmed, and no dialog open.
  ui::Property<bool> enabled;
  // Disabled by the instance's own condition: drawn faded on the dimmed fill, and inert.
  ui::Property<bool> dimmed;
  // Switched on: an active toggle, the current entry.
  ui::Property<bool> active;
  ui::Property<std::string> accessible_label;
  // Follows `enabled`.
  ui::Property<bool> accessible_enabled;

  // The content row: its horizontal and vertical limits, and its cells' positions and
  // sizes along the button's width.
  ui::Property<ui::SizeLimits> row_width_limits;
  ui::Property<ui::SizeLimits> row_height_limits;
  ui::Property<ui::BoxLayout> row_layout;

  [[nodiscard]] const ButtonStyle& style() const { return *style_; }
  // Exactly the button's size, the rest from the content row.
  [[nodiscard]] ui::SizeLimits size_limits(ui::Orientation orientation) const;
  // The face's label and enabled state.
  [[nodiscard]] std::optional<std::string> a11y_text(ui::A11yTextKind kind) const;
  // The face's default action; every other action does nothing.
  void perform_action(const ui::ItemAction& action);

 protected:
  ~ButtonCore() = default;

  using RowCells = std::function<std::vector<ui::SizeLimits>(ui::Orientation)>;
  // `cells` answers the content cells' limits, tracked; `style` outlives the button.
  void init_core(ui::Component& host, UiState& ui, ButtonSize size, const ButtonStyle& style,
                 RowCells cells);
  // The content leads the row; a labelled button's label follows it.
  enum RowCell : std::size_t { kLeadingCell, kLabelCell };
  // Puts a content instance into cell `cell` of the row, as high as the button.
  void place(ui::Component& content, RowCell cell);

  template <class Child>
  [[nodiscard]] static ui::SizeLimits content_cell(const ui::Conditional<Child>& part,
                                                   ui::Orientation orientation) {
    const std::shared_ptr<Child> instance = part.instance();
    return instance ? instance->size_limits(orientation) : kUnbuiltCell;
  }

 private:
  // The focus scope's key handler: Return or Space acts and is taken; any other key goes on
  // to the scopes around.
  ui::EventResult activate_on_enter_or_space(const ui::KeyEvent& event);

  const ButtonStyle* style_ = &kIconButtonStyle;
  ButtonSize size_;
};

// The form with one content: an icon, or a label alone. Nodes: the root, the face
// (accessible), the content's conditional, the focus scope, the touch area.
template <class Content>
class IconButton final : public ButtonCore {
 public:
  // Runs on each new content instance, once it is placed and before its `init`: where the
  // holder hands the content what it shows.
  std::function<void(Content&)> set_up_content;
  ui::Conditional<Content> content{[this](Content& instance) {
    place(instance, kLeadingCell);
    if (set_up_content) {
      set_up_content(instance);
    }
  }};

  // `host` holds the button; `ui` and `style` outlive it.
  void init(ui::Component& host, UiState& ui, ButtonSize size,
            const ButtonStyle& style = kIconButtonStyle) {
    content.condition.set(true);
    init_core(host, ui, size, style, [this](ui::Orientation orientation) {
      return std::vector<ui::SizeLimits>{content_cell(content, orientation)};
    });
  }

  template <auto... At>
  static ui::NodeDecl declare_tree() {
    return ui::item<At..., &IconButton::root>(ui::accessible_item<At..., &IconButton::face>(
        ui::dynamic<At..., &IconButton::content>(), ui::item<At..., &IconButton::focus>(),
        ui::item<At..., &IconButton::touch>()));
  }
  template <auto... At>
  static constexpr auto dynamic_parts() {
    return ui::DynamicParts<ui::MemberPath<At..., &IconButton::content>{}>{};
  }
};

// The labelled form: an icon, then a label. Nodes: the root, the face (accessible), the
// icon's conditional, the label's conditional, the focus scope, the touch area.
template <class Icon, class Label>
class LabelledIconButton final : public ButtonCore {
 public:
  ui::Conditional<Icon> icon{[this](Icon& instance) { place(instance, kLeadingCell); }};
  ui::Conditional<Label> label{[this](Label& instance) { place(instance, kLabelCell); }};

  void init(ui::Component& host, UiState& ui, ButtonSize size,
            const ButtonStyle& style = kIconButtonStyle) {
    icon.condition.set(true);
    label.condition.set(true);
    // A label its holder switched off takes no cell, so the icon alone is centred.
    init_core(host, ui, size, style, [this](ui::Orientation orientation) {
      std::vector<ui::SizeLimits> cells{content_cell(icon, orientation)};
      if (label.condition.get()) {
        cells.push_back(content_cell(label, orientation));
      }
      return cells;
    });
  }

  template <auto... At>
  static ui::NodeDecl declare_tree() {
    return ui::item<At..., &LabelledIconButton::root>(
        ui::accessible_item<At..., &LabelledIconButton::face>(
            ui::dynamic<At..., &LabelledIconButton::icon>(),
            ui::dynamic<At..., &LabelledIconButton::label>(),
            ui::item<At..., &LabelledIconButton::focus>(),
            ui::item<At..., &LabelledIconButton::touch>()));
  }
  template <auto... At>
  static constexpr auto dynamic_parts() {
    return ui::DynamicParts<ui::MemberPath<At..., &LabelledIconButton::icon>{},
                            ui::MemberPath<At..., &LabelledIconButton::label>{}>{};
  }
};

// A button that is a component of its own, built by its holder's conditional or repeater:
// its tree is the button's, and it answers accessibility as the button.
//   class RemoveButton final : public ButtonPart<RemoveButton, IconButton<CloseIcon>> {...};
// The holder calls `set_up` from its part's set-up, before the button's `init`.
template <class Derived, class Block>
class ButtonPart : public ui::ComponentOf<Derived> {
 public:
  using ui::ComponentOf<Derived>::ComponentOf;

  Block button;

  static ui::NodeDecl declare_tree() { return Block::template declare_tree<&ButtonPart::button>(); }
  static constexpr auto dynamic_parts() {
    return Block::template dynamic_parts<&ButtonPart::button>();
  }

  static constexpr auto accessible_parts() {
    return ui::accessible(ui::a11y<&ButtonPart::button>());
  }

  void set_up(UiState& ui, ButtonSize size, const ButtonStyle& style = kIconButtonStyle) {
    button.init(*this, ui, size, style);
  }

  ui::SizeLimits size_limits(ui::Orientation orientation) const override {
    return button.size_limits(orientation);
  }
};

}  // namespace qm::client
