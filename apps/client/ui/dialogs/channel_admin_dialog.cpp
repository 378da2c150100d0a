/*
 * Builds the channel administration panel as one fixed-width column: heading, intro, the invite,
 * revoke and delete buttons, with a stretching spacer before the last. `attach` must hand over the
 * window state before `init`, which binds `actions_enabled` to the connection, lays out the column
 * and wires the buttons. `column_cells` feeds both the solved column and the vertical size limits,
 * so the layout and the reported size come from the same cells. No button sends anything itself:
 * each one opens the invite dialog or sets the active dialog to a confirmation.
 */
#include "client/ui/dialogs/channel_admin_dialog.h"

#include <array>

#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

using A = ChannelAdminDialog;

// Every cell is placed at this width, and the texts are measured against it for their heights.
constexpr float kWidth = 410;
constexpr float kSpacing = 12;
constexpr float kButtonHeight = 42;
constexpr float kButtonMinWidth = 64;

// Indices into `column`; they must follow the order of the vector that `column_cells` returns, so
// `kDeleteCell` (5) is its sixth entry.
enum Cell : std::size_t {
  kHeadingCell,
  kIntroCell,
  kInviteCell,
  kRevokeCell,
  kSpacerCell,
  kDeleteCell
};

}  // namespace

ui::NodeDecl ChannelAdminDialog::declare_tree() {
  using ui::accessible_item;
  using ui::item;
  return item<&A::root>(accessible_item<&A::heading>(), accessible_item<&A::intro>(),
                        InviteButton::declare_tree<&A::invite_button>(),
                        RevokeButton::declare_tree<&A::revoke_button>(), item<&A::spacer>(),
                        DeleteButton::declare_tree<&A::delete_button>());
}

ui::A11yList ChannelAdminDialog::accessible_parts() {
  return ui::accessible(ui::a11y<&A::heading>(), ui::a11y<&A::intro>(),
                        ui::a11y<&A::invite_button>(), ui::a11y<&A::revoke_button>(),
                        ui::a11y<&A::delete_button>());
}

void ChannelAdminDialog::init() {
  // Every binding dereferences `states_`, and `column_cells` and `size_limits` dereference the
  // measurer, so this check comes before any binding is made.
  if (states_ == nullptr || context().measurer == nullptr) {
    ui::fatal("the channel administration dialog needs its window state and text measurer");
  }
  // Only revoke and delete follow this flag; the invite button stays enabled in every state.
  actions_enabled.set_binding(
      [this] { return (states_->connection.online.get() && !states_->connection.busy.get()); });
  init_column();
  init_buttons();
}

// The texts are measured at `width` for their heights, and the buttons are fixed at 42. The spacer
// (minimum 0, stretch 1) takes any extra height, which pushes the delete button to the bottom of
// the panel.
std::vector<ui::SizeLimits> ChannelAdminDialog::column_cells(float width) const {
  const ui::TextMeasurer& measurer = *context().measurer;
  const auto text_cell = [&measurer, width](const ui::TextItem& text) {
    return ui::text_limits(measurer, text.style(), text.text.get(), ui::Orientation::Vertical,
                           width, text.width.get());
  };
  const ui::SizeLimits button = ui::fixed_limits(kButtonHeight);
  return {text_cell(heading),
          text_cell(intro),
          button,
          button,
          ui::SizeLimits{.min = 0, .stretch = 1},
          button};
}

