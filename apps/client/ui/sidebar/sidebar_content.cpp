/*
 * Lays out the sidebar's channel column as a vertical box. It holds fixed cells, a stretching
 * channel list, and optional cells that exist only while their condition holds. A voice card has
 * its own row box, and a footer row shows the account. `init` stores the host and UI state,
 * derives the enabled flags, then wires the column, rows, buttons, voice card and footer; each
 * later step reads `host_` or `ui_`, so those two lines must come first. The `place_*` methods
 * position the optional parts, and `present` drops absent ones so the column keeps no space for
 * them.
 */
#include "client/ui/sidebar/sidebar_content.h"

#include <algorithm>

#include "client/ui/widgets/measurer_of.h"
#include "client/ui/widgets/motion.h"
#include "client/ui/widgets/side_column.h"
#include "client/ui/widgets/theme.h"
#include "ui/anim/animated.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

constexpr float kInset = 16;
// Each cell spans the column less a 16-px inset on each side; the inset is also every cell's x.
constexpr float kCellWidth = SidebarContent::kWidth - 2 * kInset;
constexpr float kSpacing = 10;
constexpr float kTopPadding = 22;
constexpr float kBottomPadding = 16;
// The list never gets less than this. Because it is the one stretching cell, it absorbs any spare
// height in the column.
constexpr float kListMinimum = 70;
constexpr float kVoiceCardHeight = 125;
// Card height used while `voice_connected` is true. `column_cells` and the card's own height
// binding must both use it.
constexpr float kVoiceCardInVoiceHeight = 151;
constexpr float kCardPadding = 12;
// In a window shorter than this, the welcome card, the note and the empty-list text are all left
// out.
constexpr float kMinimumHeightForWelcome = 710;

// Fixed cell heights, in column order; the list's entry is its minimum.
constexpr float kCellHeights[] = {28,
                                  18,
                                  11,
                                  SidebarWelcomeCard::kHeight,
                                  SidebarNote::kHeight,
                                  30,
                                  kListMinimum,
                                  ChannelListEmptyText::kHeight,
                                  34,
                                  0,
                                  0,
                                  1,
                                  56};

// Gives a text's unconstrained natural size along one orientation, measured with the host's
// measurer, style and current text. Because it reads `text.get()`, a binding that calls it follows
// the text.
ui::SizeLimits natural(const ui::Component& host, const ui::TextItem& text,
                       ui::Orientation orientation) {
  return ui::text_limits(measurer_of(host), text.style(), text.text.get(), orientation,
                         ui::kNoWidthLimit, 0);
}

}  // namespace

// Two boxes lay out the card. A horizontal row holds the icon and a text column, with 10-px
// spacing inside 12-px padding. A vertical stack holds the title and subtitle inside the 34-px
// column.
void SidebarWelcomeCard::init() {
  card.width.set(kCellWidth);
  card.height.set(kHeight);
  card.background.set(theme::sidebar::kWelcomeFill);
  card.border_radius.set(13);
  icon.icon_name.set("spark");
  icon.image.y.set(12);
  icon.image.width.set(21);
  icon.image.height.set(21);
  title.text.set("Маленький круг");
  title.color.set(theme::sidebar::kWelcomeTitle);
  title.font_size.set(theme::text_size::kDetail);
  title.font_weight.set(600);
  subtitle.text.set("Большие разговоры");
  subtitle.color.set(theme::sidebar::kWelcomeText);
  subtitle.font_size.set(theme::text_size::kCaption);
  // Recomputed when either text changes, because `cells` measures both texts.
  row_.set_binding([this] {
    const std::vector<ui::SizeLimits> row = cells();
    return ui::solve_box(ui::BoxRequest{.length = kCellWidth,
                                        .spacing = 10,
                                        .padding_start = 12,
                                        .padding_end = 12,
                                        .alignment = ui::BoxAlignment::Stretch,
                                        .cells = row});
  });
  lines_.set_binding([this] {
    const std::vector<ui::SizeLimits> texts{natural(*this, title, ui::Orientation::Vertical),
                                            natural(*this, subtitle, ui::Orientation::Vertical)};
    return ui::solve_box(ui::BoxRequest{
        .length = 34, .spacing = 3, .alignment = ui::BoxAlignment::Stretch, .cells = texts});
  });
  // The icon and column take their x from the solved row; the column's width is whatever the row
  // leaves after the fixed icon.
  icon.image.x.set_binding([this] { return row_.get().cell(kIconCell).position; });
  column.x.set_binding([this] { return row_.get().cell(kColumnCell).position; });
  column.y.set(12);
  column.width.set_binding([this] { return row_.get().cell(kColumnCell).size; });
  column.height.set(34);
  // `cell` counts loop passes, so the title takes `lines_` cell 0 and the subtitle cell 1. Each
  // lambda captures its own copy of the count.
  std::size_t cell = 0;
  for (ui::TextItem* text : {&title, &subtitle}) {
    text->y.set_binding([this, cell] { return lines_.get().cell(cell).position; });
    text->height.set_binding([this, cell] { return lines_.get().cell(cell).size; });
    text->width.set_binding([this] { return column.width.get(); });
    ++cell;
  }
}

