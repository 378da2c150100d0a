/*
 * Builds the "Новый канал" dialog on a shared one-field form: a wrapped description, the name
 * field and a filled create button. `init` stops the program unless the window state, clock and
 * text measurer are present, then binds `can_submit` and wires two routes, Enter in the field and
 * the button, that both pass a name to the core's `create_channel` and close the dialog by setting
 * `active_dialog` to none. The field is linked both ways to the window's `new_channel_name`, so
 * the button and `can_submit` read what was typed. Height limits stack the description, field, a
 * stretching gap and the button; width limits take the widest cell.
 */
#include "client/ui/dialogs/create_channel_dialog.h"

#include <algorithm>
#include <array>

#include "client/ui/dialogs/dialog_style.h"
#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

using D = CreateChannelDialog;
using F = OneFieldDialog;

// The content width: the form's fixed width, the button's width and the width at which the
// description wraps when the height is measured.
constexpr float kWidth = 410;
constexpr float kSpacing = 13;
constexpr float kButtonHeight = 42;
constexpr float kButtonMinWidth = 64;

}  // namespace

ui::NodeDecl CreateChannelDialog::declare_tree() {
  return F::declare_tree<&D::form>(F::field_tree<&D::form>(), {},
                                   CreateButton::declare_tree<&D::button>());
}

ui::A11yList CreateChannelDialog::accessible_parts() {
  return ui::accessible(ui::a11y<&D::form>(), ui::a11y<&D::button>());
}

void CreateChannelDialog::init() {
  if (states_ == nullptr || context().ticker == nullptr || context().measurer == nullptr) {
    ui::fatal("the create-channel dialog needs its window state, clock and text measurer");
  }
  // Short-circuit: a read stops at the first false operand, and so does the dependency.
  can_submit.set_binding([this] {
    return (states_->connection.online.get() && !states_->dialogs.new_channel_name.get().empty() &&
            !states_->connection.busy.get());
  });
  submit.set_handler([this](std::string text) {
    // Untracked reads, so the handler subscribes to nothing; an empty text or a running action
    // returns and leaves the dialog open.
    if (text.empty() || states_->connection.busy.get_untracked()) {
      return;
    }
    states_->channel.create_channel.call(std::move(text));
    // The dialog closes right after the call, whatever the core later reports.
    states_->dialogs.active_dialog.set(Dialog::none);
  });
  clicked.set_handler([this] {
    // No recheck here: the button can only be pressed while `enabled` follows `can_submit`.
    states_->channel.create_channel.call(states_->dialogs.new_channel_name.get_untracked());
    states_->dialogs.active_dialog.set(Dialog::none);
  });
  UiState& ui = states_->ui;
  init_field(ui);
  init_button(ui);
}

ui::SizeLimits CreateChannelDialog::description_limits(ui::Orientation orientation,
                                                       float width) const {
  const ui::TextItem& description = form.lead;
  return ui::text_limits(*context().measurer, description.style(), description.text.get(),
                         orientation, width, description.width.get());
}

ui::SizeLimits CreateChannelDialog::compute_size_limits(float width) const {
  // Four cells in tree order; for example the minimum height is the description's minimum plus 44
  // for the field, 0 for the gap, the button's minimum and three gaps of 13, that is 39.
  const std::array<ui::SizeLimits, 4> cells{
      description_limits(ui::Orientation::Vertical, width), ui::fixed_limits(kDialogFieldHeight),
      ui::SizeLimits{.min = 0, .stretch = 1}, button.size_limits(ui::Orientation::Vertical)};
  return ui::box_limits(cells, kSpacing, 0, 0, ui::BoxAlignment::Stretch);
}

void CreateChannelDialog::init_field(UiState& ui) {
  ui::TextItem& description = form.lead;
  description.text.set(
      "Место для вашей компании. Приглашать друзей\nможно будет сразу после создания.");
  description.font_size.set(theme::text_size::kDetail);
  description.color.set(theme::kSecondaryText);
  description.wrap.set(ui::TextWrap::WordWrap);
  // The width is a constant function, so the form never widens with its text.
  form.init(*this, &ui, std::string(kPlaceholder),
            {.width = [] { return kWidth; },
             .spacing = kSpacing,
             .field_height = kDialogFieldHeight,
             .button_height = kButtonHeight},
            form.entry.frame, {}, button.root);

  ui::TextInputItem& input = form.entry.field.input;
  // Typing updates `new_channel_name`, which `can_submit` and the button's handler read.
  link_two_way(states_->dialogs.new_channel_name, input.text);
  // Passes the field's current text without subscribing, so Enter goes through `submit` and its
  // empty and busy checks.
  input.accepted.set_handler([this] { submit.call(form.entry.field.input.text.get_untracked()); });
}

void CreateChannelDialog::init_button(UiState& ui) {
  button.init(*this, ui, {kWidth, kButtonHeight}, kFilledButtonStyle);
  // The open dialog leaves its own button usable: only `can_submit` decides.
  button.dimmed.set_binding([this] { return !can_submit.get(); });
  // Mirrors `dimmed`, so a dimmed button never takes a click.
  button.enabled.set_binding([this] { return can_submit.get(); });
  button.accessible_label.set(std::string(CreateChannelLabel::kText));
  button.clicked.set_handler([this] { clicked.call(); });
}

ui::SizeLimits CreateChannelDialog::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    return compute_size_limits(kWidth);
  }
  // The button cell's minimum is forced to 64 whatever its content asks, and its stretch is capped
  // at 1; the field and gap cells stay unconstrained.
  ui::SizeLimits button_cell = ui::normalise_limits(button.row_width_limits.get());
  button_cell.min = kButtonMinWidth;
  button_cell.stretch = std::min(button_cell.stretch, 1.0F);
  const std::array<ui::SizeLimits, 4> cells{
      description_limits(ui::Orientation::Horizontal, ui::kNoWidthLimit), ui::SizeLimits{},
      ui::SizeLimits{}, button_cell};
  return ui::box_cross_limits(cells, 0, 0);
}

}  // namespace qm::client
