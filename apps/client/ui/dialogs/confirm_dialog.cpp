/*
 * Builds one confirmation panel for three destructive actions: deleting the channel, removing a
 * member, and revoking invite links. The kind is derived from the window's active dialog each time
 * the texts are read. The column holds the body text, a stretching spacer and a row that
 * `button_row` splits between the cancel and action buttons. `confirmed` performs the call for the
 * current kind and then closes the dialog; `cancelled` only closes it.
 */
#include "client/ui/dialogs/confirm_dialog.h"

#include <algorithm>
#include <array>

#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

using C = ConfirmDialog;

constexpr float kWidth = 410;
constexpr float kColumnSpacing = 18;
constexpr float kRowSpacing = 10;
// The fixed row height. The buttons also start at this height, with the minimum width.
constexpr float kButtonHeight = 42;
constexpr float kButtonMinWidth = 64;

// Indices into `column`, in the order of the vector that `column_cells` returns.
enum Cell : std::size_t { kBodyCell, kSpacerCell, kRowCell };

// `action` becomes the action button's label and its accessible label; `body` is the explanation
// shown above the buttons.
struct KindTexts {
  const char* action;
  const char* body;
};

// `revoke_invites` leaves the switch, so it, and any value the switch does not list, gets the
// texts returned after it.
KindTexts kind_texts(ConfirmKind kind) {
  switch (kind) {
    case ConfirmKind::delete_channel:
      return {"Удалить канал", "Канал и его история будут удалены.\nЭто действие нельзя отменить."};
    case ConfirmKind::remove_member:
      return {"Удалить участника",
              "Участник потеряет доступ к этому каналу.\nПозже его можно будет пригласить снова."};
    case ConfirmKind::revoke_invites:
      break;
  }
  return {"Отозвать ссылки",
          "Все созданные ссылки этого канала\nперестанут принимать новых участников."};
}

}  // namespace

// Every dialog other than the two named confirmations maps to `revoke_invites`, including
// `Dialog::none`, so the texts never come out empty.
ConfirmKind confirm_kind(Dialog active_dialog) {
  switch (active_dialog) {
    case Dialog::confirm_delete_channel:
      return ConfirmKind::delete_channel;
    case Dialog::confirm_remove_member:
      return ConfirmKind::remove_member;
    default:
      return ConfirmKind::revoke_invites;
  }
}

// The label takes its text from the enclosing `ConfirmDialog` and shows an empty string when it
// has no such parent.
void ConfirmActionLabel::init() {
  ButtonLabel::init();
  text.text.set_binding([this] {
    const auto dialog = parent<ConfirmDialog>();
    return dialog ? dialog->action_text.get() : std::string();
  });
}

ui::NodeDecl ConfirmDialog::declare_tree() {
  using ui::accessible_item;
  using ui::item;
  return item<&C::root>(accessible_item<&C::body>(), item<&C::spacer>(),
                        item<&C::row>(CancelButton::declare_tree<&C::cancel_button>(),
                                      ActionButton::declare_tree<&C::action_button>()));
}

ui::A11yList ConfirmDialog::accessible_parts() {
  return ui::accessible(ui::a11y<&C::body>(), ui::a11y<&C::cancel_button>(),
                        ui::a11y<&C::action_button>());
}

// A tracked read: the text bindings that call this are evaluated again whenever the active dialog
// changes.
Dialog ConfirmDialog::active_dialog() const { return states_->dialogs.active_dialog.get(); }

void ConfirmDialog::init() {
  if (states_ == nullptr || context().measurer == nullptr) {
    ui::fatal("the confirmation dialog needs its window state and text measurer");
  }
  action_text.set_binding(
      [this] { return std::string(kind_texts(confirm_kind(active_dialog())).action); });
  // Only `busy` is checked here, not `online`, unlike the admin dialog's actions.
  action_enabled.set_binding([this] { return !states_->connection.busy.get(); });
  cancelled.set_handler([this] { states_->dialogs.active_dialog.set(Dialog::none); });
  confirmed.set_handler([this] {
    switch (confirm_kind(states_->dialogs.active_dialog.get_untracked())) {
      case ConfirmKind::delete_channel:
        states_->channel.delete_channel.call();
        break;
      case ConfirmKind::remove_member:
        // Passed on unchecked: the core refuses an empty id without a request.
        states_->channel.remove_member.call(states_->channel.pending_member_id.get_untracked());
        break;
      case ConfirmKind::revoke_invites:
        states_->dialogs.revoke_all_invites.call();
        break;
    }
    // The dialog closes for every kind right after the call, without waiting for a result.
    states_->dialogs.active_dialog.set(Dialog::none);
  });
  init_layout();
  init_buttons();
}