void ChannelAdminDialog::init_column() {
  // Reads `root.height` and, through `column_cells`, the two texts, so a renamed channel or a
  // resized panel solves the column again.
  column.set_binding([this] {
    const std::vector<ui::SizeLimits> cells = column_cells(kWidth);
    return ui::solve_box(
        ui::BoxRequest{.length = root.height.get(), .spacing = kSpacing, .cells = cells});
  });
  // Makes a separate binding for each cell, so each item reads only its own slot of the shared
  // solved column.
  const auto cell_y = [this](Cell cell) {
    return [this, cell] { return column.get().cell(cell).position; };
  };
  const auto cell_height = [this](Cell cell) {
    return [this, cell] { return column.get().cell(cell).size; };
  };

  // A name from the server can be of any length: elided, it never runs out of the panel.
  heading.text.set_binding([this] { return "#" + states_->channel.channel_name.get(); });
  heading.font_size.set(theme::text_size::kHeading);
  heading.font_weight.set(600);
  heading.color.set(theme::kAccent);
  heading.overflow.set(ui::TextOverflow::Elide);
  heading.y.set_binding(cell_y(kHeadingCell));
  heading.width.set(kWidth);
  heading.height.set_binding(cell_height(kHeadingCell));

  intro.text.set(std::string(kIntro));
  intro.font_size.set(theme::text_size::kDetail);
  intro.color.set(theme::kSecondaryText);
  intro.wrap.set(ui::TextWrap::WordWrap);
  intro.y.set_binding(cell_y(kIntroCell));
  intro.width.set(kWidth);
  intro.height.set_binding(cell_height(kIntroCell));

  // Only y is bound here; the buttons' width and height come from the size given in
  // `init_buttons`.
  invite_button.root.y.set_binding(cell_y(kInviteCell));
  revoke_button.root.y.set_binding(cell_y(kRevokeCell));
  spacer.y.set_binding(cell_y(kSpacerCell));
  spacer.width.set(kWidth);
  spacer.height.set_binding(cell_height(kSpacerCell));
  delete_button.root.y.set_binding(cell_y(kDeleteCell));
}

void ChannelAdminDialog::init_buttons() {
  UiState& ui = states_->ui;
  invite_button.init(*this, ui, {kWidth, kButtonHeight}, kOutlinedButtonStyle);
  revoke_button.init(*this, ui, {kWidth, kButtonHeight}, kQuietButtonStyle);
  delete_button.init(*this, ui, {kWidth, kButtonHeight}, kDangerButtonStyle);

  // The open dialog leaves its own buttons usable: creating an invite always, the other two
  // while connected and idle.
  invite_button.enabled.set(true);
  // The casts let one loop cover two different button types through their common `ButtonCore`.
  for (ButtonCore* button :
       {static_cast<ButtonCore*>(&revoke_button), static_cast<ButtonCore*>(&delete_button)}) {
    // `dimmed` is kept as the exact inverse of `enabled`.
    button->dimmed.set_binding([this] { return !actions_enabled.get(); });
    button->enabled.set_binding([this] { return actions_enabled.get(); });
  }
  invite_button.accessible_label.set(std::string(ChannelAdminCreateInviteLabel::kText));
  revoke_button.accessible_label.set(std::string(ChannelAdminRevokeLabel::kText));
  delete_button.accessible_label.set(std::string(ChannelAdminDeleteLabel::kText));

  invite_button.clicked.set_handler([this] { states_->open_invite_dialog(); });
  // Setting `active_dialog` replaces this panel with the matching confirmation, and that
  // confirmation performs the action.
  const auto open = [this](Dialog dialog) {
    return [this, dialog] { states_->dialogs.active_dialog.set(dialog); };
  };
  revoke_button.clicked.set_handler(open(Dialog::confirm_revoke_invites));
  delete_button.clicked.set_handler(open(Dialog::confirm_delete_channel));
}

// Vertically, the limits are the column's cells with a spacing of 12. Horizontally, they are the
// cross limits of the texts measured without wrapping and the buttons' row widths. The empty
// spacer entry keeps the array in cell order.
ui::SizeLimits ChannelAdminDialog::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    const std::vector<ui::SizeLimits> cells = column_cells(kWidth);
    return ui::box_limits(cells, kSpacing, 0, 0, ui::BoxAlignment::Stretch);
  }
  const ui::TextMeasurer& measurer = *context().measurer;
  const auto text_cell = [&measurer](const ui::TextItem& text) {
    return ui::text_limits(measurer, text.style(), text.text.get(), ui::Orientation::Horizontal,
                           ui::kNoWidthLimit, text.width.get());
  };
  const auto button_cell = [](const ButtonCore& button) {
    ui::SizeLimits limits = ui::normalise_limits(button.row_width_limits.get());
    // Replaces the button's own minimum with 64, whether that raises it or lowers it.
    limits.min = kButtonMinWidth;
    return limits;
  };
  const std::array<ui::SizeLimits, 6> cells{text_cell(heading),         text_cell(intro),
                                            button_cell(invite_button), button_cell(revoke_button),
                                            ui::SizeLimits{},           button_cell(delete_button)};
  return ui::box_cross_limits(cells, 0, 0);
}

}  // namespace qm::client
