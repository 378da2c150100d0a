/*
 * Lays out the conversation area: a hero card at the top, then a column whose cells are the card
 * plus whichever of the start marker, empty state and message list are built. `init` needs the
 * window's ticker and must run before `place_empty_state`, which reads `ui_`. The message count
 * drives everything: zero shows the intro inside the card, the taller empty look and the empty
 * state, while any message switches to the compact look, the marker and the list. Slot positions
 * come from counting which conditionals exist, so `column_cells` and `present_cell` must keep the
 * same order. Requests from the empty state's buttons go to four callbacks.
 */
#include "client/ui/conversation/conversation_area.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "client/ui/widgets/theme.h"
#include "ui/anim/animated.h"
#include "ui/anim/ticker.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"

namespace qm::client {
namespace {

// Used as the card's x and y, and subtracted twice from the area width for the card, the empty
// state and the list.
constexpr float kCardMargin = 20;
constexpr float kCardRadius = 19;
constexpr float kTextX = 24;
constexpr float kArtWidth = 290;
constexpr float kArtHeight = 174;
// The art's x is the card width less 270: a card 700 wide puts it at 430, and at 436 while
// hovered.
constexpr float kArtInset = 270;
constexpr float kArtLift = 6;
// The art's resting y; hover lifts it by 6 to -11.
constexpr float kArtY = -5;
// Resting art opacity; it fades to 1 while hovered.
constexpr float kArtOpacity = 0.85F;
constexpr float kKickerHeight = 14;
// Same value as ChatIntroText::kHeight, the text placed in this cell.
constexpr float kIntroHeight = 42;
constexpr float kCardSpacing = 8;
constexpr float kCardPaddingBottom = 20;
// A narrow card keeps less room for the illustration beside the texts.
constexpr float kNarrowCard = 500;
// The column under the header: card, then the marker, the empty state or the list.
constexpr float kColumnSpacing = 14;
constexpr float kColumnPaddingTop = 20;
constexpr float kColumnPaddingBottom = 2;

// Per-state look of the card: its height, top padding, title font size and title line height.
struct HeroLook {
  float card_height;
  float padding_top;
  float title_font;
  float title_line;
};
// The empty look is 174 tall against 107 for the chat look, with a larger title.
constexpr HeroLook kEmptyLook{174, 25, 30, 40};
constexpr HeroLook kChatLook{107, 17, 22, 32};

// Duration of the hover lift; zero when motion is off.
constexpr auto kHoverLift = std::chrono::milliseconds(220);

// The card's picture: a cube in two orbits with a sphere, sparkles and dots.
constexpr std::string_view kHeroArtSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="290" height="174" viewBox="0 0 340 200">
<defs>
<linearGradient id="top" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#BA9CFF"/><stop offset="1" stop-color="#6340C0"/></linearGradient>
<linearGradient id="ball" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#FFD1B4"/><stop offset="1" stop-color="#F27A9B"/></linearGradient>
</defs>
<circle cx="212" cy="99" r="79" fill="#B89DFC" opacity="0.06"/>
<ellipse cx="211" cy="105" rx="116" ry="47" transform="rotate(-27 211 105)" fill="none" stroke="#B59BE3" opacity="0.35"/>
<ellipse cx="211" cy="105" rx="92" ry="35" transform="rotate(28 211 105)" fill="none" stroke="#B59BE3" opacity="0.22"/>
<polygon points="143,86 207,50 272,86 207,122" fill="url(#top)"/>
<polygon points="143,86 207,122 207,178 143,142" fill="#6144B2"/>
<polygon points="207,122 272,86 272,142 207,178" fill="#9372E3"/>
<polygon points="166,74 207,51 249,74 207,98" fill="#DDD0FF" opacity="0.7"/>
<polyline points="151,109 207,141 263,109" fill="none" stroke="#CBB6FF" opacity="0.4"/>
<polyline points="151,122 207,154 263,122" fill="none" stroke="#CBB6FF" opacity="0.4"/>
<circle cx="109" cy="126" r="17" fill="url(#ball)"/>
<circle cx="292" cy="62" r="7" fill="#9CE9D0"/>
<polygon points="130,41 133,46 138,49 133,52 130,57 127,52 122,49 127,46" fill="#D0BBFF"/>
<polygon points="282,167 284,170 287,172 284,174 282,177 280,174 277,172 280,170" fill="#D0BBFF"/>
<circle cx="86" cy="78" r="2" fill="#FFFFFF"/>
<circle cx="294" cy="123" r="2" fill="#FFFFFF"/>
<circle cx="176" cy="28" r="2" fill="#BAA1E7"/>
<path d="M58 154H78M68 144V164" fill="none" stroke="#B89CDD" opacity="0.45"/>
</svg>)svg";

// Chosen by `has_messages` everywhere, so card height, padding and title font switch together.
const HeroLook& look(bool has_messages) { return has_messages ? kChatLook : kEmptyLook; }

}  // namespace