// The cells are: the body measured at 410, a spacer with minimum 0 and stretch 1 that takes the
// extra height, and the row fixed at 42.
std::vector<ui::SizeLimits> ConfirmDialog::column_cells() const {
  return {ui::text_limits(*context().measurer, body.style(), body.text.get(),
                          ui::Orientation::Vertical, kWidth, body.width.get()),
          ui::SizeLimits{.min = 0, .stretch = 1}, ui::fixed_limits(kButtonHeight)};
}

void ConfirmDialog::init_layout() {
  body.text.set_binding(
      [this] { return std::string(kind_texts(confirm_kind(active_dialog())).body); });
  body.font_size.set(theme::text_size::kBody);
  body.color.set(theme::kSecondaryText);
  body.wrap.set(ui::TextWrap::WordWrap);
  body.width.set(kWidth);

  column.set_binding([this] {
    const std::vector<ui::SizeLimits> cells = column_cells();
    return ui::solve_box(
        ui::BoxRequest{.length = root.height.get(), .spacing = kColumnSpacing, .cells = cells});
  });
  body.y.set_binding([this] { return column.get().cell(kBodyCell).position; });
  body.height.set_binding([this] { return column.get().cell(kBodyCell).size; });
  spacer.y.set_binding([this] { return column.get().cell(kSpacerCell).position; });
  spacer.width.set(kWidth);
  spacer.height.set_binding([this] { return column.get().cell(kSpacerCell).size; });
  row.y.set_binding([this] { return column.get().cell(kRowCell).position; });
  row.width.set(kWidth);
  row.height.set(kButtonHeight);

  // Each button wants its label's width; neither stretches, so the row shares what is left
  // equally between them.
  button_row.set_binding([this] {
    // The minimum is forced to 64 and the stretch is capped at 1, so neither button can take more
    // than an equal share of the free width.
    const auto cell = [](const ButtonCore& button) {
      ui::SizeLimits limits = ui::normalise_limits(button.row_width_limits.get());
      limits.min = kButtonMinWidth;
      limits.stretch = std::min(limits.stretch, 1.0F);
      return limits;
    };
    const std::array<ui::SizeLimits, 2> cells{cell(cancel_button), cell(action_button)};
    return ui::solve_box(ui::BoxRequest{.length = kWidth, .spacing = kRowSpacing, .cells = cells});
  });
}

void ConfirmDialog::init_buttons() {
  UiState& ui = states_->ui;
  cancel_button.init(*this, ui, {kButtonMinWidth, kButtonHeight}, kOutlinedButtonStyle);
  action_button.init(*this, ui, {kButtonMinWidth, kButtonHeight}, kDangerButtonStyle);
  // The action button's content exists only while there is an action text.
  action_button.content.condition.set_binding([this] { return !action_text.get().empty(); });

  // Cell 0 is cancel and cell 1 is action, matching the array order in the `button_row` binding.
  std::size_t cell = 0;
  for (ButtonCore* button :
       {static_cast<ButtonCore*>(&cancel_button), static_cast<ButtonCore*>(&action_button)}) {
    // `cell` is captured by value, so each binding keeps its own index after the loop increments
    // it.
    button->root.x.set_binding([this, cell] { return button_row.get().cell(cell).position; });
    button->root.width.set_binding([this, cell] { return button_row.get().cell(cell).size; });
    ++cell;
  }
  // The open dialog leaves its own buttons usable: cancelling always, the action while idle.
  cancel_button.enabled.set(true);
  action_button.dimmed.set_binding([this] { return !action_enabled.get(); });
  action_button.enabled.set_binding([this] { return action_enabled.get(); });
  cancel_button.accessible_label.set(std::string(ConfirmCancelLabel::kText));
  // Follows `action_text`, so the accessible name changes with the kind.
  action_button.accessible_label.set_binding([this] { return action_text.get(); });
  // The clicks go through `cancelled` and `confirmed`, whose handlers are set in `init`.
  cancel_button.clicked.set_handler([this] { cancelled.call(); });
  action_button.clicked.set_handler([this] { confirmed.call(); });
}

// Vertically, the limits are the column's cells with a spacing of 18. Horizontally, they are the
// wider of the unwrapped body and the row's minimum of 2 × 64 + 10 = 138.
ui::SizeLimits ConfirmDialog::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    const std::vector<ui::SizeLimits> cells = column_cells();
    return ui::box_limits(cells, kColumnSpacing, 0, 0, ui::BoxAlignment::Stretch);
  }
  const ui::SizeLimits text =
      ui::text_limits(*context().measurer, body.style(), body.text.get(),
                      ui::Orientation::Horizontal, ui::kNoWidthLimit, body.width.get());
  const std::array<ui::SizeLimits, 3> cells{
      text, ui::SizeLimits{}, ui::SizeLimits{.min = 2 * kButtonMinWidth + kRowSpacing}};
  return ui::box_cross_limits(cells, 0, 0);
}

}  // namespace qm::client
