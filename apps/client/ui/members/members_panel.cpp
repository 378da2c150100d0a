/*
 * Builds the members column's geometry and bindings. `init` keeps the host component and the
 * shared UI state, derives the invite and count properties, and then wires the column, the header
 * and footer rows, and the invite card, in that order. Each block takes its geometry from a
 * BoxLayout property (column_, header_row_, footer_row_, card_column_) that is re-solved from its
 * cells. Item positions therefore follow text measurement, panel_height and whether the roster and
 * hint branches exist. The roster and the empty hint place themselves through `placed_cell` when
 * their instances are created. `init` has to run before any binding is read, because the bindings
 * dereference host_ and ui_.
 */
#include "client/ui/members/members_panel.h"

#include <algorithm>
#include <variant>

#include "client/ui/widgets/measurer_of.h"
#include "client/ui/widgets/side_column.h"
#include "client/ui/widgets/theme.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

// Inset, cell width and inset add up to the panel's width: 18 + 196 + 18 = 232. The content
// therefore has equal margins on both sides, and each member row's 196-px width fills a cell.
constexpr float kInset = 18;
constexpr float kCellWidth = 196;
constexpr float kSpacing = 12;
constexpr float kTopPadding = 25;
constexpr float kBottomPadding = 18;
constexpr float kHeaderHeight = 28;
constexpr float kSubtitleHeight = 22;
constexpr float kBadgeWidth = 26;
constexpr float kBadgeHeight = 22;
constexpr float kCardHeight = 158;
constexpr float kCardInset = 15;
// The card's content width is the card minus its inset on both sides: 196 − 2 × 15 = 166. Both the
// texts and the invite button use it.
constexpr float kCardCellWidth = 166;
constexpr float kInviteHeight = 34;
constexpr float kIconSide = 23;
constexpr float kShieldSide = 14;
// The list is the column's only stretching cell. It keeps at least this much height and takes
// whatever the fixed cells, spacing and padding leave of panel_height.
constexpr float kListMinimum = 50;

// The column's cells, all of them; the two branches are present only with their instance.
enum Cell : std::size_t {
  kHeaderCell,
  kSubtitleCell,
  kSeparatorCell,
  kRosterCell,
  kCaptionCell,
  kListCell,
  kHintCell,
  kCardCell,
  kFooterCell,
  // Passed as `.places`, so the solved column keeps a slot for every Cell. An index such as
  // kCardCell stays valid while the roster or hint cells are left out of column_cells.
  kCellCount,
};

// Measures the item's current text in its own style with the host's measurer. Reading `text.text`
// inside a binding makes that binding re-solve when the text changes. width_limit lets wrapped
// text, such as the card body at 166 px, report its wrapped height.
ui::SizeLimits natural(const ui::Component& host, const ui::TextItem& text,
                       ui::Orientation orientation, float width_limit = ui::kNoWidthLimit) {
  return ui::text_limits(measurer_of(host), text.style(), text.text.get(), orientation, width_limit,
                         0);
}

}  // namespace

void MembersEmptyText::init() {
  // Sizes the note to the column's cell width, so the hint lines up with the list above it.
  init_note(kCellWidth);
  text.text.set("Друзья появятся здесь,\nкогда присоединятся к каналу.");
}

void MembersPanel::init(ui::Component& host, UiState& ui) {
  host_ = &host;
  ui_ = &ui;
  // invite_enabled reads invite_available, so both follow `online`, the channel name and, for the
  // enabled one, whether a modal is open.
  invite_available.set_binding([this] { return online.get() && !channel_name.get().empty(); });
  invite_enabled.set_binding([this] { return invite_available.get() && !ui_->modal_open.get(); });
  member_count_text.set_binding([this] {
    const RowModel<MemberEntry> model = members.get();
    // A null model counts as zero, so the badge reads "0" before any members arrive; a model with
    // two rows gives "2".
    return std::to_string(model ? model->row_count() : 0);
  });
  // These helpers dereference host_ and ui_ (list.init, invite.init, text measurement), so the two
  // pointers must be stored before they run.
  init_column();
  init_header_and_footer();
  init_card();
}