// Returns the icon's fixed 21 px, then a column whose limits come from `box_cross_limits` over
// both texts' natural widths.
std::vector<ui::SizeLimits> SidebarWelcomeCard::cells() const {
  const std::vector<ui::SizeLimits> texts{natural(*this, title, ui::Orientation::Horizontal),
                                          natural(*this, subtitle, ui::Orientation::Horizontal)};
  return {ui::fixed_limits(21), ui::box_cross_limits(texts, 0, 0)};
}

// Height is always the fixed card height. Width uses the same cells, the 10-px spacing and the
// 12-px padding as `row_` in `init`, so the two must change together.
ui::SizeLimits SidebarWelcomeCard::size_limits(ui::Orientation orientation) const {
  if (orientation == ui::Orientation::Vertical) {
    return ui::fixed_limits(kHeight);
  }
  const std::vector<ui::SizeLimits> row = cells();
  return ui::normalise_limits(ui::box_limits(row, 10, 12, 12, ui::BoxAlignment::Stretch));
}

// The note is as wide as a column cell.
void ChannelListEmptyText::init() { init_note(kCellWidth); }

void SidebarContent::init(ui::Component& host, UiState& ui) {
  host_ = &host;
  ui_ = &ui;
  // Creating and joining share one rule: online and not busy. Joining voice also needs a non-empty
  // open channel id.
  create_enabled.set_binding([this] { return online.get() && !busy.get(); });
  join_enabled.set_binding([this] { return online.get() && !busy.get(); });
  can_join_voice.set_binding(
      [this] { return online.get() && !channel_id.get().empty() && !busy.get(); });
  // Every step below reads `host_` or `ui_`, which are set above.
  init_column();
  init_rows();
  init_buttons();
  init_voice_card();
  init_footer();
}

// An optional cell counts as present only while its item has an instance; every other cell always
// does.
bool SidebarContent::present(Cell cell) const {
  switch (cell) {
    case kWelcomeCell:
      return welcome_card.instance() != nullptr;
    case kNoteCell:
      return welcome_note.instance() != nullptr;
    case kEmptyTextCell:
      return empty_text.instance() != nullptr;
    case kRosterCell:
      return roster.instance() != nullptr;
    default:
      return true;
  }
}

// Walks every Cell from the header to the last in enum order and skips absent ones. Each cell is
// added under its own Cell value, which `placed_cell` looks up. So the list is still found as
// `kListCell` when the welcome cells before it are gone.
ui::PlacedCells SidebarContent::column_cells() const {
  ui::PlacedCells column;
  for (std::size_t c = kHeaderCell; c < kCellCount; ++c) {
    const auto cell = static_cast<Cell>(c);
    if (!present(cell)) {
      continue;
    }
    switch (cell) {
      case kListCell:
        // The list's minimum, with stretch 1. No other cell here stretches, so all spare height
        // goes to the list.
        column.add(cell, ui::SizeLimits{.min = kListMinimum, .stretch = 1});
        break;
      case kRosterCell:
        // Sized by the roster's own height, so the column makes room for the roster's contents.
        column.add(cell, ui::fixed_limits(roster.instance()->roster.height()));
        break;
      case kVoiceCardCell:
        // Must match `voice_card.height`'s binding in `init_column`, or the card's drawn height
        // would differ from its cell.
        column.add(cell, ui::fixed_limits(voice_connected.get() ? kVoiceCardInVoiceHeight
                                                                : kVoiceCardHeight));
        break;
      default:
        column.add(cell, ui::fixed_limits(kCellHeights[c]));
    }
  }
  return column;
}

// Reads the solved column, so any binding that calls this recomputes when the column is solved
// again.
ui::BoxCell SidebarContent::placed_cell(Cell cell) const { return column_.get().cell(cell); }

