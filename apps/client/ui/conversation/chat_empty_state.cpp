/*
 * Builds the panel shown when the conversation has no messages: a column of icon box, title, body
 * and a row of up to four conditional buttons, all driven by bindings that read the attached
 * ConversationHost. `attach` must come before `init`. `init` binds each button's condition,
 * `init_items` styles and words the items, and `init_layout` binds `text_width`, `column_layout`
 * and `button_row_layout`, from which every item's position and size is read. The same column
 * cells feed `height_for_width` and `size_limits`, so the parent's measurement and the layout
 * inside agree. Button clicks reach the host through weak handles, and a pending action dims every
 * button except setup.
 */
#include "client/ui/conversation/chat_empty_state.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "client/ui/widgets/measurer_of.h"
#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/placed_box.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

// The area's margin on each side plus the column's.
constexpr float kTextInset = 20 + 20 + 18 + 18;
// Left inset of every item in the column; `height_for_width` subtracts it twice before measuring
// text.
constexpr float kColumnPadding = 18;
// The gap between column cells, used both when solving the layout and in `height_for_width`.
constexpr float kColumnSpacing = 14;
// The icon box is a square of this side, pinned both in the column's height cells and in its width
// limits.
constexpr float kIconBoxSide = 54;
// The icon sits 14 in from the box's corner and is 25 wide, so 14 + 25 = 39 of the box's 54 are
// used, leaving 15 on the far side.
constexpr float kIconInset = 14;
constexpr float kIconSide = 25;
constexpr float kButtonSpacing = 9;

// The title and body of one state; the bodies carry an explicit line break and are also
// word-wrapped.
struct StateTexts {
  const char* title;
  const char* body;
};

constexpr StateTexts kOffline{
    "Устроимся поудобнее?",
    "Открой настройки и подключись к серверу.\nТвой профиль уже сохранён на этом компьютере."};
constexpr StateTexts kNoChannel{"Всё начинается с канала",
                                "Создай место для друзей или присоединись\nпо приглашению. "
                                "Каждый канал — ваш маленький мир."};
constexpr StateTexts kEmptyChannel{"Первое слово за тобой",
                                   "Здесь пока тихо. Напиши привет\nили пригласи друга по ссылке."};

// Indices into `column_layout`, in the same order `column_cells` builds its vector; changing one
// order without the other swaps where items land.
enum ColumnCell : std::size_t { kIconBoxCell, kTitleCell, kBodyCell, kRowCell };

}  // namespace

// The four buttons are dynamic children of `button_row`, created and destroyed as their conditions
// change, while the icon, title and body always exist.
ui::NodeDecl ChatEmptyState::declare_tree() {
  using S = ChatEmptyState;
  using ui::dynamic;
  using ui::item;
  return item<&S::root>(
      item<&S::icon_box>(ui::Icon::declare_tree<&S::icon>()), ui::accessible_item<&S::title>(),
      ui::accessible_item<&S::body>(),
      item<&S::button_row>(dynamic<&S::setup_button>(), dynamic<&S::create_channel_button>(),
                           dynamic<&S::have_link_button>(), dynamic<&S::invite_button>()));
}

// Only the icon, title and body are listed here; the buttons are not part of this list.
ui::A11yList ChatEmptyState::accessible_parts() {
  using S = ChatEmptyState;
  return ui::accessible(ui::a11y<&S::icon>(), ui::a11y<&S::title>(), ui::a11y<&S::body>());
}

ConversationHost* ChatEmptyState::area() const {
  // `parent<ui::Component>()` is used as a truth test, so once the state has no parent component
  // every getter below reads as offline, no channel and not busy.
  return area_ != nullptr && parent<ui::Component>() ? area_ : nullptr;
}

std::function<void()> ChatEmptyState::raise_on_area(ConversationRequest request) {
  // The request is captured by value and the state by weak handle; if the state is gone or
  // detached when the click arrives, nothing is raised.
  return [state = weak_from_this(), request] {
    if (const std::shared_ptr<ui::Component> strong = state.lock()) {
      // The cast holds because the weak handle was taken from this ChatEmptyState.
      if (ConversationHost* parent_area = static_cast<ChatEmptyState&>(*strong).area()) {
        parent_area->request(request);
      }
    }
  };
}