// Cells are added in Cell order. The roster cell takes the height of the live roster instance, and
// the hint cell exists only while its instance does. With no channel and no members, for example,
// the roster is left out and the hint is included.
ui::PlacedCells MembersPanel::column_cells() const {
  ui::PlacedCells column;
  column.add(kHeaderCell, ui::fixed_limits(kHeaderHeight));
  column.add(kSubtitleCell, ui::fixed_limits(kSubtitleHeight));
  column.add(kSeparatorCell, ui::fixed_limits(1));
  if (const auto instance = roster.instance()) {
    column.add(kRosterCell, ui::fixed_limits(instance->roster.height()));
  }
  column.add(kCaptionCell, ui::fixed_limits(SectionLabel::kHeight));
  // The only cell with a stretch, so the list absorbs any change in panel height.
  column.add(kListCell, ui::SizeLimits{.min = kListMinimum, .stretch = 1});
  if (empty_hint.instance()) {
    column.add(kHintCell, ui::fixed_limits(MembersEmptyText::kHeight));
  }
  column.add(kCardCell, ui::fixed_limits(kCardHeight));
  column.add(kFooterCell, ui::fixed_limits(kHeaderHeight));
  return column;
}

// Reads column_, so every y binding built on it re-runs when the column is re-solved. That happens
// when the panel height changes, the roster resizes, or a branch appears or goes.
ui::BoxCell MembersPanel::placed_cell(std::size_t cell) const { return column_.get().cell(cell); }

void MembersPanel::init_column() {
  init_side_column(
      {.width = kWidth,
       .spacing = kSpacing,
       .padding_top = kTopPadding,
       .padding_bottom = kBottomPadding,
       .places = kCellCount,
       .rule_x = 0},
      [this] { return panel_height.get(); }, [this] { return column_cells(); }, column_, root,
      left_border);

  // Only y is bound: a cell's position moves when cells above it change, but these cells have
  // fixed heights. With an 800-px panel, the footer sits at 800 − 18 − 28 = 754 and the card at
  // 754 − 12 − 158 = 584.
  auto place = [this](ui::ItemGeometry& item, Cell cell, float height) {
    item.x.set(kInset);
    item.y.set_binding([this, cell] { return placed_cell(cell).position; });
    item.width.set(kCellWidth);
    item.height.set(height);
  };
  place(header, kHeaderCell, kHeaderHeight);
  place(subtitle, kSubtitleCell, kSubtitleHeight);
  place(separator, kSeparatorCell, 1);
  // The SectionLabel's text item is placed, not the label as a whole.
  place(caption.text, kCaptionCell, SectionLabel::kHeight);
  place(card, kCardCell, kCardHeight);
  place(footer, kFooterCell, kHeaderHeight);

  subtitle.font_size.set(theme::text_size::kCaption);
  subtitle.color.set(theme::kSecondaryText);
  subtitle.text.set_binding([this] {
    return std::string(channel_name.get().empty() ? "Выбери канал слева"
                                                  : "Участники выбранного канала");
  });
  separator.background.set(theme::kRule);
  caption.text.text.set("УЧАСТНИКИ");

  // The scroll view's y and height both follow the list cell, so it covers exactly the stretched
  // space.
  list.init(*host_);
  list.root.x.set(kInset);
  list.root.y.set_binding([this] { return placed_cell(kListCell).position; });
  list.root.width.set(kCellWidth);
  list.root.height.set_binding([this] { return placed_cell(kListCell).size; });
  rows.model.set_binding([this] { return members.get(); });
  // Each new row gets this panel as its MemberRowHost before its own `init`. The row's removal
  // button and highlight then use account_id, is_admin, can_manage_channel and
  // request_remove_member.
  rows.row_setup = [this](MemberRow& row) { row.attach(*this); };

  // Flipping either condition creates or drops the instance. column_cells then adds or removes the
  // matching cell, and everything below it shifts.
  roster.condition.set_binding([this] { return !channel_name.get().empty(); });
  empty_hint.condition.set_binding([this] {
    const RowModel<MemberEntry> model = members.get();
    return !model || model->row_count() == 0;
  });
}

