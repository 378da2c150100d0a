#include "client/ui/dialogs/create_channel_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "client/ui/widgets/motion.h"
#include "client/ui/widgets/theme.h"
#include "ui/anim/animated.h"
#include "ui/fatal.h"
#include "ui/input/input_dispatcher.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"
#include "ui/model/item_walk.h"

namespace qm::client {
namespace {

using D = CreateChannelDialog;

constexpr float kWidth = 410;
constexpr float kSpacing = 13;
constexpr float kFieldHeight = 44;
constexpr float kButtonHeight = 42;
constexpr float kButtonMinWidth = 64;
constexpr float kInputInset = 13;
constexpr float kInputWindowWidth = 384;
// The caret stays this far inside the window's right edge.
constexpr float kCaretMargin = 2;

enum Cell : std::size_t { kDescriptionCell, kFieldCell, kGapCell, kButtonCell };

}  // namespace

ui::NodeDecl CreateChannelDialog::declare_tree() {
  using ui::accessible_item;
  using ui::item;
  return item<&D::root>(
      accessible_item<&D::description>(),
      item<&D::field_frame>(
          item<&D::placeholder_visibility>(accessible_item<&D::placeholder>()),
          item<&D::input_window>(item<&D::input_clip>(ui::TextField::declare_tree<&D::field>()))),
      item<&D::gap>(), CreateButton::declare_tree<&D::button>());
}

ui::A11yList CreateChannelDialog::accessible_parts() {
  return ui::accessible(ui::a11y<&D::description>(), ui::a11y<&D::placeholder>(),
                        ui::labelled(ui::a11y<&D::field>(), kPlaceholder), ui::a11y<&D::button>());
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
    if (text.empty() || states_->connection.busy.get_untracked()) {
      return;
    }
    states_->channel.create_channel.call(std::move(text));
    states_->dialogs.active_dialog.set(Dialog::none);
  });
  clicked.set_handler([this] {
    states_->channel.create_channel.call(states_->dialogs.new_channel_name.get_untracked());
    states_->dialogs.active_dialog.set(Dialog::none);
  });
  init_column();
  init_field();
  init_button();
}

ui::SizeLimits CreateChannelDialog::description_limits(ui::Orientation orientation,
                                                       float width) const {
  return ui::text_limits(*context().measurer, description.style(), description.text.get(),
                         orientation, width, description.width.get());
}

ui::SizeLimits CreateChannelDialog::compute_size_limits(float width) const {
  const std::array<ui::SizeLimits, 4> cells{
      description_limits(ui::Orientation::Vertical, width), ui::fixed_limits(kFieldHeight),
      ui::SizeLimits{.min = 0, .stretch = 1}, button.size_limits(ui::Orientation::Vertical)};
  return ui::box_limits(cells, kSpacing, 0, 0, ui::BoxAlignment::Stretch);
}

void CreateChannelDialog::init_column() {
  column.set_binding([this] {
    const std::array<ui::SizeLimits, 4> cells{
        description_limits(ui::Orientation::Vertical, kWidth), ui::fixed_limits(kFieldHeight),
        ui::SizeLimits{.min = 0, .stretch = 1}, button.size_limits(ui::Orientation::Vertical)};
    return ui::solve_box(
        ui::BoxRequest{.length = root.height.get(), .spacing = kSpacing, .cells = cells});
  });
  const auto cell_y = [this](Cell cell) {
    return [this, cell] { return column.get().cell(cell).position; };
  };
  const auto cell_height = [this](Cell cell) {
    return [this, cell] { return column.get().cell(cell).size; };
  };

  description.text.set(
      "Место для вашей компании. Приглашать друзей\nможно будет сразу после создания.");
  description.font_size.set(theme::text_size::kDetail);
  description.color.set(theme::kSecondaryText);
  description.wrap.set(ui::TextWrap::WordWrap);
  description.y.set_binding(cell_y(kDescriptionCell));
  description.width.set(kWidth);
  description.height.set_binding(cell_height(kDescriptionCell));

  field_frame.y.set_binding(cell_y(kFieldCell));
  field_frame.width.set(kWidth);
  field_frame.height.set(kFieldHeight);
  gap.y.set_binding(cell_y(kGapCell));
  gap.width.set(kWidth);
  gap.height.set_binding(cell_height(kGapCell));
  button.root.y.set_binding(cell_y(kButtonCell));
}

