/*
 * Builds the invite dialog: a description naming the channel, a caption, a minus/value/plus
 * stepper for the number of uses, a row of preset chips, a create button, a read-only link field,
 * a copy button, the terms and a status line. It keeps no values of its own: uses, link, status
 * and connection flags are read from the window state, and every enabled flag, label and layout is
 * a binding over them. A column layout, solved against the root's actual height, places the nine
 * rows; only the description row stretches. Each button action rechecks its condition with
 * untracked reads before raising the window's callback.
 */
#include "client/ui/dialogs/invite_dialog.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "client/ui/dialogs/dialog_style.h"
#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"
#include "ui/model/list_model.h"

namespace qm::client {
namespace {

using D = InviteDialog;

constexpr float kContentWidth = 410;
constexpr float kRowSpacing = 12;
// The eight rows after the description, so row `r` reads index `r - 1`; they sum to 293, and with
// eight gaps of 12 the fixed part is 389.
constexpr std::array<float, 8> kFixedRows{24, 43, 32, 42, 44, 42, 34, 32};
constexpr float kStepButtonWidth = 50;
constexpr float kButtonHeight = 42;
constexpr float kValueBoxHeight = 43;
constexpr float kStepperSpacing = 10;
constexpr float kPresetSpacing = 6;
constexpr float kButtonMinWidth = 64;
// Upper bound of the stepper; its lower bound is 1.
constexpr int kMaxUses = 1000;
constexpr std::array<float, 4> kPresets{1, 5, 10, 25};

constexpr std::string_view kTerms =
    "Действует 7 дней или до исчерпания входов.\nПовторный вход участника не расходует "
    "приглашение.";

// Indexes the column's nine cells; the description is cell 0 and each later row matches its
// `kFixedRows` entry plus one.
enum Row : std::size_t {
  kDescriptionRow,
  kCaptionRow,
  kStepperRow,
  kPresetRow,
  kCreateRow,
  kFieldRow,
  kCopyRow,
  kTermsRow,
  kBottomRow
};

std::string shortest_decimal(float value) {
  std::array<char, 32> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return error == std::errc{} ? std::string(buffer.data(), end) : std::string();
}

// Truncated toward zero and saturated at the ends of the range; NaN gives 0.
int saturate_to_int(float value) {
  if (std::isnan(value)) {
    return 0;
  }
  constexpr double kLow = std::numeric_limits<int>::min();
  constexpr double kHigh = std::numeric_limits<int>::max();
  // Done in double so both int bounds are exact: 3.9 gives 3, -2.7 gives -2, 1e10 gives the int
  // maximum.
  return static_cast<int>(std::clamp(std::trunc(static_cast<double>(value)), kLow, kHigh));
}

ui::SizeLimits natural_text(const ui::TextMeasurer* measurer, const ui::TextItem& item,
                            ui::Orientation orientation) {
  if (measurer == nullptr) {
    // Without a measurer the text asks for nothing and does not stretch.
    return ui::SizeLimits{.stretch = 0};
  }
  return ui::text_limits(*measurer, item.style(), item.text.get(), orientation, ui::kNoWidthLimit,
                         0);
}

float natural_length(const ui::TextMeasurer* measurer, const ui::TextItem& item,
                     ui::Orientation orientation) {
  const ui::SizeLimits limits = natural_text(measurer, item, orientation);
  // The larger of minimum and preferred, used as a fixed size.
  return std::max(limits.min, limits.preferred);
}

}  // namespace

void InviteCreateLabel::init() {
  ButtonLabel::init();
  text.text.set_binding([this] {
    return from_parent<InviteDialog>([](InviteDialog& d) { return d.create_label.get(); });
  });
}

void InviteUsesPresetLabel::init() {
  ButtonLabel::init();
  text.text.set_binding([this] {
    return from_parent<InviteUsesPreset>([](InviteUsesPreset& chip) { return chip.text.get(); });
  });
}

void InviteUsesPreset::init() {
  text.set_binding([this] { return shortest_decimal(data.get()); });
  selected.set_binding([this] {
    const int uses = from_parent<InviteDialog>([](InviteDialog& d) { return d.uses(); });
    // Selected when the current uses equal the chip's value within 1e-6; uses 10 and value 10.0f
    // select the "10" chip.
    return std::abs(static_cast<double>(uses) - static_cast<double>(data.get())) < 1e-6;
  });
  const std::shared_ptr<InviteDialog> dialog = parent<InviteDialog>();
  // A chip built outside a dialog keeps its text and selection bindings but gets no button set-up.
  if (!dialog) {
    return;
  }
  button.init(*this, dialog->ui_state(), {kMinWidth, kHeight}, kQuietButtonStyle);
  // Never disabled, not even under the dialog that holds it.
  button.enabled.set(true);
  button.active.set_binding([this] { return selected.get(); });
  button.accessible_label.set_binding([this] { return text.get(); });
  button.content.condition.set_binding([this] { return !text.get().empty(); });
  // Each chip places its button in the cell of `preset_layout` at its own row index, read afresh
  // on every layout change.
  const auto cell = [this] {
    const auto slot = static_cast<std::size_t>(index.get());
    return from_parent<InviteDialog>(
        [slot](InviteDialog& d) { return d.preset_layout.get().cell(slot); });
  };
  button.root.x.set_binding([cell] { return cell().position; });
  button.root.width.set_binding([cell] { return cell().size; });
  button.clicked.set_handler([this] {
    if (const auto dialog = parent<InviteDialog>()) {
      // Untracked, so the handler takes the chip's value at click time without subscribing.
      dialog->apply_preset(data.get_untracked());
    }
  });
}

ui::SizeLimits InviteUsesPreset::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    return ui::fixed_limits(kHeight);
  }
  const ui::SizeLimits row = button.row_width_limits.get();
  // Every bound is raised to at least the chip's minimum width; the stretch is kept as the button
  // asks.
  return ui::SizeLimits{.max = std::max(row.max, kMinWidth),
                        .min = std::max(row.min, kMinWidth),
                        .preferred = std::max(row.preferred, kMinWidth),
                        .stretch = row.stretch};
}

