/*
 * Lays out one message as a rounded row, with the avatar on the left and a column on the right.
 * The column holds a header line (author, a badge on the user's own messages, time, filler), the
 * word-wrapped text and a filler. The layout is a chain of bindings. `row_layout_` splits the
 * row's width between avatar and column. `text_height` measures the wrapped text at the column's
 * width, and that height plus `kChrome` sets the row's height. `column_layout_` then stacks
 * header, text and filler down the column, and `header_layout_` spaces the header's cells across
 * it. `MessageRowHeader` is the badge, a fixed-size pill with its label centred.
 */
#include "client/ui/conversation/message_row.h"

#include <limits>

#include "client/ui/widgets/measurer_of.h"
#include "client/ui/widgets/motion.h"
#include "client/ui/widgets/theme.h"
#include "ui/anim/animated.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

constexpr float kRowRadius = 12;
constexpr float kRowSpacing = 12;
constexpr float kColumnSpacing = 7;
constexpr float kHeaderSpacing = 8;
constexpr float kPillRadius = 4;
// The list's rows leave this much of its width free at the right.
constexpr float kListMargin = 4;

// The filler takes any room left over, since its maximum is unbounded and it stretches.
constexpr ui::SizeLimits kFiller{.max = std::numeric_limits<float>::max(), .stretch = 1};
// The avatar cell is exactly `kAvatarSide`; min equal to max keeps it from growing or shrinking.
constexpr ui::SizeLimits kAvatarCell{
    .max = MessageRow::kAvatarSide, .min = MessageRow::kAvatarSide, .stretch = 1};

}  // namespace

void MessageRowHeader::init() {
  root.background.set(theme::conversation::kPillFill);
  root.border_radius.set(kPillRadius);
  root.width.set(kWidth);
  root.height.set(kHeight);
  label.text.set("ТЫ");
  label.font_size.set(theme::text_size::kBadge);
  label.color.set(theme::conversation::kPillText);
  label.horizontal_alignment.set(ui::TextHorizontalAlignment::Centre);
  label.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  // The label's natural size is its preferred size, raised to its minimum when that is larger.
  const auto natural = [this](ui::Orientation orientation) {
    const ui::SizeLimits limits = ui::text_limits(
        measurer_of(*this), label.style(), label.text.get(), orientation, ui::kNoWidthLimit, 0);
    return std::max(limits.preferred, limits.min);
  };
  label.width.set_binding([natural] { return natural(ui::Orientation::Horizontal); });
  label.height.set_binding([natural] { return natural(ui::Orientation::Vertical); });
  // The label is centred in the fixed pill. A label 20 wide in a pill W wide sits at (W − 20) / 2.
  label.x.set_binding([this] { return (kWidth - label.width.get()) / 2; });
  label.y.set_binding([this] { return (kHeight - label.height.get()) / 2; });
}

ui::SizeLimits MessageRowHeader::size_limits(ui::Orientation orientation) const {
  ui::SizeLimits limits = ui::text_limits(measurer_of(*this), label.style(), label.text.get(),
                                          orientation, ui::kNoWidthLimit, 0);
  const float side = orientation == ui::Orientation::Horizontal ? kWidth : kHeight;
  // Min and max are pinned to the pill's side, so the header layout can neither stretch nor
  // squeeze the pill whatever its text measures.
  limits.min = side;
  limits.max = side;
  return ui::normalise_limits(limits);
}

MessageRow::MessageRow(ui::ComponentLinks links) : RowComponent(std::move(links)) {}

float MessageRow::list_width() const {
  return from_parent<ui::Component>([this](ui::Component&) { return list_->row_width(); });
}

ui::SizeLimits MessageRow::text_limits_of(const ui::TextItem& item, ui::Orientation orientation,
                                          float width_limit) const {
  return ui::text_limits(measurer_of(*this), item.style(), item.text.get(), orientation,
                         width_limit, 0);
}

// The cells run author, pill (only while it lives), time, filler. With the pill present every
// later index moves up by one, which `after_author` below mirrors.
std::vector<ui::SizeLimits> MessageRow::header_cells() const {
  std::vector<ui::SizeLimits> cells{
      text_limits_of(author, ui::Orientation::Horizontal, ui::kNoWidthLimit)};
  if (const auto pill = badge.instance()) {
    cells.push_back(pill->size_limits(ui::Orientation::Horizontal));
  }
  cells.push_back(text_limits_of(time, ui::Orientation::Horizontal, ui::kNoWidthLimit));
  cells.push_back(kFiller);
  return cells;
}

