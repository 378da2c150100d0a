/*
 * Builds the join-by-invite dialog and keeps it in step with the window state. `init` binds the
 * derived properties (enabled state, join label, hint, status height) to the window's dialog and
 * connection state, then hands off to `init_form`, `init_texts` and `init_buttons`. Return in the
 * field and the submit button both reach `join_with_invite_link` through `join_action`. That call
 * either writes a reason to `dialog_status` or sets `joining` and raises `redeem_invite_link`.
 * While `joining` is set, `buttons_enabled` disables the input, paste and submit and swaps the
 * label.
 */
#include "client/ui/dialogs/join_link_dialog.h"

#include <algorithm>
#include <array>
#include <utility>

#include "client/ui/dialogs/dialog_style.h"
#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

using J = JoinLinkDialog;
using F = OneFieldDialog;

// Shared sizes: the content width is used by the form, the link row's solve and the full-width
// submit button.
constexpr float kContentWidth = 410;
constexpr float kRowSpacing = 14;
constexpr float kStatusHeight = 36;
constexpr float kButtonHeight = 42;
constexpr float kButtonMinWidth = 64;
constexpr float kPasteWidth = 112;
constexpr float kLinkRowSpacing = 8;

}  // namespace

// The checks run in a fixed order. A running join returns silently, so a repeated Return leaves
// the status as it is. Busy is tested before offline, so a window that is both busy and offline
// shows the busy message.
void join_with_invite_link(DialogState& dialogs, ConnectionState& connection) {
  if (dialogs.joining.get_untracked()) {
    return;
  }
  if (connection.busy.get_untracked()) {
    dialogs.dialog_status.set("Дождись завершения текущего действия и попробуй ещё раз.");
    return;
  }
  if (!connection.online.get_untracked()) {
    dialogs.dialog_status.set("Нет соединения с сервером. Дождись подключения.");
    return;
  }
  // Spaces count as a link here: the core trims it and says what is wrong.
  const std::string link = dialogs.join_link.get_untracked();
  if (link.empty()) {
    dialogs.dialog_status.set("Вставь ссылку приглашения от друга.");
    return;
  }
  // Any earlier refusal is cleared and `joining` is set before the core is called. By the time the
  // link leaves, the field and both buttons are already disabled, and a second call stops at the
  // first check.
  dialogs.dialog_status.set({});
  dialogs.joining.set(true);
  dialogs.redeem_invite_link.call(link);
}

void JoinLinkSubmitLabel::init() {
  ButtonLabel::init();
  text.text.set_binding([this] {
    return from_parent<JoinLinkDialog>([](JoinLinkDialog& d) { return d.join_label.get(); });
  });
}

ui::NodeDecl JoinLinkDialog::declare_tree() {
  using ui::accessible_item;
  using ui::item;
  // The link row holds the field and the paste button. The status sits inside a clip so it can
  // collapse, the hint follows it, and the submit button closes the form.
  return F::declare_tree<&J::form>(
      item<&J::link_row>(F::field_tree<&J::form>(), PasteButton::declare_tree<&J::paste>()),
      {item<&J::status_visibility>(accessible_item<&J::status>()), accessible_item<&J::hint>()},
      SubmitButton::declare_tree<&J::submit>());
}

ui::A11yList JoinLinkDialog::accessible_parts() {
  return ui::accessible(ui::a11y<&J::form>(), ui::a11y<&J::paste>(), ui::a11y<&J::status>(),
                        ui::a11y<&J::hint>(), ui::a11y<&J::submit>());
}

void JoinLinkDialog::init() {
  // Every binding below dereferences `states_`, so `attach` must come first.
  if (states_ == nullptr) {
    ui::fatal("the join dialog needs its window state");
  }
  buttons_enabled.set_binding([this] { return !states_->dialogs.joining.get(); });
  join_label.set_binding(
      [this] { return std::string(buttons_enabled.get() ? kJoinLabel : kJoiningLabel); });
  hint_text.set_binding([this] {
    if (states_->connection.online.get()) {
      return std::string(kOnlineHint);
    }
    // Offline, the hint is the connection status with `kOfflineHint` appended. That suffix starts
    // with ". ", so the two read as one sentence.
    return states_->connection.connection_status.get() + std::string(kOfflineHint);
  });
  // This height drives both the clip at `init_texts` and the status row's height in the form, so
  // an empty status takes no room.
  status_height.set_binding(
      [this] { return states_->dialogs.dialog_status.get().empty() ? 0.0F : kStatusHeight; });

  UiState& ui = states_->ui;
  init_form(ui);
  init_texts();
  init_buttons(ui);
  // Focus is requested last, after the input has been bound and enabled.
  form.entry.field.focus(*this);
}

