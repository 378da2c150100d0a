#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/conversation/chat_empty_state.h"
#include "client/ui/conversation/chat_intro.h"
#include "client/ui/conversation/conversation_host.h"
#include "client/ui/conversation/message_list.h"
#include "client/ui/window/list_rows.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/items.h"
#include "ui/property/callback.h"

namespace qm::client {

// The chat column under the header: the hero card (kicker, title and an illustration that
// lifts under the pointer) and, below it, the start marker, the empty state and the message
// list; the intro text sits inside the card. Embedded in its host: its items and its four
// conditionals are the host's. The host places `root` and binds the inputs. UI thread only.
class ConversationArea final : public ConversationHost {
 public:
  ConversationArea() = default;
  ConversationArea(const ConversationArea&) = delete;
  ConversationArea& operator=(const ConversationArea&) = delete;

  ui::Property<std::string> channel_name;
  // Empty while no channel is selected.
  ui::Property<std::string> selected_channel_id;
  ui::Property<RowModel<MessageEntry>> messages;
  // The conversation column's width.
  ui::Property<float> width;
  ui::Property<bool> online;
  // An action sent to the server is under way.
  ui::Property<bool> busy;

  // Raised by the empty state's buttons; the host opens the matching dialog.
  ui::Callback<void()> request_settings;
  ui::Callback<void()> request_create_channel;
  ui::Callback<void()> request_join_link;
  ui::Callback<void()> request_invite;

  ui::Property<bool> has_messages;
  ui::Property<float> hero_card_width;
  ui::Property<float> hero_text_width;
  ui::Property<float> hero_card_height;
  // Where the illustration stands in the card, following the pointer over it.
  ui::Property<float> hero_art_x;
  ui::Property<float> hero_art_y;
  // The card's inner column: kicker, title, the intro text while it lives, a filler last.
  enum CardCell : std::size_t { kKickerCell, kTitleCell, kIntroCell };
  ui::Property<ui::BoxLayout> card_layout;

  // In tree order.
  ui::EmptyItem root;
  ui::RectangleItem card;
  ui::Conditional<ChatStartMarker> start_marker{
      [this](ChatStartMarker& marker) { marker.attach(*this); }};
  ui::Conditional<ChatEmptyState> empty_state{
      [this](ChatEmptyState& state) { place_empty_state(state); }};
  ui::Conditional<MessageList> message_list{[this](MessageList& list) { place_list(list); }};
  ui::ClipItem card_clip;
  ui::TouchAreaItem hover_area;
  ui::OpacityItem art_fade;
  ui::TextItem kicker;
  ui::TextItem hero_title;
  ui::Conditional<ChatIntroText> intro{[this](ChatIntroText& text) { text.attach(*this); }};
  ui::EmptyItem filler;
  ui::ImageItem art;

  // The column under the header, top to bottom; a part that is not built takes no room.
  enum class Slot : std::uint8_t { Card = 0, StartMarker, EmptyState, MessageList };

  // `host` holds the area; `ui` outlives it.
  void init(ui::Component& host, UiState& ui);

  // What its parts read and ask for.
  [[nodiscard]] const UiState& ui() const override { return *ui_; }
  [[nodiscard]] float column_width() const override { return width.get(); }
  [[nodiscard]] bool channel_selected() const override {
    return !selected_channel_id.get().empty();
  }
  [[nodiscard]] bool connected() const override { return online.get(); }
  [[nodiscard]] bool action_pending() const override { return busy.get(); }
  [[nodiscard]] float start_marker_y() const override { return slot_y(Slot::StartMarker); }
  [[nodiscard]] float intro_y() const override;
  [[nodiscard]] float intro_width() const override { return card_text_width(width.get()); }
  bool note_selected_channel_shown() override {
    return note_shown_channel(selected_channel_id.get_untracked());
  }
  void request(ConversationRequest request) override;

  // Rows in `messages`; no model counts as none. Tracked.
  [[nodiscard]] std::size_t message_count() const;
  // Where the column places `slot`: its y in the area and its height; 0 while it is not built.
  [[nodiscard]] float slot_y(Slot slot) const;
  [[nodiscard]] float slot_height(Slot slot) const;
  // The width of the card's texts in an area `area_width` wide: the card less the text's
  // inset and the room kept for the illustration.
  [[nodiscard]] static float card_text_width(float area_width);

  // Refreshes report the channel they show. True when it is another channel than the last
  // refresh showed (or the first one): the list then opens at the channel's newest message.
  bool note_shown_channel(const std::string& channel_id);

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

  template <auto Member>
  static constexpr auto accessible_parts() {
    using C = ConversationArea;
    return ui::accessible(ui::a11y<Member, &C::art>(), ui::a11y<Member, &C::kicker>(),
                          ui::a11y<Member, &C::hero_title>());
  }

 private:
  void init_card(ui::Ticker& ticker, const UiState& ui);
  void init_card_layout();
  void init_column();
  [[nodiscard]] std::vector<ui::SizeLimits> column_cells() const;
  // Which cell of `column_` holds `slot`, when it is built.
  [[nodiscard]] std::optional<std::size_t> present_cell(Slot slot) const;
  void place_list(MessageList& list);
  void place_empty_state(ChatEmptyState& state);

  UiState* ui_ = nullptr;
  // Position and height of each built part of the column, in slot order.
  ui::Property<ui::BoxLayout> column_;
  std::optional<std::string> shown_channel_;
};

}  // namespace qm::client