void MembersPanel::init_header_and_footer() {
  enum HeaderCell : std::size_t { kTitleCell, kSpacerCell, kBadgeCell };
  enum FooterCell : std::size_t { kShieldCell, kNoteCell };
  // The title takes its natural width, the spacer stretches and the badge is fixed, with 8-px gaps
  // across 196 px. While the title fits, the badge therefore ends flush right at x = 196 − 26 =
  // 170.
  header_row_.set_binding([this] {
    const std::vector<ui::SizeLimits> cells{natural(*host_, title, ui::Orientation::Horizontal),
                                            ui::SizeLimits{.stretch = 1},
                                            ui::fixed_limits(kBadgeWidth)};
    return ui::solve_box(ui::BoxRequest{.length = kCellWidth,
                                        .spacing = 8,
                                        .alignment = ui::BoxAlignment::Stretch,
                                        .cells = cells});
  });
  title.text.set("Свой круг");
  title.font_size.set(theme::text_size::kHeading);
  title.font_weight.set(700);
  title.color.set(theme::kPrimaryText);
  title.x.set_binding([this] { return header_row_.get().cell(kTitleCell).position; });
  title.width.set_binding([this] { return header_row_.get().cell(kTitleCell).size; });
  title.height.set(kHeaderHeight);
  spacer.x.set_binding([this] { return header_row_.get().cell(kSpacerCell).position; });
  spacer.width.set_binding([this] { return header_row_.get().cell(kSpacerCell).size; });
  spacer.height.set(kHeaderHeight);
  badge.x.set_binding([this] { return header_row_.get().cell(kBadgeCell).position; });
  badge.width.set(kBadgeWidth);
  badge.height.set(kBadgeHeight);
  badge.background.set(theme::members::kCountFill);
  badge.border_radius.set(7);
  count.font_size.set(theme::text_size::kCaption);
  count.color.set(theme::members::kCountText);
  count.horizontal_alignment.set(ui::TextHorizontalAlignment::Centre);
  count.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  count.text.set_binding([this] { return member_count_text.get(); });
  // Uses the larger of preferred and min, so the count's box never shrinks below its minimum.
  auto natural_length = [this](ui::Orientation orientation) {
    const ui::SizeLimits limits = natural(*host_, count, orientation);
    return std::max(limits.preferred, limits.min);
  };
  count.width.set_binding([natural_length] { return natural_length(ui::Orientation::Horizontal); });
  count.height.set_binding([natural_length] { return natural_length(ui::Orientation::Vertical); });
  // Centres the count inside the badge; a count 10 px wide sits at (26 − 10) / 2 = 8.
  count.x.set_binding([this] { return (kBadgeWidth - count.width.get()) / 2; });
  count.y.set_binding([this] { return (kBadgeHeight - count.height.get()) / 2; });

  // The shield's fixed 14-px cell comes first, then a 7-px gap, so the note starts at 14 + 7 = 21.
  footer_row_.set_binding([this] {
    const std::vector<ui::SizeLimits> cells{
        ui::fixed_limits(kShieldSide), natural(*host_, footer_note, ui::Orientation::Horizontal)};
    return ui::solve_box(ui::BoxRequest{.length = kCellWidth,
                                        .spacing = 7,
                                        .alignment = ui::BoxAlignment::Stretch,
                                        .cells = cells});
  });
  footer_cell.x.set_binding([this] { return footer_row_.get().cell(kShieldCell).position; });
  footer_cell.width.set(kShieldSide);
  footer_cell.height.set(kHeaderHeight);
  shield.icon_name.set("shield");
  // Centres the 14-px shield vertically in the 28-px footer: (28 − 14) / 2 = 7.
  shield.image.y.set(7);
  shield.image.width.set(kShieldSide);
  shield.image.height.set(kShieldSide);
  footer_note.text.set("Ключ профиля остаётся у тебя");
  footer_note.font_size.set(theme::text_size::kTiny);
  footer_note.color.set(theme::members::kFooterText);
  footer_note.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  footer_note.x.set_binding([this] { return footer_row_.get().cell(kNoteCell).position; });
  footer_note.width.set_binding([this] { return footer_row_.get().cell(kNoteCell).size; });
  footer_note.height.set(kHeaderHeight);
}