ui::NodeDecl InviteDialog::declare_tree() {
  using ui::accessible_item;
  using ui::item;
  return item<&D::root>(
      accessible_item<&D::description>(), SectionLabel::declare_tree<&D::caption>(),
      item<&D::stepper_row>(StepButton::declare_tree<&D::minus>(),
                            item<&D::value_box>(accessible_item<&D::value_text>()),
                            PlusButton::declare_tree<&D::plus>()),
      item<&D::preset_row>(ui::dynamic<&D::presets>()), CreateButton::declare_tree<&D::create>(),
      OneLineField::declare_tree<&D::link>(), CopyButton::declare_tree<&D::copy>(),
      accessible_item<&D::terms>(), accessible_item<&D::bottom_line>());
}

ui::A11yList InviteDialog::accessible_parts() {
  return ui::accessible(ui::a11y<&D::description>(), ui::a11y<&D::caption>(), ui::a11y<&D::minus>(),
                        ui::a11y<&D::value_text>(), ui::a11y<&D::plus>(), ui::a11y<&D::create>(),
                        ui::a11y<&D::link>(), ui::a11y<&D::copy>(), ui::a11y<&D::terms>(),
                        ui::a11y<&D::bottom_line>());
}

// A tracked read, so bindings using it follow the count; needs `states_`, which `init` checks
// first.
int InviteDialog::uses() const { return states_->dialogs.invite_uses.get(); }

void InviteDialog::init() {
  if (states_ == nullptr) {
    ui::fatal("the invite dialog needs its window state");
  }
  create_label.set_binding([this] {
    const bool busy = states_->connection.busy.get();
    // The create label switches while an action runs, and reverts when it ends.
    return std::string(busy ? kCreatingLabel : kCreateLabel);
  });
  // Together these keep the stepper within 1 to 1000.
  minus_enabled.set_binding([this] { return uses() > 1; });
  plus_enabled.set_binding([this] { return uses() < kMaxUses; });
  // Creating needs only a connection and no running action; the count is always at least 1 through
  // the stepper.
  create_enabled.set_binding(
      [this] { return states_->connection.online.get() && !states_->connection.busy.get(); });
  // Copying needs a link already created.
  copy_enabled.set_binding([this] { return !states_->dialogs.invite_link.get().empty(); });

  UiState& ui = states_->ui;
  init_column();
  init_stepper(ui);
  init_presets();
  init_link_field(ui);
  init_buttons(ui);
}

float InviteDialog::description_height(float width) const {
  const ui::TextMeasurer* measurer = context().measurer;
  if (measurer == nullptr) {
    return 0;
  }
  const ui::SizeLimits limits =
      ui::text_limits(*measurer, description.style(), description.text.get(),
                      ui::Orientation::Vertical, width, width);
  return std::max(limits.min, limits.preferred);
}

