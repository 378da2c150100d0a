#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chat_empty_state.h"
#include "embedded_part.h"
#include "list_rows.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/items.h"
#include "ui/property/callback.h"
#include "ui_state.h"

namespace qm::client {

// The chat column under the header: the hero card (kicker, title and an illustration that
// lifts under the pointer) and, below it, the start marker, the empty state and the message
// list; the intro text sits inside the card. Embedded in its host: its items and its four
// conditionals are the host's. The host places `root` and binds the inputs. UI thread only.
class ConversationArea {
 public:
  ConversationArea() = default;
  ConversationArea(const ConversationArea&) = delete;
  ConversationArea& operator=(const ConversationArea&) = delete;

  ui::Property<std::string> channel_name;
  ui::Property<RowModel<MessageEntry>> messages;
  // The conversation column's width.
  ui::Property<float> width;
  ui::Property<std::string> selected_channel_id;
  ui::Property<bool> online;
  // An action sent to the server is under way.
  ui::Property<bool> busy;

  // Raised by the empty state's buttons; the host opens the matching dialog.
  ui::Callback<void()> request_settings;
  ui::Callback<void()> request_create_channel;
  ui::Callback<void()> request_join_link;
  ui::Callback<void()> request_invite;

  // The column below the header: a position and a height for the card, the start marker,
  // the empty state and the message list, in that order; zeros for an absent one.
  ui::Property<std::vector<float>> layout;

  ui::Property<bool> has_messages;
  ui::Property<float> hero_card_width;
  ui::Property<float> hero_text_width;
  ui::Property<float> hero_card_height;
  // Where the illustration stands in the card, following the pointer over it.
  ui::Property<float> hero_art_x;
  ui::Property<float> hero_art_y;
  // The card's inner column: kicker, title, the intro text while it lives, a filler.
  ui::Property<std::vector<float>> card_layout;

  // In tree order.
  ui::EmptyItem root;
  ui::RectangleItem card;
  ui::Conditional<InterimPart> start_marker;
  ui::Conditional<ChatEmptyState> empty_state{
      [this](ChatEmptyState& state) { place_empty_state(state); }};
  ui::Conditional<InterimPart> message_list;
  ui::ClipItem card_clip;
  ui::TouchAreaItem hover_area;
  ui::OpacityItem art_fade;
  ui::TextItem kicker;
  ui::TextItem hero_title;
  ui::Conditional<InterimPart> intro;
  ui::EmptyItem filler;
  ui::ImageItem art;

  // `host` holds the area; `ui` outlives it.
  void init(ui::Component& host, UiState& ui);

  template <auto Member>
  static ui::NodeDecl declare_tree() {
    using C = ConversationArea;
    using ui::item;
    return item<Member, &C::root>(
        item<Member, &C::card>(), ui::dynamic<Member, &C::start_marker>(),
        ui::dynamic<Member, &C::empty_state>(), ui::dynamic<Member, &C::message_list>(),
        item<Member, &C::card_clip>(
            item<Member, &C::hover_area>(),
            item<Member, &C::art_fade>(ui::accessible_item<Member, &C::art>()),
            ui::accessible_item<Member, &C::kicker>(),
            ui::accessible_item<Member, &C::hero_title>(), ui::dynamic<Member, &C::intro>(),
            item<Member, &C::filler>()));
  }

  // The four conditionals, in the order the host refreshes and numbers them.
  template <auto Member>
  static constexpr auto dynamic_refs() {
    using C = ConversationArea;
    return ui::DynamicParts<ui::MemberPath<Member, &C::intro>{},
                            ui::MemberPath<Member, &C::start_marker>{},
                            ui::MemberPath<Member, &C::empty_state>{},
                            ui::MemberPath<Member, &C::message_list>{}>::kRefs;
  }

  // The host's answers for the area's own items, by the item's address.
  [[nodiscard]] ui::ItemRole item_role(const void* item) const;
  [[nodiscard]] std::optional<std::string> item_a11y_text(const void* item,
                                                          ui::A11yTextKind kind) const;

 private:
  void init_card(ui::Ticker& ticker, const UiState& ui);
  void init_card_layout();
  void init_layout();
  void place_empty_state(ChatEmptyState& state);

  UiState* ui_ = nullptr;
};

}  // namespace qm::client