void MembersPanel::init_card() {
  enum CardCell : std::size_t { kIconCell, kTitleCell, kBodyCell, kInviteCell };
  card.background.set(theme::members::kInviteCardFill);
  card.border_color.set(theme::members::kInviteCardBorder);
  card.border_width.set(theme::kBorderWidth);
  card.border_radius.set(16);
  card_title.text.set("Вместе лучше");
  card_title.font_size.set(theme::text_size::kMessage);
  card_title.font_weight.set(700);
  card_title.color.set(theme::kPrimaryText);
  card_body.text.set("Одна ссылка — и друг здесь.\nКоличество входов выбираешь ты.");
  card_body.font_size.set(theme::text_size::kCaption);
  card_body.color.set(theme::kSecondaryText);
  card_body.wrap.set(ui::TextWrap::WordWrap);
  // The card column stacks icon, title, body and invite button over 158 px, with 15-px padding at
  // both ends and 9-px gaps. The title lands at 15 + 23 + 9 = 47. The body is measured at 166 px,
  // so its wrapped line count sets its height. With a shorter body, the button rests on the bottom
  // padding at 158 − 15 − 34 = 109.
  card_column_.set_binding([this] {
    const std::vector<ui::SizeLimits> cells{
        ui::fixed_limits(kIconSide), natural(*host_, card_title, ui::Orientation::Vertical),
        natural(*host_, card_body, ui::Orientation::Vertical, kCardCellWidth),
        ui::fixed_limits(kInviteHeight)};
    return ui::solve_box(ui::BoxRequest{.length = kCardHeight,
                                        .spacing = 9,
                                        .padding_start = kCardInset,
                                        .padding_end = kCardInset,
                                        .alignment = ui::BoxAlignment::Stretch,
                                        .cells = cells});
  });
  card_icon.icon_name.set("link");
  card_icon.image.x.set(kCardInset);
  card_icon.image.y.set_binding([this] { return card_column_.get().cell(kIconCell).position; });
  card_icon.image.width.set(kIconSide);
  card_icon.image.height.set(kIconSide);
  // Title and body share x and width; their y and height come from their own card cells.
  for (const auto& [text, cell] :
       {std::pair{&card_title, kTitleCell}, std::pair{&card_body, kBodyCell}}) {
    text->x.set(kCardInset);
    text->width.set(kCardCellWidth);
    text->y.set_binding([this, cell] { return card_column_.get().cell(cell).position; });
    text->height.set_binding([this, cell] { return card_column_.get().cell(cell).size; });
  }

  // The button's size matches the fixed invite cell, 166 × 34, so the card column's solution and
  // the button agree.
  invite.init(*host_, *ui_, ButtonSize{kCardCellWidth, kInviteHeight}, kInviteButtonStyle);
  invite.root.x.set(kCardInset);
  invite.root.y.set_binding([this] { return card_column_.get().cell(kInviteCell).position; });
  // Dimming follows invite_available only; an open modal does not dim the button.
  invite.dimmed.set_binding([this] { return !invite_available.get(); });
  invite.accessible_label.set(std::string(MembersInviteLabel::kText));
  // The panel only forwards the click; whoever binds request_invite decides what happens.
  invite.clicked.set_handler([this] { request_invite.call(); });
}

// Runs through the Conditional's setup lambda for each new roster instance; its y follows
// kRosterCell.
void MembersPanel::place_roster(MembersVoiceRoster& r) {
  r.show_in_column(*ui_, voice_roster, request_user_volume, kInset, kCellWidth,
                   [this] { return placed_cell(kRosterCell).position; });
}

// The hint's y follows kHintCell, which exists only while this instance does.
void MembersPanel::place_empty_hint(MembersEmptyText& text) {
  text.text.x.set(kInset);
  text.text.y.set_binding([this] { return placed_cell(kHintCell).position; });
}

}  // namespace qm::client