// Like `busy` and `channel_selected`, this gives false without an area, which selects the offline
// texts and the setup button.
bool ChatEmptyState::online() const {
  const ConversationHost* parent_area = area();
  return parent_area != nullptr && parent_area->connected();
}

bool ChatEmptyState::busy() const {
  const ConversationHost* parent_area = area();
  return parent_area != nullptr && parent_area->action_pending();
}

bool ChatEmptyState::channel_selected() const {
  const ConversationHost* parent_area = area();
  return parent_area != nullptr && parent_area->channel_selected();
}

const ui::TextMeasurer& ChatEmptyState::measurer() const { return measurer_of(*this); }

void ChatEmptyState::init() {
  // `ui_` is dereferenced later in `set_up_button` whenever a conditional builds a button, so both
  // pointers must already be set here.
  if (area_ == nullptr || ui_ == nullptr) {
    ui::fatal("the chat empty state before its area attached it");
  }
  // The four conditions split the states: offline shows setup alone, online without a channel
  // shows create and have-link, and online with a channel shows invite alone, so at most two
  // buttons exist at once.
  setup_button.condition.set_binding([this] { return !online(); });
  create_channel_button.condition.set_binding([this] { return online() && !channel_selected(); });
  have_link_button.condition.set_binding([this] { return online() && !channel_selected(); });
  invite_button.condition.set_binding([this] { return online() && channel_selected(); });
  init_items();
  init_layout();
}

void ChatEmptyState::init_items() {
  // Chooses the state's texts at each evaluation, with offline taking precedence over a selected
  // channel; it returns a copy of the pointer pair.
  const auto texts = [this] {
    if (!online()) {
      return kOffline;
    }
    return channel_selected() ? kEmptyChannel : kNoChannel;
  };
  icon_box.background.set(theme::conversation::kEmptyIconFill);
  icon_box.border_width.set(theme::kBorderWidth);
  icon_box.border_color.set(theme::conversation::kEmptyIconBorder);
  icon_box.border_radius.set(19);
  // Icon coordinates are relative to the icon box.
  icon.image.x.set(kIconInset);
  icon.image.y.set(kIconInset);
  icon.image.width.set(kIconSide);
  icon.image.height.set(kIconSide);
  // Follows the channel alone: offline over a selected channel still shows the spark.
  icon.icon_name.set_binding(
      [this] { return std::string(channel_selected() ? "spark" : "users"); });

  // Copies the chosen title into a std::string on every evaluation, so the text switches in place
  // when the state changes.
  title.text.set_binding([texts] { return std::string(texts().title); });
  title.font_size.set(theme::text_size::kTitle);
  title.font_weight.set(700);
  title.color.set(theme::kPrimaryText);
  title.horizontal_alignment.set(ui::TextHorizontalAlignment::Centre);
  body.text.set_binding([texts] { return std::string(texts().body); });
  body.font_size.set(theme::text_size::kDetail);
  body.color.set(theme::kSecondaryText);
  body.horizontal_alignment.set(ui::TextHorizontalAlignment::Centre);
  // Only the body wraps; its measured height therefore depends on the width passed to
  // `text_height`.
  body.wrap.set(ui::TextWrap::WordWrap);
}

// Vertical limits of the text laid out at `width`; a narrower width wraps the body onto more lines
// and gives a taller cell.
ui::SizeLimits ChatEmptyState::text_height(const ui::TextItem& text, float width) const {
  return ui::text_limits(measurer(), text.style(), text.text.get(), ui::Orientation::Vertical,
                         width, width);
}

// Four cells in ColumnCell order. The icon box is pinned by equal max and min with no preference,
// and the button row is fixed at kEmptyStateButtonHeight even when no button is built.
std::vector<ui::SizeLimits> ChatEmptyState::column_cells(float width) const {
  return {ui::SizeLimits{.max = kIconBoxSide, .min = kIconBoxSide, .preferred = 0},
          text_height(title, width), text_height(body, width),
          ui::fixed_limits(kEmptyStateButtonHeight)};
}