// The ticker is checked before anything is bound, since the card's animated bindings need it.
void ConversationArea::init(ui::Component& host, UiState& ui) {
  ui::Ticker* ticker = host.context().ticker;
  if (ticker == nullptr) {
    ui::fatal("the conversation area needs its window's animation clock");
  }
  ui_ = &ui;
  // Shared by the card's look and the empty state's condition.
  has_messages.set_binding([this] { return message_count() > 0; });
  hero_card_width.set_binding([this] { return width.get() - 2 * kCardMargin; });
  hero_text_width.set_binding([this] { return card_text_width(width.get()); });
  hero_card_height.set_binding([this] { return look(has_messages.get()).card_height; });
  init_card(*ticker, ui);
  init_card_layout();
  init_column();
}

// For example, area 800 gives card 760 and text 760 - 24 - 220 = 516, while area 500 gives card
// 460, which is narrow, and text 460 - 24 - 80 = 356.
float ConversationArea::card_text_width(float area_width) {
  const float card = area_width - 2 * kCardMargin;
  return card - kTextX - (card <= kNarrowCard ? 80.0F : 220.0F);
}

// Position of the intro cell in the card layout, read by ChatIntroText for its y.
float ConversationArea::intro_y() const { return card_layout.get().cell(kIntroCell).position; }

// Each case returns at once; a value outside the four does nothing.
void ConversationArea::request(ConversationRequest request) {
  switch (request) {
    case ConversationRequest::Settings:
      request_settings.call();
      return;
    case ConversationRequest::CreateChannel:
      request_create_channel.call();
      return;
    case ConversationRequest::JoinLink:
      request_join_link.call();
      return;
    case ConversationRequest::Invite:
      request_invite.call();
      return;
  }
}

// A null model counts as zero messages.
std::size_t ConversationArea::message_count() const {
  const RowModel<MessageEntry>& model = messages.get();
  return model ? model->row_count() : 0;
}

// True only when `channel_id` differs from the one last noted; noting the same id twice returns
// true, then false.
bool ConversationArea::note_shown_channel(const std::string& channel_id) {
  if (shown_channel_ == channel_id) {
    return false;
  }
  shown_channel_ = channel_id;
  return true;
}

void ConversationArea::init_column() {
  // The intro and the empty state read the count as a float, as the list's model is
  // sized; one message is never "no messages".
  intro.condition.set_binding(
      [this] { return std::abs(static_cast<double>(message_count())) < 1e-6; });
  // The empty state shows at zero messages and the marker and list at more than zero, so the empty
  // state is never built alongside them.
  empty_state.condition.set_binding([this] { return !has_messages.get(); });
  start_marker.condition.set_binding([this] { return message_count() > 0; });
  message_list.condition.set_binding([this] { return message_count() > 0; });
  // The column is solved along the root's height with 20 above, 2 below and 14 between cells.
  column_.set_binding([this] {
    const std::vector<ui::SizeLimits> cells = column_cells();
    return ui::solve_box(ui::BoxRequest{.length = root.height.get(),
                                        .spacing = kColumnSpacing,
                                        .padding_start = kColumnPaddingTop,
                                        .padding_end = kColumnPaddingBottom,
                                        .cells = cells});
  });
}

