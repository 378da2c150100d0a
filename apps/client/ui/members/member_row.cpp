/*
 * Lays out one row of the members column: an avatar, a column holding a nickname text over a role
 * text, and a remove button that appears only under a condition. init() binds every item's
 * geometry to two cached box solves. row_layout_ places the cells across the fixed row width, and
 * column_layout_ stacks the two texts inside the column's height. Both recompute from the measured
 * text limits. The remove button's limits are counted only while its instance exists, so the row
 * solve changes when the button is shown or hidden. size_limits() gives the list the same cell
 * limits with the row spacing and the top and bottom padding.
 */
#include "client/ui/members/member_row.h"

#include "client/ui/widgets/theme.h"
#include "readers/text.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

constexpr float kRowSpacing = 10;
constexpr float kColumnSpacing = 5;
constexpr float kBottom = 12;

}  // namespace

MemberRow::MemberRow(ui::ComponentLinks links) : RowComponent(std::move(links)) {
  // The height is fixed in the constructor, so the list can place a row before init() runs.
  list_length.set(kHeight);
}

void MemberRow::init() {
  // Every later binding and handler calls host_, so a row with no host stops here.
  if (host_ == nullptr) {
    ui::fatal("a member row outside the members column");
  }
  // The row moves when the list changes its slot position. Its size never changes.
  root.y.set_binding([this] { return list_position.get(); });
  root.width.set(kWidth);
  root.height.set(kHeight);
  row_layout_.set_binding([this] {
    const std::vector<ui::SizeLimits> row = cells(ui::Orientation::Horizontal);
    return ui::solve_box(ui::BoxRequest{.length = kWidth,
                                        .spacing = kRowSpacing,
                                        .alignment = ui::BoxAlignment::Stretch,
                                        .cells = row});
  });
  column_layout_.set_binding([this] {
    const std::vector<ui::SizeLimits> lines = texts(ui::Orientation::Vertical);
    return ui::solve_box(ui::BoxRequest{.length = kColumnHeight,
                                        .spacing = kColumnSpacing,
                                        .alignment = ui::BoxAlignment::Centre,
                                        .cells = lines});
  });

  avatar.width.set(kAvatarSide);
  avatar.height.set(kAvatarSide);
  avatar.square.x.set_binding([this] { return row_layout_.get().cell(kAvatarCell).position; });
  avatar.square.y.set(kTop);
  // Only the row of the signed-in user is highlighted.
  avatar.highlighted.set_binding([this] { return data.get().id == host_->signed_in_id(); });

  column.x.set_binding([this] { return row_layout_.get().cell(kColumnCell).position; });
  column.y.set(kTop);
  column.width.set_binding([this] { return row_layout_.get().cell(kColumnCell).size; });
  column.height.set(kColumnHeight);

  nickname.font_size.set(theme::text_size::kDetail);
  nickname.font_weight.set(600);
  nickname.color.set(theme::kPrimaryText);
  nickname.overflow.set(ui::TextOverflow::Elide);
  nickname.text.set_binding([this] { return data.get().nickname; });
  role.font_size.set(theme::text_size::kLabel);
  role.color.set(theme::kSecondaryText);
  role.overflow.set(ui::TextOverflow::Elide);
  role.text.set_binding([this] { return data.get().role; });
  // nickname gets cell 0 and role gets cell 1. cell is captured by value, so each binding keeps
  // its own index.
  std::size_t cell = 0;
  for (ui::TextItem* text : {&nickname, &role}) {
    text->y.set_binding([this, cell] { return column_layout_.get().cell(cell).position; });
    text->height.set_binding([this, cell] { return column_layout_.get().cell(cell).size; });
    text->width.set_binding([this] { return column.width.get(); });
    ++cell;
  }

  // Nobody removes themselves; who may remove is only a hint here, the server decides.
  remove.condition.set_binding(
      [this] { return host_->may_remove_members() && data.get().id != host_->signed_in_id(); });
}

void MemberRow::set_up_remove(MemberRowCloseButton& button) {
  button.set_up(host_->ui(), MemberRowCloseButton::kSize);
  button.button.accessible_label.set("Закрыть");
  button.button.root.x.set_binding([this] { return row_layout_.get().cell(kRemoveCell).position; });
  button.button.root.y.set(kTop);
  // A row that shows no real member (a model that answered nothing for its index) asks
  // for nothing.
  button.button.clicked.set_handler([this] {
    // The id is read untracked, so the click handler does not add a dependency on the row data.
    const std::string id = data.get_untracked().id;
    if (readers::is_user_id(id)) {
      host_->remove_member(id);
    }
  });
}

std::vector<ui::SizeLimits> MemberRow::texts(ui::Orientation orientation) const {
  const ui::TextMeasurer* measurer = context().measurer;
  if (measurer == nullptr) {
    ui::fatal("a member row without a text measurer");
  }
  std::vector<ui::SizeLimits> lines;
  for (const ui::TextItem* text : {&nickname, &role}) {
    // Each text is measured with no width limit, so the limits reflect its full natural size
    // before elision.
    lines.push_back(ui::text_limits(*measurer, text->style(), text->text.get(), orientation,
                                    ui::kNoWidthLimit, 0));
  }
  return lines;
}

std::vector<ui::SizeLimits> MemberRow::cells(ui::Orientation orientation) const {
  // Across the row, the text column's limits come from the texts as cross-axis cells. Down the
  // row, they come from stacking the texts with kColumnSpacing.
  const bool across = orientation == ui::Orientation::Horizontal;
  const std::vector<ui::SizeLimits> lines = texts(orientation);
  std::vector<ui::SizeLimits> row{
      ui::fixed_limits(kAvatarSide),
      across ? ui::box_cross_limits(lines, 0, 0)
             : ui::box_limits(lines, kColumnSpacing, 0, 0, ui::BoxAlignment::Centre)};
  // Without a button instance the row has two cells, and row_layout_ spreads the width over only
  // those.
  if (const std::shared_ptr<MemberRowCloseButton> button = remove.instance()) {
    row.push_back(button->size_limits(orientation));
  }
  return row;
}

ui::SizeLimits MemberRow::size_limits(ui::Orientation orientation) const {
  const std::vector<ui::SizeLimits> row = cells(orientation);
  const ui::SizeLimits limits =
      orientation == ui::Orientation::Horizontal
          ? ui::box_limits(row, kRowSpacing, 0, 0, ui::BoxAlignment::Stretch)
          : ui::box_cross_limits(row, kTop, kBottom);
  return ui::normalise_limits(limits);
}

}  // namespace qm::client