ui::SizeLimits MessageRow::column_limits(ui::Orientation orientation, float column_width) const {
  if (orientation == ui::Orientation::Horizontal) {
    // The width the column needs is the larger of the header line and the text left unwrapped,
    // taken as cross limits of the two.
    const std::vector<ui::SizeLimits> header_row = header_cells();
    const std::vector<ui::SizeLimits> across{
        ui::box_limits(header_row, kHeaderSpacing, 0, 0, ui::BoxAlignment::Stretch),
        text_limits_of(text, orientation, ui::kNoWidthLimit), kFiller};
    return ui::box_cross_limits(across, 0, 0);
  }
  // The height stacks the fixed header, the text wrapped at `column_width` and the filler,
  // separated by `kColumnSpacing`.
  const std::vector<ui::SizeLimits> rows{ui::fixed_limits(kHeaderHeight),
                                         text_limits_of(text, orientation, column_width), kFiller};
  return ui::box_limits(rows, kColumnSpacing, 0, 0, ui::BoxAlignment::Stretch);
}

void MessageRow::init() {
  // A row must be attached to its list before `init`, since its width and `ui()` come from the
  // list.
  if (list_ == nullptr) {
    ui::fatal("a message row outside a message list");
  }
  init_layouts();
  init_texts();

  root.y.set_binding([this] { return list_position.get(); });
  root.width.set_binding([this] { return list_width() - kListMargin; });
  // The row's height follows the wrapped text, so a message that wraps to more lines makes a
  // taller row.
  root.height.set_binding([this] { return text_height.get() + kChrome; });
  root.border_radius.set(kRowRadius);
  touch.width.set_binding([this] { return root.width.get(); });
  touch.height.set_binding([this] { return root.height.get(); });
  ui::Ticker* ticker = context().ticker;
  if (ticker == nullptr) {
    ui::fatal("a message row needs its animation clock");
  }
  const UiState& ui = list_->ui();
  // The background animates between the rest and hover fills whenever the pointer enters or leaves
  // the touch area, with the same transition as the icon buttons.
  ui::set_animated_binding(
      root.background, *ticker,
      [this] {
        return ui::Brush(touch.has_hover.get() ? theme::conversation::kMessageHoverFill
                                               : theme::conversation::kMessageRestFill);
      },
      [&ui] { return icon_button_transition(ui); });

  avatar.square.x.set_binding([this] { return row_layout_.get().cell(kRowAvatar).position; });
  avatar.square.y.set(kInset);
  avatar.highlighted.set_binding([this] { return data.get().mine; });

  column.x.set_binding([this] { return row_layout_.get().cell(kRowColumn).position; });
  column.y.set(kInset);
  column.width.set_binding([this] { return row_layout_.get().cell(kRowColumn).size; });
  column.height.set_binding([this] { return root.height.get() - 2 * kInset; });

  // The row's height is exposed as its list length.
  list_length.set_binding([this] { return root.height.get(); });
  badge.condition.set_binding([this] { return data.get().mine; });
}

void MessageRow::init_layouts() {
  row_layout_.set_binding([this] {
    // The column's width limits are taken without a width limit; its actual width is whatever the
    // solved row gives it.
    const std::vector<ui::SizeLimits> cells{
        kAvatarCell, column_limits(ui::Orientation::Horizontal, ui::kNoWidthLimit)};
    // The row is solved over its own width, with `kInset` at both ends and `kRowSpacing` between
    // avatar and column. The column gets what the avatar, the insets and the spacing leave.
    return ui::solve_box(ui::BoxRequest{.length = root.width.get(),
                                        .spacing = kRowSpacing,
                                        .padding_start = kInset,
                                        .padding_end = kInset,
                                        .cells = cells});
  });
  text_height.set_binding([this] {
    // This is the text's preferred height once wrapped at the column's current width. It reads
    // `column.width`, which depends on the row's width, not on its height, so the height binding
    // creates no cycle.
    return text_limits_of(text, ui::Orientation::Vertical, column.width.get()).preferred;
  });
  // The column is solved down its own height. The header is fixed, the text gets its wrapped
  // height, and the filler absorbs any slack.
  column_layout_.set_binding([this] {
    const std::vector<ui::SizeLimits> rows{
        ui::fixed_limits(kHeaderHeight),
        text_limits_of(text, ui::Orientation::Vertical, column.width.get()), kFiller};
    return ui::solve_box(
        ui::BoxRequest{.length = column.height.get(), .spacing = kColumnSpacing, .cells = rows});
  });
  header_layout_.set_binding([this] {
    const std::vector<ui::SizeLimits> cells = header_cells();
    return ui::solve_box(
        ui::BoxRequest{.length = column.width.get(), .spacing = kHeaderSpacing, .cells = cells});
  });
}