void CreateChannelDialog::init_field() {
  UiState& ui = states_->ui;
  const ui::TextMeasurer& measurer = *context().measurer;
  field.init(*this);
  ui::TextInputItem& input = field.input;
  input.font_size.set(theme::text_size::kBody);
  input.color.set(theme::kPrimaryText);
  input.selection_background_color.set(theme::kSelectionFill);
  input.selection_foreground_color.set(theme::kSelectionText);
  input.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  link_two_way(states_->dialogs.new_channel_name, input.text);

  name_empty.set_binding([this] { return field.input.text.get().empty(); });
  input_content_width.set_binding([this, &measurer] { return field.preferred_width(measurer); });
  // One pixel beyond the text for the caret at its end, so the input never scrolls its own
  // line: the window moves it instead.
  input.width.set_binding([this] {
    const float text = input_content_width.get() + 1;
    return std::isnan(text) ? kInputWindowWidth : std::max(kInputWindowWidth, text);
  });
  input.height.set(kFieldHeight);
  input.x.set_binding([this] { return input_scroll.get(); });
  input.cursor_position_changed.set_handler([this](float caret, float) {
    const double offset = input_scroll.get_untracked();
    const double x = caret;
    if (offset + x < 0) {
      input_scroll.set(static_cast<float>(-x));
    } else if (offset + x > kInputWindowWidth - kCaretMargin) {
      input_scroll.set(static_cast<float>(kInputWindowWidth - x - kCaretMargin));
    }
  });
  input.accepted.set_handler([this] { submit.call(field.input.text.get_untracked()); });

  placeholder_visibility.clip.set_binding([this] { return !name_empty.get(); });
  placeholder.x.set(kInputInset);
  placeholder.width.set(kInputWindowWidth);
  placeholder.height.set(kFieldHeight);
  placeholder.text.set(std::string(kPlaceholder));
  placeholder.font_size.set(theme::text_size::kBody);
  placeholder.color.set(theme::kSecondaryText);
  placeholder.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  placeholder.overflow.set(ui::TextOverflow::Elide);
  input_window.x.set(kInputInset);
  input_window.width.set(kInputWindowWidth);
  input_window.height.set(kFieldHeight);
  input_clip.clip.set(true);
  input_clip.width.set(kInputWindowWidth);
  input_clip.height.set(kFieldHeight);

  field_frame.background.set(theme::kFieldFill);
  field_frame.border_width.set(theme::kBorderWidth);
  field_frame.border_radius.set(theme::kFieldRadius);
  ui::set_animated_binding(
      field_frame.border_color, *context().ticker,
      [this] { return ui::Brush(field.has_focus() ? theme::kAccent : theme::kFieldBorder); },
      [&ui] { return icon_button_transition(ui); });
}

void CreateChannelDialog::init_button() {
  UiState& ui = states_->ui;
  button.init(*this, ui, {kWidth, kButtonHeight}, kFilledButtonStyle);
  // The open dialog leaves its own button usable: only `can_submit` decides.
  button.dimmed.set_binding([this] { return !can_submit.get(); });
  button.enabled.set_binding([this] { return can_submit.get(); });
  button.accessible_label.set(std::string(CreateChannelLabel::kText));
  button.clicked.set_handler([this] { clicked.call(); });
}

ui::SizeLimits CreateChannelDialog::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    return compute_size_limits(kWidth);
  }
  ui::SizeLimits button_cell = ui::normalise_limits(button.row_width_limits.get());
  button_cell.min = kButtonMinWidth;
  button_cell.stretch = std::min(button_cell.stretch, 1.0F);
  const std::array<ui::SizeLimits, 4> cells{
      description_limits(ui::Orientation::Horizontal, ui::kNoWidthLimit), ui::SizeLimits{},
      ui::SizeLimits{}, button_cell};
  return ui::box_cross_limits(cells, 0, 0);
}

}  // namespace qm::client
