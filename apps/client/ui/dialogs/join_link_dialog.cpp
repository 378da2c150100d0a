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

constexpr float kContentWidth = 410;
constexpr float kRowSpacing = 14;
constexpr float kFieldHeight = 44;
constexpr float kStatusHeight = 36;
constexpr float kButtonHeight = 42;
constexpr float kButtonMinWidth = 64;
constexpr float kPasteWidth = 112;
constexpr float kLinkRowSpacing = 8;

enum Row : std::size_t { kDescriptionRow, kLinkRow, kStatusRow, kHintRow, kSpacerRow, kJoinRow };

}  // namespace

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
  return item<&J::root>(accessible_item<&J::description>(),
                        item<&J::link_row>(LinkField::declare_tree<&J::link>(),
                                           PasteButton::declare_tree<&J::paste>()),
                        item<&J::status_visibility>(accessible_item<&J::status>()),
                        accessible_item<&J::hint>(), item<&J::spacer>(),
                        SubmitButton::declare_tree<&J::submit>());
}

ui::A11yList JoinLinkDialog::accessible_parts() {
  return ui::accessible(ui::a11y<&J::description>(), ui::a11y<&J::link>(), ui::a11y<&J::paste>(),
                        ui::a11y<&J::status>(), ui::a11y<&J::hint>(), ui::a11y<&J::submit>());
}

void JoinLinkDialog::init() {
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
    return states_->connection.connection_status.get() + std::string(kOfflineHint);
  });
  status_height.set_binding(
      [this] { return states_->dialogs.dialog_status.get().empty() ? 0.0F : kStatusHeight; });

  UiState& ui = states_->ui;
  init_column();
  init_field(ui);
  init_buttons(ui);
  link.field.focus(*this);
}

float JoinLinkDialog::text_height(const ui::TextItem& text, float width) const {
  const ui::TextMeasurer* measurer = context().measurer;
  if (measurer == nullptr) {
    return 0;
  }
  const ui::SizeLimits limits = ui::text_limits(*measurer, text.style(), text.text.get(),
                                                ui::Orientation::Vertical, width, width);
  return std::max(limits.min, limits.preferred);
}

void JoinLinkDialog::init_column() {
  column.set_binding([this] {
    const std::array<ui::SizeLimits, 6> cells{
        ui::fixed_limits(text_height(description, kContentWidth)),
        ui::fixed_limits(kFieldHeight),
        ui::fixed_limits(status_height.get()),
        ui::fixed_limits(text_height(hint, kContentWidth)),
        ui::SizeLimits{.min = 0, .stretch = 1},
        ui::fixed_limits(kButtonHeight)};
    return ui::solve_box(
        ui::BoxRequest{.length = root.height.get(), .spacing = kRowSpacing, .cells = cells});
  });
  const auto row_y = [this](std::size_t row) {
    return [this, row] { return column.get().cell(row).position; };
  };
  const auto row_height = [this](std::size_t row) {
    return [this, row] { return column.get().cell(row).size; };
  };

  description.y.set_binding(row_y(kDescriptionRow));
  description.width.set(kContentWidth);
  description.height.set_binding(row_height(kDescriptionRow));
  description.text.set(std::string(kDescription));
  description.font_size.set(theme::text_size::kDetail);
  description.color.set(kDialogColours.soft_text);
  description.wrap.set(ui::TextWrap::WordWrap);

  link_row.y.set_binding(row_y(kLinkRow));
  link_row.width.set(kContentWidth);
  link_row.height.set(kFieldHeight);

  // Hidden by a clip of no size while there is nothing to say; its row keeps its spacing.
  status_visibility.clip.set_binding([this] { return status_height.get() == 0; });
  status.y.set_binding(row_y(kStatusRow));
  status.width.set(kContentWidth);
  status.height.set_binding([this] { return status_height.get(); });
  status.text.set_binding([this] { return states_->dialogs.dialog_status.get(); });
  status.font_size.set(theme::text_size::kSmall);
  status.color.set(kDialogColours.status_text);
  status.wrap.set(ui::TextWrap::WordWrap);

  hint.y.set_binding(row_y(kHintRow));
  hint.width.set(kContentWidth);
  hint.height.set_binding(row_height(kHintRow));
  hint.text.set_binding([this] { return hint_text.get(); });
  hint.font_size.set(theme::text_size::kCaption);
  hint.color.set(kDialogColours.soft_text);
  hint.wrap.set(ui::TextWrap::WordWrap);

  spacer.y.set_binding(row_y(kSpacerRow));
  spacer.width.set(kContentWidth);
  spacer.height.set_binding(row_height(kSpacerRow));

  submit.root.y.set_binding(row_y(kJoinRow));

  link_row_layout.set_binding([] {
    const std::array<ui::SizeLimits, 2> cells{ui::SizeLimits{}, ui::fixed_limits(kPasteWidth)};
    return ui::solve_box(
        ui::BoxRequest{.length = kContentWidth, .spacing = kLinkRowSpacing, .cells = cells});
  });
}

void JoinLinkDialog::init_field(UiState& ui) {
  link.init(*this, ui, std::string(kPlaceholder));
  link.frame.x.set_binding([this] { return link_row_layout.get().cell(kLinkFieldCell).position; });
  link.frame.width.set_binding([this] { return link_row_layout.get().cell(kLinkFieldCell).size; });
  ui::TextInputItem& input = link.field.input;
  input.enabled.set_binding([this] { return buttons_enabled.get(); });
  link_two_way(states_->dialogs.join_link, input.text);
  input.accepted.set_handler([this] { join_action(); });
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

void JoinLinkDialog::paste_action() {
  if (states_->dialogs.joining.get_untracked()) {
    return;
  }
  std::string pasted = states_->dialogs.paste_invite_link.call();
  if (!pasted.empty()) {
    states_->dialogs.join_link.set(std::move(pasted));
  }
  link.field.focus(*this);
}

void JoinLinkDialog::join_action() { join_with_invite_link(states_->dialogs, states_->connection); }

ui::SizeLimits JoinLinkDialog::content_limits(float width) const {
  const float height = text_height(description, width) + kFieldHeight + status_height.get() +
                       text_height(hint, width) + kButtonHeight + 5 * kRowSpacing;
  return ui::SizeLimits{.min = height, .preferred = height, .stretch = 1};
}

ui::SizeLimits JoinLinkDialog::size_limits(ui::Orientation orientation) const {
  ui::SizeLimits merged{.stretch = 1};
  const auto merge = [&merged](const ui::SizeLimits& row) {
    merged.min = std::max(merged.min, row.min);
    merged.max = std::min(merged.max, row.max);
    merged.preferred = std::max(merged.preferred, row.preferred);
    merged.stretch = std::min(merged.stretch, row.stretch);
  };
  if (const ui::TextMeasurer* measurer = context().measurer) {
    for (const ui::TextItem* text : {&description, &status, &hint}) {
      merge(ui::text_limits(*measurer, text->style(), text->text.get(), ui::Orientation::Horizontal,
                            ui::kNoWidthLimit, 0));
    }
  }
  merge(ui::SizeLimits{.min = kPasteWidth + kLinkRowSpacing});
  merge(ui::SizeLimits{.min = kButtonMinWidth});
  if (orientation == ui::Orientation::Horizontal) {
    return merged;
  }
  return content_limits(merged.preferred);
}

}  // namespace qm::client