// Every column item sits at the inset with the cell width; only y follows the solved column. The
// list, roster and voice card get their heights elsewhere. Every other cell takes
// `kCellHeights[cell]`, so that array's order must follow the Cell enum.
void SidebarContent::place_in_column(ui::ItemGeometry& item, Cell cell) {
  item.x.set(kInset);
  item.y.set_binding([this, cell] { return placed_cell(cell).position; });
  item.width.set(kCellWidth);
  if (cell != kListCell && cell != kRosterCell && cell != kVoiceCardCell) {
    item.height.set(kCellHeights[cell]);
  }
}

void SidebarContent::init_column() {
  // `column_` is bound to a box solved from the window height and `column_cells`, with
  // `kCellCount` places. `rule_x` is the column's last pixel, where the edge rule sits.
  init_side_column(
      {.width = kWidth,
       .spacing = kSpacing,
       .padding_top = kTopPadding,
       .padding_bottom = kBottomPadding,
       .places = kCellCount,
       .rule_x = kWidth - 1},
      [this] { return window_height.get(); }, [this] { return column_cells(); }, column_, root,
      edge);

  place_in_column(header, kHeaderCell);
  place_in_column(tagline, kTaglineCell);
  place_in_column(spacer, kSpacerCell);
  place_in_column(heading_row, kHeadingCell);
  place_in_column(list.root, kListCell);
  // The list is the one placed item whose height follows its solved cell, since its cell
  // stretches.
  list.root.height.set_binding([this] { return placed_cell(kListCell).size; });
  place_in_column(join_button.root, kJoinCell);
  place_in_column(voice_card, kVoiceCardCell);
  voice_card.height.set_binding(
      [this] { return voice_connected.get() ? kVoiceCardInVoiceHeight : kVoiceCardHeight; });
  place_in_column(separator, kSeparatorCell);
  separator.background.set(theme::kRule);
  place_in_column(footer, kFooterCell);

  tagline.text.set("ТВОЁ МЕСТО. ТВОИ ЛЮДИ.");
  tagline.font_size.set(theme::text_size::kTiny);
  tagline.color.set(theme::kSecondaryText);
  tagline.letter_spacing.set(1.2F);

  // Header row: the brand at its natural width, a stretching gap, then the 24-px badge. Because
  // the gap takes the rest of `kCellWidth`, the badge ends at the cell's right edge.
  enum HeaderCell : std::size_t { kBrandCell, kBrandSpaceCell, kBadgeCell };
  header_row_.set_binding([this] {
    const std::vector<ui::SizeLimits> cells{natural(*host_, brand, ui::Orientation::Horizontal),
                                            ui::SizeLimits{.stretch = 1}, ui::fixed_limits(24)};
    return ui::solve_box(ui::BoxRequest{.length = kCellWidth,
                                        .spacing = 6,
                                        .alignment = ui::BoxAlignment::Stretch,
                                        .cells = cells});
  });
  brand.text.set("Quillmoor");
  brand.font_size.set(theme::text_size::kDisplay);
  brand.font_weight.set(800);
  brand.color.set(theme::kPrimaryText);
  brand.letter_spacing.set(-0.8F);
  brand.height.set(28);
  brand.x.set_binding([this] { return header_row_.get().cell(kBrandCell).position; });
  brand.width.set_binding([this] { return header_row_.get().cell(kBrandCell).size; });
  brand_space.x.set_binding([this] { return header_row_.get().cell(kBrandSpaceCell).position; });
  brand_space.width.set_binding([this] { return header_row_.get().cell(kBrandSpaceCell).size; });
  badge.x.set_binding([this] { return header_row_.get().cell(kBadgeCell).position; });
  badge.width.set(24);
  badge.height.set(18);
  badge.background.set(theme::sidebar::kCountFill);
  badge.border_radius.set(5);
  badge_text.text.set("α");
  badge_text.font_size.set(theme::text_size::kSmall);
  badge_text.color.set(theme::sidebar::kCountText);
  badge_text.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  // Takes the larger of preferred and minimum so the badge text is never below its minimum. The x
  // and y bindings below then centre it in the 24 × 18 badge; for example, a text 10 px wide gets
  // x = (24 − 10) / 2 = 7.
  const auto natural_length = [this](ui::Orientation orientation) {
    const ui::SizeLimits limits = natural(*host_, badge_text, orientation);
    return std::max(limits.preferred, limits.min);
  };
  badge_text.width.set_binding(
      [natural_length] { return natural_length(ui::Orientation::Horizontal); });
  badge_text.height.set_binding(
      [natural_length] { return natural_length(ui::Orientation::Vertical); });
  badge_text.x.set_binding([this] { return (24 - badge_text.width.get()) / 2; });
  badge_text.y.set_binding([this] { return (18 - badge_text.height.get()) / 2; });

  heading.text.text.set("ТВОИ КАНАЛЫ");
  // The heading leaves 30 px on the right for the create button, which sits at `kCellWidth` − 30.
  heading.text.width.set(kCellWidth - 30);

  // Welcome parts show only in a tall window with no channel open. For example, a 700-px window
  // hides them even when no channel is open.
  const auto welcome = [this] {
    return window_height.get() >= kMinimumHeightForWelcome && channel_id.get().empty();
  };
  welcome_card.condition.set_binding(welcome);
  welcome_note.condition.set_binding(welcome);
  // Shows when the model is missing or has no rows and the window is tall enough. Unlike the
  // welcome parts, it ignores whether a channel is open.
  empty_text.condition.set_binding([this] {
    const RowModel<ChannelEntry> model = channel_list.get();
    return (!model || model->row_count() == 0) && window_height.get() >= kMinimumHeightForWelcome;
  });
  // The roster exists only while a channel is open; its cell then enters `column_cells`, and the
  // list shrinks to make room.
  roster.condition.set_binding([this] { return !channel_id.get().empty(); });
}