void MessageRow::init_texts() {
  const auto column_width = [this] { return column.width.get(); };
  header.y.set_binding([this] { return column_layout_.get().cell(kColumnHeader).position; });
  header.width.set_binding(column_width);
  header.height.set(kHeaderHeight);
  text.y.set_binding([this] { return column_layout_.get().cell(kColumnText).position; });
  text.width.set_binding(column_width);
  text.height.set_binding([this] { return column_layout_.get().cell(kColumnText).size; });
  column_filler.y.set_binding([this] { return column_layout_.get().cell(kColumnFiller).position; });
  column_filler.width.set_binding(column_width);
  column_filler.height.set_binding(
      [this] { return column_layout_.get().cell(kColumnFiller).size; });

  text.text.set_binding([this] { return data.get().text; });
  text.font_size.set(theme::text_size::kMessage);
  text.color.set(theme::conversation::kMessageText);
  text.wrap.set(ui::TextWrap::WordWrap);

  author.text.set_binding([this] { return data.get().author; });
  author.font_size.set(theme::text_size::kBody);
  author.font_weight.set(600);
  author.color.set_binding([this] {
    return ui::Brush(data.get().mine ? theme::conversation::kOwnAuthor : theme::kPrimaryText);
  });
  author.overflow.set(ui::TextOverflow::Elide);
  author.x.set_binding([this] { return header_layout_.get().cell(kHeaderAuthor).position; });
  author.width.set_binding([this] { return header_layout_.get().cell(kHeaderAuthor).size; });
  author.height.set(kHeaderHeight);

  // The time and the filler follow the pill while it lives.
  const auto after_author = [this](std::size_t step) { return (badge.instance() ? 2 : 1) + step; };
  time.text.set_binding([this] { return data.get().time; });
  time.font_size.set(theme::text_size::kCaption);
  time.color.set(theme::conversation::kMessageTime);
  time.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  time.x.set_binding(
      [this, after_author] { return header_layout_.get().cell(after_author(0)).position; });
  time.width.set_binding(
      [this, after_author] { return header_layout_.get().cell(after_author(0)).size; });
  time.height.set(kHeaderHeight);
  header_filler.x.set_binding(
      [this, after_author] { return header_layout_.get().cell(after_author(1)).position; });
  header_filler.width.set_binding(
      [this, after_author] { return header_layout_.get().cell(after_author(1)).size; });
  header_filler.height.set(kHeaderHeight);
}

void MessageRow::place_badge(MessageRowHeader& pill) {
  // The pill's x is bound only when the pill is built, which is also when `header_cells` includes
  // its cell, so `kHeaderPill` points at the pill's own cell.
  pill.root.x.set_binding([this] { return header_layout_.get().cell(kHeaderPill).position; });
}

ui::SizeLimits MessageRow::size_limits(ui::Orientation orientation) const {
  // The vertical limits use the column's currently solved width, so the reported height matches
  // the text as it is wrapped now.
  const float column_width = row_layout_.get().cell(kRowColumn).size;
  const std::vector<ui::SizeLimits> cells{kAvatarCell, column_limits(orientation, column_width)};
  const ui::SizeLimits limits =
      orientation == ui::Orientation::Horizontal
          ? ui::box_limits(cells, kRowSpacing, kInset, kInset, ui::BoxAlignment::Stretch)
          : ui::box_cross_limits(cells, kInset, kInset);
  return ui::normalise_limits(limits);
}

}  // namespace qm::client