void InviteDialog::init_column() {
  column.set_binding([this] {
    // Nine cells: the description, then the eight fixed rows.
    std::array<ui::SizeLimits, kFixedRows.size() + 1> cells{};
    const float text = description_height(kContentWidth);
    // The only row that takes what the frame gives beyond the preferred height.
    cells[kDescriptionRow] = ui::SizeLimits{.min = text, .preferred = text, .stretch = 1};
    for (std::size_t row = 0; row < kFixedRows.size(); ++row) {
      // Fixed rows have equal minimum and maximum and never stretch.
      cells[row + 1] = ui::SizeLimits{.max = kFixedRows[row], .min = kFixedRows[row], .stretch = 0};
    }
    // Solved against the root's real height, so extra height from the frame goes to the
    // description row.
    return ui::solve_box(
        ui::BoxRequest{.length = root.height.get(), .spacing = kRowSpacing, .cells = cells});
  });
  // Each call returns a binding that reads one row's position from the solved column.
  const auto row_y = [this](std::size_t row) {
    return [this, row] { return column.get().cell(row).position; };
  };
  const auto row_height = [this](std::size_t row) {
    return [this, row] { return column.get().cell(row).size; };
  };
  description.y.set_binding(row_y(kDescriptionRow));
  description.width.set(kContentWidth);
  description.height.set_binding(row_height(kDescriptionRow));
  description.font_size.set(theme::text_size::kDetail);
  description.color.set(kDialogColours.soft_text);
  description.wrap.set(ui::TextWrap::WordWrap);
  description.text.set_binding([this] {
    return "Ссылка открывает доступ к #" + states_->channel.channel_name.get() +
           ".\nУкажи, сколько друзей смогут ею воспользоваться.";
  });

  caption.text.text.set("КОЛИЧЕСТВО ИСПОЛЬЗОВАНИЙ");
  caption.text.y.set_binding(row_y(kCaptionRow));
  caption.text.width.set(kContentWidth);

  for (ui::ItemGeometry* row : {static_cast<ui::ItemGeometry*>(&stepper_row),
                                static_cast<ui::ItemGeometry*>(&preset_row)}) {
    row->width.set(kContentWidth);
  }
  stepper_row.y.set_binding(row_y(kStepperRow));
  // Stepper row height is 43, the value box's height; the 42-high buttons fit inside it.
  stepper_row.height.set(kFixedRows[kStepperRow - 1]);
  preset_row.y.set_binding(row_y(kPresetRow));
  preset_row.height.set(kFixedRows[kPresetRow - 1]);
  create.root.y.set_binding(row_y(kCreateRow));
  link.frame.y.set_binding(row_y(kFieldRow));
  copy.root.y.set_binding(row_y(kCopyRow));

  terms.y.set_binding(row_y(kTermsRow));
  terms.width.set(kContentWidth);
  terms.height.set(kFixedRows[kTermsRow - 1]);
  terms.text.set(std::string(kTerms));
  terms.font_size.set(theme::text_size::kCaption);
  terms.color.set(kDialogColours.soft_text);
  terms.wrap.set(ui::TextWrap::WordWrap);

  const auto status = [this] { return states_->dialogs.dialog_status.get(); };
  bottom_line.y.set_binding(row_y(kBottomRow));
  bottom_line.width.set(kContentWidth);
  bottom_line.height.set(kFixedRows[kBottomRow - 1]);
  bottom_line.font_size.set(theme::text_size::kCaption);
  bottom_line.wrap.set(ui::TextWrap::WordWrap);
  // Every result, successes included, shows in the status colour.
  bottom_line.text.set_binding([status] {
    std::string text = status();
    // With no status the line shows the hint instead.
    return text.empty() ? std::string(kHint) : text;
  });
  bottom_line.color.set_binding([status] {
    // The hint uses the soft colour; any status text uses the status colour.
    return ui::Brush(status().empty() ? kDialogColours.soft_text : kDialogColours.status_text);
  });
}