void SidebarContent::init_rows() {
  list.init(*host_);
  rows.model.set_binding([this] { return channel_list.get(); });
  // Each row is given this content as its host, which `ChannelRow::init` requires.
  rows.row_setup = [this](ChannelRow& row) { row.attach(*this); };
}

void SidebarContent::init_buttons() {
  create_button.init(*host_, *ui_, ButtonSize{30, 30});
  create_button.root.x.set(kCellWidth - 30);
  create_button.dimmed.set_binding([this] { return !create_enabled.get(); });
  create_button.accessible_label.set("Создать канал");
  create_button.clicked.set_handler([this] { open_create_channel.call(); });

  // The cell width, but at least 64 px.
  join_button.init(*host_, *ui_, ButtonSize{std::max(64.0F, kCellWidth), 34}, kQuietButtonStyle);
  join_button.dimmed.set_binding([this] { return !join_enabled.get(); });
  join_button.accessible_label.set(std::string(SidebarJoinLinkLabel::kText));
  join_button.clicked.set_handler([this] { open_join_link.call(); });

  settings_button.init(*host_, *ui_, ButtonSize{30, 34});
  settings_button.accessible_label.set("Настройки");
  settings_button.clicked.set_handler([this] { open_settings.call(); });
}

void SidebarContent::init_voice_card() {
  // The voice card's animations need the window's ticker; without one, `init` stops with a fatal
  // error.
  ui::Ticker* ticker = host_->context().ticker;
  if (ticker == nullptr) {
    ui::fatal("the voice card needs its window's animation clock");
  }
  voice_card.border_width.set(theme::kBorderWidth);
  voice_card.border_radius.set(15);
  // Fill and border both animate between the idle and live colours whenever `voice_connected`
  // flips, using the transition built from `ui_`.
  const auto transition = [this] { return icon_button_transition(*ui_); };
  ui::set_animated_binding(
      voice_card.background, *ticker,
      [this] {
        return ui::Brush(voice_connected.get() ? theme::sidebar::kVoiceCardLiveFill
                                               : theme::sidebar::kVoiceCardFill);
      },
      transition);
  ui::set_animated_binding(
      voice_card.border_color, *ticker,
      [this] {
        return ui::Brush(voice_connected.get() ? theme::sidebar::kVoiceCardLiveBorder
                                               : theme::sidebar::kVoiceCardBorder);
      },
      transition);

  // The inner width leaves 12 px of padding on each side of the card.
  constexpr float kInnerWidth = kCellWidth - 2 * kCardPadding;
  voice_title_row.x.set(kCardPadding);
  voice_title_row.y.set(kCardPadding);
  voice_title_row.width.set(kInnerWidth);
  voice_title_row.height.set(23);
  voice_icon.icon_name.set("headphones");
  // At the top of the 23-px row, not centred like the title beside it.
  voice_icon.image.width.set(19);
  voice_icon.image.height.set(19);
  // The title starts past the 19-px icon plus an 8-px gap.
  voice_title.x.set(19 + 8);
  voice_title.width.set(kInnerWidth - 19 - 8);
  voice_title.height.set(23);
  voice_title.font_size.set(theme::text_size::kDetail);
  voice_title.font_weight.set(600);
  voice_title.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  voice_title.text.set_binding([this] {
    return std::string(voice_connected.get() ? "Вы в разговоре" : "Голосовая комната");
  });
  voice_title.color.set_binding(
      [this] { return ui::Brush(voice_connected.get() ? theme::kOnline : theme::kPrimaryText); });
  voice_status_text.x.set(kCardPadding);
  // Example: the status text starts 12 + 23 + 8 = 43 px from the card's top, below the title row.
  voice_status_text.y.set(kCardPadding + 23 + 8);
  voice_status_text.width.set(kInnerWidth);
  voice_status_text.height.set(28);
  voice_status_text.font_size.set(theme::text_size::kCaption);
  voice_status_text.color.set(theme::kSecondaryText);
  voice_status_text.wrap.set(ui::TextWrap::WordWrap);
  voice_status_text.text.set_binding([this] { return voice_status.get(); });

  // The bar and the join panel both send clicks through these signals, so either one reaches
  // `toggle_voice`.
  voice_clicked.set_handler([this] { toggle_voice.call(); });
  mute_clicked.set_handler([this] { toggle_mute.call(); });
  sound_clicked.set_handler([this] { toggle_sound.call(); });
  // Solves the rows within the card's current height, with 8-px spacing and 12-px padding. Rows go
  // in with their CardRow places, so `cell(row)` finds each row by its own value whichever
  // optional rows are absent.
  card_rows_.set_binding([this] {
    const ui::PlacedCells rows = card_cells();
    return ui::solve_box_in_places(ui::BoxRequest{.length = voice_card.height.get(),
                                                  .spacing = 8,
                                                  .padding_start = kCardPadding,
                                                  .padding_end = kCardPadding,
                                                  .alignment = ui::BoxAlignment::Stretch,
                                                  .cells = rows.cells},
                                   rows.places, kCardRowCount);
  });
  // The bar and the microphone line exist while connected; the join panel exists only while not.
  voice_bar.condition.set_binding([this] { return voice_connected.get(); });
  join_panel.condition.set_binding([this] { return !voice_connected.get(); });
  microphone_status.condition.set_binding([this] { return voice_connected.get(); });
}

