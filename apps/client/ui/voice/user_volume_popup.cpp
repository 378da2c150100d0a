/*
 * Builds the per-user volume dialog: a column of title, explanation, percentage readout, slider,
 * range labels, mute and reset buttons and a status line, all reading and writing the window's
 * dialog state through dialogs_. init checks dialogs_, styles and binds the texts, links the
 * slider two-way with user_volume_value, and wires both buttons to set that value. It binds
 * geometry last. column_cells is the single source of cell limits: the column_layout binding uses
 * its vertical answer, and size_limits uses both orientations. The range labels and the buttons
 * each get their own box solved over kWidth.
 */
#include "client/ui/voice/user_volume_popup.h"

#include <cmath>

#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

using P = UserVolumePopup;

// Gap between column cells, used the same way by column_layout and by size_limits, so the laid-out
// column matches the height the popup asks for.
constexpr float kColumnSpacing = 14;
constexpr float kReadoutHeight = 42;
constexpr float kSliderMinHeight = 20;
constexpr float kRangeRowHeight = 32;
constexpr float kButtonRowHeight = 36;
constexpr float kButtonHeight = 34;
constexpr float kButtonSpacing = 10;
// Forced as each button's minimum in button_layout, whatever the button reports.
constexpr float kButtonMinWidth = 64;

constexpr std::string_view kExplanation =
    "Эта громкость меняется только у вас.\nНастройка сохранится для этого пользователя.";
constexpr std::string_view kSliderLabel = "Громкость пользователя от 0 до 200 процентов";

// Sets size, weight and colour together on one text item.
void style_text(ui::TextItem& item, float size, int weight, ui::Color colour) {
  item.font_size.set(size);
  item.font_weight.set(weight);
  item.color.set(colour);
}

}  // namespace

// For example 42.5 gives 43 and "43%", and 150 gives "150%".
std::string volume_readout(float volume) {
  // llround rounds halves away from zero and, unlike a cast, is defined for any float.
  return std::to_string(std::llround(volume)) + "%";
}

// range_gap is a plain item between the two range labels, so range_layout can give it the leftover
// width.
ui::NodeDecl UserVolumePopup::declare_tree() {
  using ui::accessible_item;
  using ui::item;
  return item<&P::root>(
      accessible_item<&P::title>(), accessible_item<&P::explanation>(),
      accessible_item<&P::readout>(), ui::Slider::declare_tree<&P::slider>(),
      item<&P::range_row>(accessible_item<&P::range_start>(), item<&P::range_gap>(),
                          accessible_item<&P::range_end>()),
      item<&P::button_row>(IconButton<UserVolumeMuteLabel>::declare_tree<&P::mute_button>(),
                           IconButton<UserVolumeResetLabel>::declare_tree<&P::reset_button>()),
      accessible_item<&P::status>());
}

// The slider gets kSliderLabel as its accessible label. The accessible order puts status before
// the range labels and buttons, unlike the tree order.
ui::A11yList UserVolumePopup::accessible_parts() {
  using ui::a11y;
  return ui::accessible(a11y<&P::title>(), a11y<&P::explanation>(), a11y<&P::readout>(),
                        ui::labelled(a11y<&P::slider>(), kSliderLabel), a11y<&P::status>(),
                        a11y<&P::range_start>(), a11y<&P::range_end>(), a11y<&P::mute_button>(),
                        a11y<&P::reset_button>());
}

// Writes only the shared value; the slider follows through the two-way link and the readout
// through its binding.
void UserVolumePopup::set_volume(float volume) const { dialogs_->user_volume_value.set(volume); }

// Stops at once without dialogs_, because every binding set up below reads through it. init_layout
// runs last, after the items its bindings read are set up.
void UserVolumePopup::init() {
  if (dialogs_ == nullptr) {
    ui::fatal("the user volume popup without its window state");
  }
  init_texts();

  slider.init(*this);
  slider.minimum.set(0);
  slider.maximum.set(kSliderMaximum);
  // Dragging the slider writes user_volume_value, and writes from elsewhere, such as the buttons,
  // move the slider.
  link_two_way(dialogs_->user_volume_value, slider.value);
  // The slider accepts input only while this dialog is the active one.
  slider.enabled.set_binding(
      [this] { return dialogs_->active_dialog.get() == Dialog::user_volume; });

  init_buttons();
  init_layout();
}