void InviteDialog::init_stepper(UiState& ui) {
  enum StepperCell : std::size_t { kMinusCell, kValueCell, kPlusCell };
  // Two 50-wide step buttons with the value box between them, 10 apart, across the 410 content
  // width.
  stepper_layout.set_binding([] {
    const std::array<ui::SizeLimits, 3> cells{ui::fixed_limits(kStepButtonWidth), ui::SizeLimits{},
                                              ui::fixed_limits(kStepButtonWidth)};
    return ui::solve_box(
        ui::BoxRequest{.length = kContentWidth, .spacing = kStepperSpacing, .cells = cells});
  });
  const auto cell_x = [this](StepperCell cell) {
    return [this, cell] { return stepper_layout.get().cell(cell).position; };
  };

  minus.init(*this, ui, {kStepButtonWidth, kButtonHeight}, kDialogButtonStyle);
  minus.root.x.set_binding(cell_x(kMinusCell));
  minus.dimmed.set_binding([this] { return !minus_enabled.get(); });
  minus.enabled.set_binding([this] { return minus_enabled.get(); });
  minus.accessible_label.set(std::string(InviteUsesMinusLabel::kText));
  minus.clicked.set_handler([this] { minus_action(); });

  plus.init(*this, ui, {kStepButtonWidth, kButtonHeight}, kDialogButtonStyle);
  plus.root.x.set_binding(cell_x(kPlusCell));
  plus.dimmed.set_binding([this] { return !plus_enabled.get(); });
  plus.enabled.set_binding([this] { return plus_enabled.get(); });
  plus.accessible_label.set(std::string(InviteUsesPlusLabel::kText));
  plus.clicked.set_handler([this] { plus_action(); });

  value_box.x.set_binding(cell_x(kValueCell));
  value_box.width.set_binding([this] { return stepper_layout.get().cell(kValueCell).size; });
  value_box.height.set(kValueBoxHeight);
  value_box.background.set(kDialogColours.field_fill);
  value_box.border_radius.set(11);

  const ui::TextMeasurer* measurer = context().measurer;
  // Shows the window's count, not a copy, so presets and the stepper stay in step.
  value_text.text.set_binding([this] { return std::to_string(uses()); });
  value_text.font_size.set(theme::text_size::kLargeTitle);
  value_text.font_weight.set(700);
  value_text.color.set(kDialogColours.bright_text);
  value_text.width.set_binding([this, measurer] {
    return natural_length(measurer, value_text, ui::Orientation::Horizontal);
  });
  value_text.height.set_binding(
      [this, measurer] { return natural_length(measurer, value_text, ui::Orientation::Vertical); });
  // Centres the number horizontally within the value box's solved width.
  value_text.x.set_binding([this] { return (value_box.width.get() - value_text.width.get()) / 2; });
  // Centres it vertically in the 43-high box.
  value_text.y.set_binding([this] { return (kValueBoxHeight - value_text.height.get()) / 2; });
}

std::vector<ui::SizeLimits> InviteDialog::preset_cells() const {
  std::vector<ui::SizeLimits> cells;
  const std::shared_ptr<ui::ListModel<float>> model = presets.model.get();
  // No model gives no cells.
  const std::size_t rows = model ? model->row_count() : 0;
  cells.reserve(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    const std::shared_ptr<InviteUsesPreset> chip = presets.row_instance(row);
    // A row whose chip is not built yet uses `kUnbuiltCell` so the cell count still matches the
    // model.
    cells.push_back(chip ? chip->size_limits(ui::Orientation::Horizontal) : kUnbuiltCell);
  }
  return cells;
}

void InviteDialog::init_presets() {
  // Four presets from `kPresets`, in order 1, 5, 10, 25.
  presets.model.set(std::make_shared<ui::VectorModel<float>>(
      std::vector<float>(kPresets.begin(), kPresets.end())));
  preset_layout.set_binding([this] {
    // The layout depends on each chip's width limits, so it updates when chip labels change.
    const std::vector<ui::SizeLimits> cells = preset_cells();
    return ui::solve_box(
        ui::BoxRequest{.length = kContentWidth, .spacing = kPresetSpacing, .cells = cells});
  });
}

void InviteDialog::init_link_field(UiState& ui) {
  link.init(*this, &ui, std::string(kPlaceholder), kDialogFieldHeight);
  link.frame.width.set(kContentWidth);
  ui::TextInputItem& input = link.field.input;
  // Enabled, so it takes focus and copies; read-only, so nothing it does reaches the link.
  input.read_only.set(true);
  // One-way: the field shows the window's link and never writes back.
  input.text.set_binding([this] { return states_->dialogs.invite_link.get(); });
}