// The rows as they stand: while the refresh swaps the panel for the bar the card may hold
// both for a moment, and each keeps its own place.
ui::PlacedCells SidebarContent::card_cells() const {
  ui::PlacedCells rows;
  rows.add(kTitleRow, ui::fixed_limits(voice_title_row.height.get()));
  rows.add(kStatusRow, ui::fixed_limits(voice_status_text.height.get()));
  // Optional rows are added only while instantiated, each with its own vertical limits.
  if (const auto bar = voice_bar.instance()) {
    rows.add(kBarRow, bar->size_limits(ui::Orientation::Vertical));
  }
  if (const auto panel = join_panel.instance()) {
    rows.add(kPanelRow, panel->size_limits(ui::Orientation::Vertical));
  }
  if (const auto status = microphone_status.instance()) {
    rows.add(kMicrophoneRow, status->size_limits(ui::Orientation::Vertical));
  }
  return rows;
}

// Card items sit inside the padding at the inner width, and y follows the solved card rows. Height
// is left to each caller.
void SidebarContent::place_in_card(ui::ItemGeometry& item, CardRow row) {
  item.x.set(kCardPadding);
  item.y.set_binding([this, row] { return card_rows_.get().cell(row).position; });
  item.width.set(kCellWidth - 2 * kCardPadding);
}

void SidebarContent::place_voice_bar(VoiceControlBar& bar) {
  bar.set_up(*ui_);
  place_in_card(bar.root, kBarRow);
  // The bar mirrors the column's mute and sound state and forwards its three actions through the
  // card's signals.
  bar.muted.set_binding([this] { return mic_muted.get(); });
  bar.sound_off.set_binding([this] { return sound_off.get(); });
  bar.toggle_mute.set_handler([this] { mute_clicked.call(); });
  bar.toggle_sound.set_handler([this] { sound_clicked.call(); });
  bar.toggle_voice.set_handler([this] { voice_clicked.call(); });
}

void SidebarContent::place_join_panel(VoiceJoinPanel& panel) {
  // The inputs are bound before `set_up` runs, and `set_up` receives the card's inner width.
  panel.voice_connecting.set_binding([this] { return voice_connecting.get(); });
  panel.can_join_voice.set_binding([this] { return can_join_voice.get(); });
  panel.set_up(*ui_, kCellWidth - 2 * kCardPadding);
  place_in_card(panel.button.root, kPanelRow);
  panel.button.clicked.set_handler([this] { voice_clicked.call(); });
}