void UserVolumePopup::init_texts() {
  style_text(title, theme::text_size::kSmallTitle, 600, theme::kPrimaryText);
  title.overflow.set(ui::TextOverflow::Elide);
  // Title, readout and status follow the dialog state through bindings; the explanation and range
  // labels are fixed.
  title.text.set_binding([this] { return dialogs_->user_volume_name.get(); });

  style_text(explanation, theme::text_size::kDetail, 400, theme::kSecondaryText);
  explanation.wrap.set(ui::TextWrap::WordWrap);
  explanation.text.set(std::string(kExplanation));

  style_text(readout, theme::text_size::kReadout, 700, theme::kAccent);
  readout.horizontal_alignment.set(ui::TextHorizontalAlignment::Centre);
  readout.text.set_binding([this] { return volume_readout(dialogs_->user_volume_value.get()); });

  for (ui::TextItem* label : {&range_start, &range_end}) {
    style_text(*label, theme::text_size::kCaption, 400, theme::kSecondaryText);
  }
  range_start.text.set("0% · без звука");
  range_end.text.set("200%");

  style_text(status, theme::text_size::kCaption, 400, theme::kAlert);
  status.wrap.set(ui::TextWrap::WordWrap);
  status.text.set_binding([this] { return dialogs_->dialog_status.get(); });
}

// Both buttons start at 64 x 34 in the quiet style. Mute sets the volume to 0 and reset sets it to
// 100, both through set_volume.
void UserVolumePopup::init_buttons() {
  UiState& ui = *ui_;
  mute_button.init(*this, ui, {kButtonMinWidth, kButtonHeight}, kQuietButtonStyle);
  reset_button.init(*this, ui, {kButtonMinWidth, kButtonHeight}, kQuietButtonStyle);
  // Always switched on: the violet face and border of a silenced voice.
  mute_button.active.set(true);
  // They are the open dialog's own controls.
  for (ButtonCore* button :
       {static_cast<ButtonCore*>(&mute_button), static_cast<ButtonCore*>(&reset_button)}) {
    button->enabled.set(true);
  }
  mute_button.accessible_label.set(std::string(UserVolumeMuteLabel::kText));
  reset_button.accessible_label.set(std::string(UserVolumeResetLabel::kText));
  mute_button.clicked.set_handler([this] { set_volume(0); });
  reset_button.clicked.set_handler([this] { set_volume(100); });
}

// Returns seven limits in the ColumnCell order of init_layout. Texts are measured wrapped at
// kWidth. Stops at once without a measurer.
std::array<ui::SizeLimits, 7> UserVolumePopup::column_cells(ui::Orientation orientation) const {
  const ui::TextMeasurer* measurer = context().measurer;
  if (measurer == nullptr) {
    ui::fatal("the user volume popup without a text measurer");
  }
  const auto text = [&](const ui::TextItem& item) {
    return ui::text_limits(*measurer, item.style(), item.text.get(), orientation, kWidth, 0);
  };
  const bool vertical = orientation == ui::Orientation::Vertical;
  ui::SizeLimits readout_cell;
  ui::SizeLimits slider_cell = slider.size_limits(orientation);
  ui::SizeLimits range_cell = ui::fixed_limits(kRangeRowHeight);
  ui::SizeLimits buttons_cell = ui::fixed_limits(kButtonRowHeight);
  // Vertically the slider may not shrink below 20 and does not stretch.
  if (vertical) {
    // Exactly its height whatever it reads, so a new value never lays out the column again.
    readout_cell = ui::SizeLimits{
        .max = kReadoutHeight, .min = kReadoutHeight, .preferred = kReadoutHeight, .stretch = 0};
    slider_cell.min = kSliderMinHeight;
    slider_cell.stretch = 0;
  } else {
    readout_cell = text(readout);
    slider_cell.min = 0;
    slider_cell.stretch = 1;
    const std::array<ui::SizeLimits, 3> range{text(range_start), ui::SizeLimits{}, text(range_end)};
    range_cell = ui::box_limits(range, 0, 0, 0, ui::BoxAlignment::Stretch);
    const std::array<ui::SizeLimits, 2> buttons{mute_button.row_width_limits.get(),
                                                reset_button.row_width_limits.get()};
    buttons_cell = ui::box_limits(buttons, kButtonSpacing, 0, 0, ui::BoxAlignment::Stretch);
  }
  return {text(title), text(explanation), readout_cell, slider_cell,
          range_cell,  buttons_cell,      text(status)};
}