// For example, a width of 400 measures the texts at 400 - 2 × 18 = 364, and the box limits add the
// 14 spacing between the four cells.
ui::SizeLimits ChatEmptyState::height_for_width(float width) const {
  return ui::normalise_limits(ui::box_limits(column_cells(width - 2 * kColumnPadding),
                                             kColumnSpacing, 0, 0, ui::BoxAlignment::Centre));
}

void ChatEmptyState::init_layout() {
  // The host's column width less kTextInset (76), e.g. 600 - 76 = 524; without an area the base is
  // 0.
  text_width.set_binding([this] {
    const ConversationHost* parent_area = area();
    return (parent_area != nullptr ? parent_area->column_width() : 0.0F) - kTextInset;
  });
  // The four cells are solved along the root's height and centred within it, so spare height falls
  // outside the column rather than between its items.
  column_layout.set_binding([this] {
    const std::vector<ui::SizeLimits> cells = column_cells(text_width.get());
    return ui::solve_box(ui::BoxRequest{.length = root.height.get(),
                                        .spacing = kColumnSpacing,
                                        .alignment = ui::BoxAlignment::Centre,
                                        .cells = cells});
  });
  // Only built buttons get a cell, each at its own Place; `solve_box_in_places` spreads the result
  // over kPlaces places, so `cell(place)` can be read for any of the four.
  button_row_layout.set_binding([this] {
    ui::PlacedCells row;
    const auto add = [&row](Place place, const std::shared_ptr<ui::Component>& button) {
      if (button) {
        row.add(place, ui::normalise_limits(button->size_limits(ui::Orientation::Horizontal)));
      }
    };
    add(kSetup, setup_button.instance());
    add(kCreateChannel, create_channel_button.instance());
    add(kHaveLink, have_link_button.instance());
    add(kInvite, invite_button.instance());
    // The row spans `text_width` with 9 between buttons, centred; e.g. buttons 150 and 170 wide
    // use 150 + 9 + 170 = 329 of 524.
    return ui::solve_box_in_places(ui::BoxRequest{.length = text_width.get(),
                                                  .spacing = kButtonSpacing,
                                                  .alignment = ui::BoxAlignment::Centre,
                                                  .cells = row.cells},
                                   row.places, kPlaces);
  });

  // Each call yields a binding that looks the cell up when it is evaluated, so items follow every
  // re-solve of the column.
  const auto column_y = [this](ColumnCell cell) {
    return [this, cell] { return column_layout.get().cell(cell).position; };
  };
  const auto column_height = [this](ColumnCell cell) {
    return [this, cell] { return column_layout.get().cell(cell).size; };
  };
  const auto width = [this] { return text_width.get(); };
  // Every item is inset 18 from the root's left edge; the icon box keeps its fixed 54 side rather
  // than the text width.
  icon_box.x.set(kColumnPadding);
  icon_box.y.set_binding(column_y(kIconBoxCell));
  icon_box.width.set(kIconBoxSide);
  icon_box.height.set(kIconBoxSide);
  // Title and body share x and width, and take y and height from their own column cells.
  for (const auto& [text, cell] : {std::pair{&title, kTitleCell}, std::pair{&body, kBodyCell}}) {
    text->x.set(kColumnPadding);
    text->y.set_binding(column_y(cell));
    text->width.set_binding(width);
    text->height.set_binding(column_height(cell));
  }
  // The row's fixed height matches its fixed column cell; buttons inside it sit at y 0.
  button_row.x.set(kColumnPadding);
  button_row.y.set_binding(column_y(kRowCell));
  button_row.width.set_binding(width);
  button_row.height.set(kEmptyStateButtonHeight);
}