void SidebarContent::place_microphone_status(VoiceMicStatusText& status) {
  ui::TextItem& line = status.text;
  place_in_card(line, kMicrophoneRow);
  // Only the microphone line takes its height from its solved row.
  line.height.set_binding([this] { return card_rows_.get().cell(kMicrophoneRow).size; });
  // The text follows the mute state, the sound state and the voice level together.
  line.text.set_binding([this] {
    return std::string(microphone_status_text(mic_muted.get(), sound_off.get(), voice_level.get()));
  });
}

void SidebarContent::init_footer() {
  enum FooterCell : std::size_t { kAvatarCell, kNameColumnCell, kSettingsCell };
  // Footer row: a 38-px avatar, a stretching name column and the 30-px settings button, with 10-px
  // gaps. Example: for a cell width L, the name column gets L − 38 − 30 − 20.
  footer_row_.set_binding([this] {
    const std::vector<ui::SizeLimits> cells{ui::fixed_limits(38), ui::SizeLimits{.stretch = 1},
                                            ui::fixed_limits(30)};
    return ui::solve_box(ui::BoxRequest{.length = kCellWidth,
                                        .spacing = 10,
                                        .alignment = ui::BoxAlignment::Stretch,
                                        .cells = cells});
  });
  avatar.square.x.set_binding([this] { return footer_row_.get().cell(kAvatarCell).position; });
  // The avatar, name column and settings button all sit 8 px below the footer cell's top.
  avatar.square.y.set(8);
  name_column.x.set_binding([this] { return footer_row_.get().cell(kNameColumnCell).position; });
  name_column.y.set(8);
  name_column.width.set_binding([this] { return footer_row_.get().cell(kNameColumnCell).size; });
  name_column.height.set(48);
  settings_button.root.x.set_binding(
      [this] { return footer_row_.get().cell(kSettingsCell).position; });
  settings_button.root.y.set(8);

  name.font_size.set(theme::text_size::kBody);
  name.font_weight.set(600);
  name.color.set(theme::kPrimaryText);
  name.overflow.set(ui::TextOverflow::Elide);
  name.text.set_binding([this] { return nickname.get(); });
  role_line.font_size.set(theme::text_size::kLabel);
  role_line.overflow.set(ui::TextOverflow::Elide);
  // Admins see a fixed role word in the accent colour; everyone else sees the short account
  // caption.
  role_line.text.set_binding(
      [this] { return is_admin.get() ? std::string("Администратор") : profile_caption.get(); });
  role_line.color.set_binding(
      [this] { return ui::Brush(is_admin.get() ? theme::kAccent : theme::kSecondaryText); });
  // Stacks the name and role at their natural heights in the 48-px column, with 4-px spacing.
  name_lines_.set_binding([this] {
    const std::vector<ui::SizeLimits> lines{natural(*host_, name, ui::Orientation::Vertical),
                                            natural(*host_, role_line, ui::Orientation::Vertical)};
    return ui::solve_box(ui::BoxRequest{
        .length = 48, .spacing = 4, .alignment = ui::BoxAlignment::Stretch, .cells = lines});
  });
  // As in the welcome card, `cell` gives the name `name_lines_` cell 0 and the role cell 1.
  std::size_t cell = 0;
  for (ui::TextItem* text : {&name, &role_line}) {
    text->y.set_binding([this, cell] { return name_lines_.get().cell(cell).position; });
    text->height.set_binding([this, cell] { return name_lines_.get().cell(cell).size; });
    text->width.set_binding([this] { return name_column.width.get(); });
    ++cell;
  }
}

void SidebarContent::place_empty_text(ChannelListEmptyText& text) {
  place_in_column(text.text, kEmptyTextCell);
  // The message depends only on whether the client is online.
  text.text.text.set_binding([this] {
    return std::string(online.get() ? "Создай свой первый канал\nили прими приглашение."
                                    : "Подключись, чтобы увидеть\nсвои каналы.");
  });
}

void SidebarContent::place_roster(SidebarVoiceRoster& r) {
  // The roster is placed at the column's roster cell through a position callback, and its volume
  // requests go to `open_user_volume`.
  r.show_in_column(*ui_, voice_roster, open_user_volume, kInset, kCellWidth,
                   [this] { return placed_cell(kRosterCell).position; });
}

}  // namespace qm::client