void JoinLinkDialog::init_form(UiState& ui) {
  ui::TextItem& description = form.lead;
  description.text.set(std::string(kDescription));
  description.font_size.set(theme::text_size::kDetail);
  description.color.set(kDialogColours.soft_text);
  description.wrap.set(ui::TextWrap::WordWrap);
  // The form lays out its extra rows from these callbacks. The status row takes `status_height`,
  // and the hint row measures its wrapped text at the width it is given.
  form.init(*this, &ui, std::string(kPlaceholder),
            {.width = [] { return kContentWidth; },
             .spacing = kRowSpacing,
             .field_height = kDialogFieldHeight,
             .button_height = kButtonHeight},
            link_row,
            {{&status, [this](float) { return status_height.get(); }},
             {&hint, [this](float width) { return form.text_height(hint, width); }}},
            submit.root);

  // The field's cell has open limits and the paste cell is fixed at `kPasteWidth`. The field
  // therefore takes what remains of `kContentWidth` after the paste width and the gap.
  link_row_layout.set_binding([] {
    const std::array<ui::SizeLimits, 2> cells{ui::SizeLimits{}, ui::fixed_limits(kPasteWidth)};
    return ui::solve_box(
        ui::BoxRequest{.length = kContentWidth, .spacing = kLinkRowSpacing, .cells = cells});
  });
  OneLineField& link = form.entry;
  link.frame.x.set_binding([this] { return link_row_layout.get().cell(kLinkFieldCell).position; });
  link.frame.width.set_binding([this] { return link_row_layout.get().cell(kLinkFieldCell).size; });
  ui::TextInputItem& input = link.field.input;
  input.enabled.set_binding([this] { return buttons_enabled.get(); });
  // The link is linked both ways: typing writes `join_link`, and a paste written into `join_link`
  // shows up in the field.
  link_two_way(states_->dialogs.join_link, input.text);
  // Return in the field goes through the same guarded path as the submit button.
  input.accepted.set_handler([this] { join_action(); });
}

void JoinLinkDialog::init_texts() {
  // Hidden by a clip of no size while there is nothing to say; its row keeps its spacing.
  status_visibility.clip.set_binding([this] { return status_height.get() == 0; });
  status.text.set_binding([this] { return states_->dialogs.dialog_status.get(); });
  status.font_size.set(theme::text_size::kSmall);
  status.color.set(kDialogColours.status_text);
  status.wrap.set(ui::TextWrap::WordWrap);

  hint.text.set_binding([this] { return hint_text.get(); });
  hint.font_size.set(theme::text_size::kCaption);
  hint.color.set(kDialogColours.soft_text);
  hint.wrap.set(ui::TextWrap::WordWrap);
}

void JoinLinkDialog::init_buttons(UiState& ui) {
  paste.init(*this, ui, {kPasteWidth, kButtonHeight}, kDialogButtonStyle);
  paste.root.x.set_binding([this] { return link_row_layout.get().cell(kPasteCell).position; });
  paste.dimmed.set_binding([this] { return !buttons_enabled.get(); });
  paste.enabled.set_binding([this] { return buttons_enabled.get(); });
  paste.accessible_label.set(std::string(JoinLinkPasteLabel::kText));
  paste.clicked.set_handler([this] { paste_action(); });

  submit.init(*this, ui, {kContentWidth, kButtonHeight}, kFilledButtonStyle);
  submit.label.condition.set_binding([this] { return !join_label.get().empty(); });
  submit.dimmed.set_binding([this] { return !buttons_enabled.get(); });
  submit.enabled.set_binding([this] { return buttons_enabled.get(); });
  submit.accessible_label.set_binding([this] { return join_label.get(); });
  submit.clicked.set_handler([this] { join_action(); });
}

// A paste during a join is ignored outright, so the field cannot change under a running join.
void JoinLinkDialog::paste_action() {
  if (states_->dialogs.joining.get_untracked()) {
    return;
  }
  std::string pasted = states_->dialogs.paste_invite_link.call();
  if (!pasted.empty()) {
    states_->dialogs.join_link.set(std::move(pasted));
  }
  form.entry.field.focus(*this);
}

void JoinLinkDialog::join_action() { join_with_invite_link(states_->dialogs, states_->connection); }

// The height is fixed at the form's height for this width, given as both min and preferred.
ui::SizeLimits JoinLinkDialog::content_limits(float width) const {
  const float height = form.content_height(width);
  return ui::SizeLimits{.min = height, .preferred = height, .stretch = 1};
}

// The rows are merged: the largest min and preferred win, and the smallest max and stretch win.
// Horizontally the texts are measured with no width limit, so a text with line breaks prefers its
// longest line. The vertical limits are then the content height at that merged preferred width.
ui::SizeLimits JoinLinkDialog::size_limits(ui::Orientation orientation) const {
  ui::SizeLimits merged{.stretch = 1};
  const auto merge = [&merged](const ui::SizeLimits& row) {
    merged.min = std::max(merged.min, row.min);
    merged.max = std::min(merged.max, row.max);
    merged.preferred = std::max(merged.preferred, row.preferred);
    merged.stretch = std::min(merged.stretch, row.stretch);
  };
  // Without a text measurer the texts add nothing, and only the two fixed widths below bound the
  // result.
  if (const ui::TextMeasurer* measurer = context().measurer) {
    for (const ui::TextItem* text : {&form.lead, &status, &hint}) {
      merge(ui::text_limits(*measurer, text->style(), text->text.get(), ui::Orientation::Horizontal,
                            ui::kNoWidthLimit, 0));
    }
  }
  // The link row needs at least the paste cell plus its gap, 112 + 8 = 120, before the field gets
  // any width.
  merge(ui::SizeLimits{.min = kPasteWidth + kLinkRowSpacing});
  merge(ui::SizeLimits{.min = kButtonMinWidth});
  if (orientation == ui::Orientation::Horizontal) {
    return merged;
  }
  return content_limits(merged.preferred);
}

}  // namespace qm::client
