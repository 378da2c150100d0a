/*
 * Implements what both button forms share: the colour rules, the size limits, and `init_core`,
 * which wires a button's items. `init_core` keeps the style and the size, derives `enabled` from
 * `dimmed` and the modal state, stretches the face, focus scope and touch area over the root,
 * fades the face and border colours on the window's ticker, and binds the content row's limits and
 * layout to the `cells` callback its form supplies. A click requests focus and then fires
 * `clicked`; Return, Space and the accessible default action fire it too. `place` then ties a
 * content instance to a cell of `row_layout`.
 */
#include "client/ui/widgets/icon_button.h"

#include <variant>

#include "client/ui/widgets/motion.h"
#include "ui/anim/animated.h"
#include "ui/fatal.h"
#include "ui/input/input_dispatcher.h"
#include "ui/layout/box_layout.h"
#include "ui/model/item_walk.h"

namespace qm::client {

ui::Color icon_button_background(const ButtonCore& button) {
  const ButtonColours& colours = button.style().colours;
  // The states are checked in priority order, and each read subscribes the binding, so a dimmed
  // button's face does not depend on hover or press at all.
  if (button.dimmed.get()) {
    return colours.dimmed;
  }
  if (button.active.get()) {
    return colours.active;
  }
  // A style without a pressed colour falls through to hover, so the danger button keeps its hover
  // face while pressed.
  if (colours.pressed && button.touch.pressed.get()) {
    return *colours.pressed;
  }
  if (colours.hovered && button.touch.has_hover.get()) {
    return *colours.hovered;
  }
  return colours.rest;
}

ui::Color icon_button_focus_border(const ButtonCore& button) {
  const ButtonColours& colours = button.style().colours;
  if (button.focus.has_focus.get()) {
    return colours.focus_border;
  }
  // Focus outranks the active border.
  return button.active.get() ? colours.active_border : colours.border;
}

ui::SizeLimits measure_icon_button_row(const ButtonRow& row,
                                       std::span<const ui::SizeLimits> cells) {
  return ui::box_limits(cells, row.spacing, row.padding_start, row.padding_end, row.alignment);
}

ui::SizeLimits icon_button_limits(const ui::SizeLimits& row, float length) {
  const ui::SizeLimits clamped = ui::normalise_limits(row);
  // Min and max are both `length`, which fixes the size: the 30 × 28 chip reports exactly 30 wide
  // whatever its content row prefers.
  return ui::SizeLimits{.max = length,
                        .max_percent = clamped.max_percent,
                        .min = length,
                        .min_percent = clamped.min_percent,
                        .preferred = clamped.preferred,
                        .stretch = clamped.stretch};
}

void ButtonCore::init_core(ui::Component& host, UiState& ui, ButtonSize size,
                           const ButtonStyle& style, RowCells cells) {
  ui::Ticker* ticker = host.context().ticker;
  // Checked before any state is stored, so a failure leaves the button untouched.
  if (ticker == nullptr) {
    ui::fatal("a button needs its window's animation clock");
  }
  // Only the address is kept; the style must outlive the button.
  style_ = &style;
  size_ = size;

  // Dimmed or under any open dialog, the button is off.
  enabled.set_binding([this, &ui] { return !dimmed.get() && !ui.modal_open.get(); });
  accessible_enabled.set_binding([this] { return enabled.get(); });

  root.width.set(size.width);
  root.height.set(size.height);
  // Dimmed buttons fade to the style's `dimmed_opacity`, 0.48 by default.
  root.opacity.set_binding([this] { return dimmed.get() ? style_->dimmed_opacity : 1.0F; });
  for (ui::ItemGeometry* cover :
       {static_cast<ui::ItemGeometry*>(&face), static_cast<ui::ItemGeometry*>(&focus),
        static_cast<ui::ItemGeometry*>(&touch)}) {
    cover->width.set_binding([this] { return root.width.get(); });
    cover->height.set_binding([this] { return root.height.get(); });
  }

  face.border_radius.set(style.border_radius);
  // The width changes at once; only the colours fade.
  face.border_width.set_binding([this] {
    // Swapping the focused and plain widths happens without animation, unlike the colours.
    return focus.has_focus.get() ? style_->focused_border_width : style_->border_width;
  });
  const auto transition = [&ui] { return icon_button_transition(ui); };
  ui::set_animated_binding(
      face.background, *ticker, [this] { return ui::Brush(style_->face(*this)); }, transition);
  ui::set_animated_binding(
      face.border_color, *ticker, [this] { return ui::Brush(style_->border(*this)); }, transition);

  focus.enabled.set_binding([this] { return enabled.get(); });
  focus.key_pressed.set_handler(
      [this](const ui::KeyEvent& event) { return activate_on_enter_or_space(event); });
  touch.enabled.set_binding([this] { return enabled.get(); });
  touch.mouse_cursor.set(ui::MouseCursor::Pointer);
  // focus_then_click: the focus ring shows what a click acted on.
  touch.clicked.set_handler([this, &host] {
    // Focus first, so the focus ring is already on this button when the `clicked` handler runs.
    ui::request_focus(host, ui::item_node(host, &focus));
    clicked.call();
  });
  // click_unless_modal: assistive technology reaches a button its scope and area refuse.
  default_action.set_handler([this] {
    // This path goes around the touch area's `enabled` gate, so it checks the flag itself.
    if (enabled.get_untracked()) {
      clicked.call();
    }
  });

  // The horizontal limits include the paddings; the vertical ones are just the tallest cell.
  row_width_limits.set_binding([this, cells] {
    return measure_icon_button_row(style_->row, cells(ui::Orientation::Horizontal));
  });
  row_height_limits.set_binding(
      [cells] { return ui::box_cross_limits(cells(ui::Orientation::Vertical), 0, 0); });
  row_layout.set_binding([this, cells] {
    const std::vector<ui::SizeLimits> row_cells = cells(ui::Orientation::Horizontal);
    const ButtonRow& row = style_->row;
    // With the chip's start alignment, its icon begins at the 9-px start padding instead of being
    // centred.
    return ui::solve_box(ui::BoxRequest{.length = root.width.get(),
                                        .spacing = row.spacing,
                                        .padding_start = row.padding_start,
                                        .padding_end = row.padding_end,
                                        .alignment = row.alignment,
                                        .cells = row_cells});
  });
}

ui::EventResult ButtonCore::activate_on_enter_or_space(const ui::KeyEvent& event) {
  if (event.text != ui::key::kReturn && event.text != " ") {
    return ui::EventResult::Reject;
  }
  clicked.call();
  return ui::EventResult::Accept;
}

void ButtonCore::place(ui::Component& content, RowCell cell) {
  // Geometry is set on the content's first item, its top box.
  ui::ItemGeometry& box = ui::item_geometry(content.item_at(0));
  box.x.set_binding([this, cell] { return row_layout.get().cell(cell).position; });
  box.width.set_binding([this, cell] { return row_layout.get().cell(cell).size; });
  // Every cell spans the full button height; vertical centring is left to the content.
  box.y.set(0);
  box.height.set_binding([this] { return root.height.get(); });
}

ui::SizeLimits ButtonCore::size_limits(ui::Orientation orientation) const {
  return orientation == ui::Orientation::Horizontal
             ? icon_button_limits(row_width_limits.get(), size_.width)
             : icon_button_limits(row_height_limits.get(), size_.height);
}

std::optional<std::string> ButtonCore::a11y_text(ui::A11yTextKind kind) const {
  switch (kind) {
    case ui::A11yTextKind::Label:
      return accessible_label.get();
    case ui::A11yTextKind::Enabled:
      // The enabled state is reported as the text "true" or "false".
      return accessible_enabled.get() ? "true" : "false";
    default:
      return std::nullopt;
  }
}

void ButtonCore::perform_action(const ui::ItemAction& action) {
  if (std::holds_alternative<ui::ActionDefault>(action)) {
    default_action.call();
  }
}

}  // namespace qm::client