// Cell order is card, marker, empty state, list, the same order as `built` in `present_cell`. The
// empty state is measured at the card's width with a 180 minimum and stretch 1.
std::vector<ui::SizeLimits> ConversationArea::column_cells() const {
  std::vector<ui::SizeLimits> cells{ui::fixed_limits(hero_card_height.get())};
  if (const auto marker = start_marker.instance()) {
    cells.push_back(marker->size_limits(ui::Orientation::Vertical));
  }
  if (const auto empty = empty_state.instance()) {
    ui::SizeLimits cell = empty->height_for_width(width.get() - 2 * kCardMargin);
    cell.min = ChatEmptyState::kMinHeight;
    cell.stretch = 1;
    cells.push_back(ui::normalise_limits(cell));
  }
  if (const auto list = message_list.instance()) {
    cells.push_back(list->size_limits(ui::Orientation::Vertical));
  }
  return cells;
}

// The slot's value indexes `built`, and its cell is the number of built slots before it. For
// example, the list slot with marker and list built but no empty state gives built {true, true,
// false, true}, and two true before index 3, so cell 2.
std::optional<std::size_t> ConversationArea::present_cell(Slot slot) const {
  const std::array<bool, 4> built{true, start_marker.instance() != nullptr,
                                  empty_state.instance() != nullptr,
                                  message_list.instance() != nullptr};
  const auto at = static_cast<std::size_t>(slot);
  if (!built[at]) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(std::count(built.begin(), built.begin() + at, true));
}

// An absent slot reads 0, as does its height below.
float ConversationArea::slot_y(Slot slot) const {
  const std::optional<std::size_t> cell = present_cell(slot);
  return cell ? column_.get().cell(*cell).position : 0.0F;
}

float ConversationArea::slot_height(Slot slot) const {
  const std::optional<std::size_t> cell = present_cell(slot);
  return cell ? column_.get().cell(*cell).size : 0.0F;
}

// The list keeps at least MessageList::kMinimumLength of width, and its rows follow `messages`.
void ConversationArea::place_list(MessageList& list) {
  list.attach(*this);
  ui::ScrollView& scroll = list.scroll;
  scroll.root.x.set(kCardMargin);
  scroll.root.y.set_binding([this] { return slot_y(Slot::MessageList); });
  scroll.root.width.set_binding(
      [this] { return std::max(width.get() - 2 * kCardMargin, MessageList::kMinimumLength); });
  scroll.root.height.set_binding([this] { return slot_height(Slot::MessageList); });
  list.rows.model.set_binding([this] { return messages.get(); });
}

// Card and clip share one geometry bound to the hero size; the hover area matches that size.
void ConversationArea::init_card(ui::Ticker& ticker, const UiState& ui) {
  for (ui::ItemGeometry* box :
       {static_cast<ui::ItemGeometry*>(&card), static_cast<ui::ItemGeometry*>(&card_clip)}) {
    box->x.set(kCardMargin);
    box->y.set(kCardMargin);
    box->width.set_binding([this] { return hero_card_width.get(); });
    box->height.set_binding([this] { return hero_card_height.get(); });
  }
  card.background.set(theme::conversation::kHeroFill);
  card.border_color.set(theme::conversation::kHeroBorder);
  card.border_width.set(theme::kBorderWidth);
  card.border_radius.set(kCardRadius);
  card_clip.border_radius.set(kCardRadius);
  hover_area.width.set_binding([this] { return hero_card_width.get(); });
  hover_area.height.set_binding([this] { return hero_card_height.get(); });

  // The lift follows the pointer at once while motion is off.
  const auto lift = [&ui] {
    return ui::Transition{
        .delay = std::chrono::milliseconds(0),
        .duration = ui.motion_off.get() ? std::chrono::milliseconds(0) : kHoverLift,
        .easing = ui::Easing::ease_out()};
  };
  // Hover moves the art 6 right and, below, 6 up, animated by `lift`.
  ui::set_animated_binding(
      hero_art_x, ticker,
      [this] {
        return hero_card_width.get() - kArtInset + (hover_area.has_hover.get() ? kArtLift : 0.0F);
      },
      lift);
  ui::set_animated_binding(
      hero_art_y, ticker, [this] { return kArtY - (hover_area.has_hover.get() ? kArtLift : 0.0F); },
      lift);
  ui::set_animated_binding(
      art_fade.opacity, ticker, [this] { return hover_area.has_hover.get() ? 1.0F : kArtOpacity; },
      lift);
  // The fade item carries the animated position, so the art moves with it.
  art_fade.x.set_binding([this] { return hero_art_x.get(); });
  art_fade.y.set_binding([this] { return hero_art_y.get(); });
  art_fade.width.set(kArtWidth);
  art_fade.height.set(kArtHeight);
  art.width.set(kArtWidth);
  art.height.set(kArtHeight);
  art.source.set(std::string(kHeroArtSvg));

  kicker.text.set("МЕНЬШЕ ШУМА. БОЛЬШЕ СВОИХ.");
  kicker.color.set(theme::conversation::kHeroKicker);
  kicker.font_size.set(theme::text_size::kTiny);
  kicker.font_weight.set(600);
  kicker.letter_spacing.set(1.5F);
  // Without a channel name the title uses the gathering wording.
  hero_title.text.set_binding([this] {
    return std::string(channel_name.get().empty() ? "Собери своих." : "Вы на одной волне.");
  });
  hero_title.color.set(theme::conversation::kHeroTitle);
  // Title size follows the look: 30 in the empty look, 22 in the chat look.
  hero_title.font_size.set_binding([this] { return look(has_messages.get()).title_font; });
  hero_title.font_weight.set(800);
  hero_title.letter_spacing.set(-0.7F);
  hero_title.overflow.set(ui::TextOverflow::Elide);
}