void InviteDialog::init_buttons(UiState& ui) {
  create.init(*this, ui, {kContentWidth, kButtonHeight}, kFilledButtonStyle);
  // The label's content is shown only while the label text is non-empty.
  create.content.condition.set_binding([this] { return !create_label.get().empty(); });
  create.dimmed.set_binding([this] { return !create_enabled.get(); });
  create.enabled.set_binding([this] { return create_enabled.get(); });
  create.accessible_label.set_binding([this] { return create_label.get(); });
  create.clicked.set_handler([this] { create_action(); });

  copy.init(*this, ui, {kContentWidth, kButtonHeight}, kDialogButtonStyle);
  copy.dimmed.set_binding([this] { return !copy_enabled.get(); });
  copy.enabled.set_binding([this] { return copy_enabled.get(); });
  copy.accessible_label.set(std::string(InviteCopyLabel::kText));
  copy.clicked.set_handler([this] { copy_action(); });
}

void InviteDialog::minus_action() {
  // Rechecked untracked, so a late click never takes the count below 1.
  if (states_->dialogs.invite_uses.get_untracked() > 1) {
    states_->dialogs.invite_uses.set(states_->dialogs.invite_uses.get_untracked() - 1);
  }
}

void InviteDialog::plus_action() {
  // At most 999 before the step, so the count never passes 1000.
  if (states_->dialogs.invite_uses.get_untracked() <= kMaxUses - 1) {
    states_->dialogs.invite_uses.set(states_->dialogs.invite_uses.get_untracked() + 1);
  }
}

void InviteDialog::create_action() {
  if (states_->connection.online.get_untracked() && !states_->connection.busy.get_untracked()) {
    // Sends the current count untracked.
    states_->dialogs.create_invite.call(states_->dialogs.invite_uses.get_untracked());
  }
}

void InviteDialog::copy_action() {
  if (!states_->dialogs.invite_link.get_untracked().empty()) {
    states_->dialogs.copy_invite_link.call();
  }
}

void InviteDialog::apply_preset(float value) {
  // Sets the count directly, so a preset outside 1..1000 would not be bounded by the stepper's
  // checks; only the conversion to int is saturated.
  states_->dialogs.invite_uses.set(saturate_to_int(value));
}

ui::SizeLimits InviteDialog::content_limits(float width) const {
  // Eight gaps of 12 plus the fixed rows: 96 + 293 = 389; a 40-high description gives a height of
  // 429.
  float fixed = kRowSpacing * static_cast<float>(kFixedRows.size());
  for (const float row : kFixedRows) {
    fixed += row;
  }
  const float height = description_height(width) + fixed;
  return ui::SizeLimits{.min = height, .preferred = height, .stretch = 1};
}

ui::SizeLimits InviteDialog::size_limits(ui::Orientation orientation) const {
  const ui::TextMeasurer* measurer = context().measurer;
  // Starts unbounded with stretch 1, then intersects each row: largest minimum, smallest maximum,
  // largest preferred, smallest stretch.
  ui::SizeLimits merged{.stretch = 1};
  const auto merge = [&merged](const ui::SizeLimits& row) {
    merged.min = std::max(merged.min, row.min);
    merged.max = std::min(merged.max, row.max);
    merged.preferred = std::max(merged.preferred, row.preferred);
    merged.stretch = std::min(merged.stretch, row.stretch);
  };
  for (const ui::TextItem* text : {&description, &caption.text, &terms, &bottom_line}) {
    // Texts are measured unwrapped, so a long description widens the dialog's width limits.
    merge(natural_text(measurer, *text, ui::Orientation::Horizontal));
  }
  const std::array<ui::SizeLimits, 3> stepper{ui::fixed_limits(kStepButtonWidth), ui::SizeLimits{},
                                              ui::fixed_limits(kStepButtonWidth)};
  merge(ui::box_limits(stepper, kStepperSpacing, 0, 0, ui::BoxAlignment::Stretch));
  merge(ui::box_limits(preset_cells(), kPresetSpacing, 0, 0, ui::BoxAlignment::Stretch));
  for (const ButtonCore* button :
       {static_cast<const ButtonCore*>(&create), static_cast<const ButtonCore*>(&copy)}) {
    ui::SizeLimits row = button->row_width_limits.get();
    // Each full-width button asks for at least 64.
    row.min = std::max(row.min, kButtonMinWidth);
    merge(row);
  }
  if (orientation == ui::Orientation::Horizontal) {
    return merged;
  }
  // Vertically, the height is computed with the description wrapped at the merged preferred width.
  return content_limits(merged.preferred);
}

}  // namespace qm::client
