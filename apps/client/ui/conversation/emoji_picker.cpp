/*
 * Shows a row of emoji buttons over the composer and hands the chosen one to the screen that holds
 * the picker. The picker fills its repeater with one cell per entry of `kEmojiChoices`, solves a
 * left-aligned box over its own width, and each cell reads its x from that solved row by its
 * index. The picker's place and width come from the attached host, which must be set before
 * `init`. A click passes the cell's emoji to the host's `pick_emoji`.
 */
#include "client/ui/conversation/emoji_picker.h"

#include <memory>

#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/model/list_model.h"

namespace qm::client {
namespace {

constexpr float kCellWidth = 38;
constexpr float kCellHeight = 34;
constexpr float kCellSpacing = 5;
constexpr float kPaddingX = 22;
constexpr float kNoteSpacing = 8;

// The face is always the selected violet; the pointer changes nothing.
constexpr ButtonStyle kCellStyle{.colours = {.hovered = std::nullopt, .pressed = std::nullopt},
                                 .row = kIconButtonStyle.row};

}  // namespace

void EmojiCellNote::init() {
  ButtonLabel::init();
  text.text.set_binding([this] {
    // The label's text is the owning cell's emoji, read through `from_parent`.
    return from_parent<EmojiPickerCell>([](EmojiPickerCell& c) { return c.data.get(); });
  });
}

void EmojiPickerCell::init() {
  const auto picker = parent<EmojiPicker>();
  // A cell cannot lay itself out or pick without both the picker and its host, so a missing one
  // stops the program rather than leaving a dead button.
  if (!picker || picker->host() == nullptr) {
    ui::fatal("an emoji cell needs its picker and workspace");
  }
  button.init(*this, picker->host()->ui(), {kCellWidth, kCellHeight}, kCellStyle);
  button.active.set(true);
  // The label lives only while the cell has an emoji.
  button.content.condition.set_binding([this] { return !data.get().empty(); });
  button.accessible_label.set_binding([this] {
    const std::string& emoji = data.get();
    return emoji.empty() ? std::string("Каналы") : emoji;
  });
  button.clicked.set_handler([this] { pick(); });
  // 12 either side of the emoji, 9 with none.
  button.row_layout.set_binding([this] {
    const float padding = data.get().empty() ? 9.0F : 12.0F;
    std::vector<ui::SizeLimits> cells;
    if (const auto note = button.content.instance()) {
      cells.push_back(note->size_limits(ui::Orientation::Horizontal));
    }
    return ui::solve_box(ui::BoxRequest{.length = kCellWidth,
                                        .spacing = kNoteSpacing,
                                        .padding_start = padding,
                                        .padding_end = padding,
                                        .alignment = ui::BoxAlignment::Centre,
                                        .cells = cells});
  });
  button.root.x.set_binding([this] {
    // A negative index is clamped to 0 so that the `size_t` cast cannot wrap to a huge cell
    // number.
    const auto cell = static_cast<std::size_t>(std::max(index.get(), 0));
    return from_parent<EmojiPicker>(
        [cell](EmojiPicker& p) { return p.row_layout.get().cell(cell).position; });
  });
}

void EmojiPickerCell::pick() {
  const auto picker = parent<EmojiPicker>();
  // After the picker has left its parent, the click does nothing.
  if (!picker || !picker->parent<ui::Component>()) {
    return;
  }
  picker->host()->pick_emoji(data.get_untracked());
}

void EmojiPicker::init() {
  std::vector<std::string> choices(kEmojiChoices.begin(), kEmojiChoices.end());
  // The choices are copied into owned strings for the model before anything else.
  cells.model.set(std::make_shared<ui::VectorModel<std::string>>(std::move(choices)));

  if (host_ == nullptr) {
    ui::fatal("an emoji picker outside its workspace");
  }
  // The column width is read through `from_parent`, so every binding below goes through the parent
  // before it touches the host.
  const auto conversation_width = [this] {
    return from_parent<ui::Component>(
        [this](ui::Component&) { return host_->picker_column_width(); });
  };
  root.x.set(kPaddingX);
  root.y.set_binding([this] {
    return from_parent<ui::Component>([this](ui::Component&) { return host_->picker_y(); });
  });
  // The row is inset by `kPaddingX` on both sides. A 600-wide column gives 600 − 44 = 556.
  root.width.set_binding([conversation_width] { return conversation_width() - 2 * kPaddingX; });
  root.height.set(kHeight);
  row_layout.set_binding([this] {
    const std::vector<ui::SizeLimits> row = row_cells(ui::Orientation::Horizontal);
    return ui::solve_box(ui::BoxRequest{.length = root.width.get(),
                                        .spacing = kCellSpacing,
                                        .alignment = ui::BoxAlignment::Start,
                                        .cells = row});
  });
}

// A cell that is not built yet stands as an unconstrained cell. The row then always has one entry
// per choice, and cell `i` of `row_layout` stays the `i`-th emoji.
std::vector<ui::SizeLimits> EmojiPicker::row_cells(ui::Orientation orientation) const {
  std::vector<ui::SizeLimits> row;
  const std::size_t count = kEmojiChoices.size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto cell = cells.row_instance(i);
    row.push_back(cell ? cell->size_limits(orientation) : ui::kUnconstrainedLimits);
  }
  return row;
}

ui::SizeLimits EmojiPicker::size_limits(ui::Orientation orientation) const {
  const std::vector<ui::SizeLimits> row = row_cells(orientation);
  // Across, the cells add up with their spacing and no padding; the height is the cross limits of
  // the same cells.
  return orientation == ui::Orientation::Horizontal
             ? ui::box_limits(row, kCellSpacing, 0, 0, ui::BoxAlignment::Start)
             : ui::box_cross_limits(row, 0, 0);
}

}  // namespace qm::client