// Width limits of the column: each text measured on one line with no width limit, the built
// buttons as a row with 9 spacing, and the icon box fixed at 54; `box_cross_limits` combines the
// four with 18 of padding on each side.
ui::SizeLimits ChatEmptyState::column_width_limits() const {
  const auto across = [this](const ui::TextItem& text) {
    return ui::text_limits(measurer(), text.style(), text.text.get(), ui::Orientation::Horizontal,
                           ui::kNoWidthLimit, 0);
  };
  std::vector<ui::SizeLimits> buttons;
  // Only built buttons count, so the width follows the current state's buttons.
  for (const std::shared_ptr<ui::Component>& button :
       {std::shared_ptr<ui::Component>(setup_button.instance()),
        std::shared_ptr<ui::Component>(create_channel_button.instance()),
        std::shared_ptr<ui::Component>(have_link_button.instance()),
        std::shared_ptr<ui::Component>(invite_button.instance())}) {
    if (button) {
      buttons.push_back(ui::normalise_limits(button->size_limits(ui::Orientation::Horizontal)));
    }
  }
  const std::array<ui::SizeLimits, 4> cells{
      ui::fixed_limits(kIconBoxSide), across(title), across(body),
      ui::box_limits(buttons, kButtonSpacing, 0, 0, ui::BoxAlignment::Centre)};
  return ui::box_cross_limits(cells, kColumnPadding, kColumnPadding);
}

// Horizontal returns the cross limits. Vertical measures the column at the preferred width,
// clamped to at least 0, then raises the minimum to 180 and sets stretch 1 so the parent can grow
// it.
ui::SizeLimits ChatEmptyState::size_limits(ui::Orientation orientation) const {
  const ui::SizeLimits across = ui::normalise_limits(column_width_limits());
  if (orientation == ui::Orientation::Horizontal) {
    return across;
  }
  ui::SizeLimits along = height_for_width(std::max(across.preferred, 0.0F));
  along.min = kMinHeight;
  along.stretch = 1;
  return along;
}

template <class Part>
void ChatEmptyState::set_up_button(Part& part, Place place, const ButtonStyle& style) {
  part.set_up(*ui_, {0, kEmptyStateButtonHeight}, style);
  ButtonCore& button = part.button;
  button.root.x.set_binding([this, place] { return button_row_layout.get().cell(place).position; });
  button.root.width.set_binding([this, place] { return button_row_layout.get().cell(place).size; });
  button.root.y.set(0);
}

void ChatEmptyState::set_up_setup_button(EmptyStateSetupButton& button) {
  set_up_button(button, kSetup, kFilledButtonStyle);
  // The accessible label is the same text the visible label shows.
  button.button.accessible_label.set(std::string(EmptyStateSetupLabel::kText));
  // The way out while offline: an action under way does not hold it back.
  button.button.clicked.set_handler(raise_on_area(ConversationRequest::Settings));
}

void ChatEmptyState::set_up_create_channel_button(EmptyStateCreateChannelButton& button) {
  set_up_button(button, kCreateChannel, kFilledButtonStyle);
  button.button.accessible_label.set(std::string(EmptyStateCreateChannelLabel::kText));
  // Dimmed while the host has an action pending; the click handler stays set either way.
  button.button.dimmed.set_binding([this] { return busy(); });
  button.button.clicked.set_handler(raise_on_area(ConversationRequest::CreateChannel));
}

void ChatEmptyState::set_up_have_link_button(EmptyStateHaveLinkButton& button) {
  set_up_button(button, kHaveLink, kQuietButtonStyle);
  button.button.accessible_label.set(std::string(EmptyStateHaveLinkLabel::kText));
  button.button.dimmed.set_binding([this] { return busy(); });
  button.button.clicked.set_handler(raise_on_area(ConversationRequest::JoinLink));
}

// Invite is filled like setup and create-channel; only have-link uses the quiet style.
void ChatEmptyState::set_up_invite_button(EmptyStateInviteButton& button) {
  set_up_button(button, kInvite, kFilledButtonStyle);
  button.button.accessible_label.set(std::string(EmptyStateInviteLabel::kText));
  button.button.dimmed.set_binding([this] { return busy(); });
  button.button.clicked.set_handler(raise_on_area(ConversationRequest::Invite));
}

}  // namespace qm::client