void UserVolumePopup::init_layout() {
  // In the order of `column_cells`.
  enum ColumnCell : std::size_t {
    kTitleCell,
    kExplanationCell,
    kReadoutCell,
    kSliderCell,
    kRangeRowCell,
    kButtonRowCell,
    kStatusCell,
  };
  // Re-solves the column whenever the root height or anything column_cells reads changes, then
  // each item takes its cell's position.
  column_layout.set_binding([this] {
    const std::array<ui::SizeLimits, 7> cells = column_cells(ui::Orientation::Vertical);
    return ui::solve_box(
        ui::BoxRequest{.length = root.height.get(), .spacing = kColumnSpacing, .cells = cells});
  });
  const auto column = [this](ColumnCell cell) {
    return [this, cell] { return column_layout.get().cell(cell).position; };
  };
  const auto column_size = [this](ColumnCell cell) {
    return [this, cell] { return column_layout.get().cell(cell).size; };
  };
  for (ui::ItemGeometry* item :
       {static_cast<ui::ItemGeometry*>(&title), static_cast<ui::ItemGeometry*>(&explanation),
        static_cast<ui::ItemGeometry*>(&readout), static_cast<ui::ItemGeometry*>(&slider.root),
        static_cast<ui::ItemGeometry*>(&range_row), static_cast<ui::ItemGeometry*>(&button_row),
        static_cast<ui::ItemGeometry*>(&status)}) {
    // All seven column items span the full width; only their y and height come from the solve.
    item->width.set(kWidth);
  }
  title.y.set_binding(column(kTitleCell));
  title.height.set_binding(column_size(kTitleCell));
  explanation.y.set_binding(column(kExplanationCell));
  explanation.height.set_binding(column_size(kExplanationCell));
  readout.y.set_binding(column(kReadoutCell));
  // Readout, range row and button row take fixed heights, matching the fixed cells column_cells
  // gives them.
  readout.height.set(kReadoutHeight);
  slider.root.y.set_binding(column(kSliderCell));
  slider.root.height.set_binding(column_size(kSliderCell));
  range_row.y.set_binding(column(kRangeRowCell));
  range_row.height.set(kRangeRowHeight);
  button_row.y.set_binding(column(kButtonRowCell));
  button_row.height.set(kButtonRowHeight);
  status.y.set_binding(column(kStatusCell));
  status.height.set_binding(column_size(kStatusCell));

  // The labels keep their natural widths at both ends; the gap takes the rest.
  range_layout.set_binding([this] {
    const ui::TextMeasurer& measurer = *context().measurer;
    const auto natural = [&measurer](const ui::TextItem& item) {
      return ui::text_limits(measurer, item.style(), item.text.get(), ui::Orientation::Horizontal,
                             ui::kNoWidthLimit, 0);
    };
    const std::array<ui::SizeLimits, 3> cells{
        natural(range_start), ui::SizeLimits{.preferred = 0, .stretch = 1}, natural(range_end)};
    return ui::solve_box(ui::BoxRequest{.length = kWidth, .cells = cells});
  });
  // The index is captured by value, so the three bindings keep 0, 1 and 2; by reference all would
  // read 3 after the loop.
  std::size_t cell = 0;
  for (ui::ItemGeometry* item :
       {static_cast<ui::ItemGeometry*>(&range_start), static_cast<ui::ItemGeometry*>(&range_gap),
        static_cast<ui::ItemGeometry*>(&range_end)}) {
    item->x.set_binding([this, cell] { return range_layout.get().cell(cell).position; });
    item->width.set_binding([this, cell] { return range_layout.get().cell(cell).size; });
    item->height.set(kRangeRowHeight);
    ++cell;
  }

  button_layout.set_binding([this] {
    const auto cell_of = [](const ButtonCore& button) {
      // The button's own limits are normalised and their minimum replaced by 64, so neither button
      // drops below that width.
      ui::SizeLimits limits = ui::normalise_limits(button.row_width_limits.get());
      limits.min = kButtonMinWidth;
      return limits;
    };
    const std::array<ui::SizeLimits, 2> cells{cell_of(mute_button), cell_of(reset_button)};
    return ui::solve_box(
        ui::BoxRequest{.length = kWidth, .spacing = kButtonSpacing, .cells = cells});
  });
  // Reused as the index of the two buttons, 0 for mute and 1 for reset.
  cell = 0;
  for (ButtonCore* button :
       {static_cast<ButtonCore*>(&mute_button), static_cast<ButtonCore*>(&reset_button)}) {
    button->root.x.set_binding([this, cell] { return button_layout.get().cell(cell).position; });
    button->root.width.set_binding([this, cell] { return button_layout.get().cell(cell).size; });
    ++cell;
  }
}

// Horizontally the popup takes the cross limits of the column cells; vertically it takes the cells
// stacked with the 14 gap, the same figures column_layout solves against.
ui::SizeLimits UserVolumePopup::size_limits(ui::Orientation orientation) const {
  const std::array<ui::SizeLimits, 7> cells = column_cells(orientation);
  if (orientation == ui::Orientation::Horizontal) {
    return ui::box_cross_limits(cells, 0, 0);
  }
  return ui::box_limits(cells, kColumnSpacing, 0, 0, ui::BoxAlignment::Stretch);
}

}  // namespace qm::client