void ConversationArea::init_card_layout() {
  card_layout.set_binding([this] {
    const HeroLook& current = look(has_messages.get());
    std::vector<ui::SizeLimits> cells{ui::fixed_limits(kKickerHeight),
                                      ui::fixed_limits(current.title_line)};
    if (intro.instance()) {
      cells.push_back(ui::fixed_limits(kIntroHeight));
    }
    cells.push_back(ui::SizeLimits{});
    return ui::solve_box(ui::BoxRequest{.length = hero_card_height.get(),
                                        .spacing = kCardSpacing,
                                        .padding_start = current.padding_top,
                                        .padding_end = kCardPaddingBottom,
                                        .cells = cells});
  });
  const auto text_width = [this] { return hero_text_width.get(); };
  for (ui::TextItem* text : {&kicker, &hero_title}) {
    text->x.set(kTextX);
    text->width.set_binding(text_width);
  }
  // Kicker and title keep fixed indices; only the cells after them change with the intro.
  kicker.y.set_binding([this] { return card_layout.get().cell(kKickerCell).position; });
  kicker.height.set(kKickerHeight);
  hero_title.y.set_binding([this] { return card_layout.get().cell(kTitleCell).position; });
  hero_title.height.set_binding([this] { return card_layout.get().cell(kTitleCell).size; });
  // The filler is the last cell, after the intro text while it lives.
  filler.x.set(kTextX);
  filler.width.set_binding(text_width);
  // The last cell is the filler, whether or not the intro exists; an empty layout yields a default
  // cell.
  const auto filler_cell = [this] {
    const ui::BoxLayout& layout = card_layout.get();
    return layout.cell_count() == 0 ? ui::BoxCell{} : layout.cell(layout.cell_count() - 1);
  };
  filler.y.set_binding([filler_cell] { return filler_cell().position; });
  filler.height.set_binding([filler_cell] { return filler_cell().size; });
}

// Stops fatally if `init` has not run, since `attach` needs `ui_`; then binds the state's root to
// the empty-state slot, inset by the card margin.
void ConversationArea::place_empty_state(ChatEmptyState& state) {
  if (ui_ == nullptr) {
    ui::fatal("the chat empty state before its area was set up");
  }
  state.attach(*this, *ui_);
  state.root.x.set(kCardMargin);
  state.root.width.set_binding([this] { return width.get() - 2 * kCardMargin; });
  state.root.y.set_binding([this] { return slot_y(Slot::EmptyState); });
  state.root.height.set_binding([this] { return slot_height(Slot::EmptyState); });
}

}  // namespace qm::client
