#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "button_content.h"
#include "embedded_part.h"
#include "icon_button.h"
#include "settings_page.h"
#include "ui/layout/size_limits.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/items.h"
#include "ui/widgets/icon.h"
#include "ui/widgets/text_field.h"

namespace qm::client {

class MainWindow;

class SmileIcon final : public ButtonIcon<SmileIcon, 34> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "smile";
};

class SendIcon final : public ButtonIcon<SendIcon, 36> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "send";
};

// The dialog frame's close icon.
class EmojiButtonCloseIcon final : public ButtonIcon<EmojiButtonCloseIcon, 30> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "close";
};

struct WorkspaceDynamicParts;
struct WorkspaceTeardownOrder;

// The screen of a user past onboarding: the rail, the channel column, the conversation
// column and the members column side by side, the overlay sidebar and the dialog layer over
// them. It reads and writes the main window through its parent link only; once the window
// is gone its bindings read defaults and its actions do nothing.
class WorkspaceScreen final : public ui::ComponentOf<WorkspaceScreen> {
 public:
  using ComponentOf::ComponentOf;

  // Widths the columns switch at: the channel column shows from the first, the members
  // column from the second.
  static constexpr float kChannelColumnFrom = 780;
  static constexpr float kMembersColumnFrom = 1100;

  static ui::NodeDecl declare_tree();
  // Its own thirteen conditionals, then those of the rail, channel column, header, chat and
  // members column.
  static WorkspaceDynamicParts dynamic_parts();
  // The embedded parts' dynamic nodes go before the workspace's own thirteen.
  static WorkspaceTeardownOrder teardown_order();

  void init() override;

  // Layout values the parts read.
  ui::Property<float> conversation_width;
  ui::Property<bool> channel_column_shown;
  ui::Property<bool> members_column_shown;
  ui::Property<bool> emoji_picker_open;
  ui::Property<float> composer_area_height;
  // The composer area's vertical box: the picker row while it lives, the frame, the hints.
  ui::Property<std::vector<float>> composer_area_layout;
  ui::Property<float> dialog_panel_height;
  ui::Property<float> dialog_panel_y;
  // The panel's vertical box (title row, then the content) and the title row's horizontal
  // one: a position and a size per cell.
  ui::Property<std::vector<float>> dialog_panel_layout;
  ui::Property<std::vector<float>> dialog_title_layout;

  ui::Callback<void()> close_dialog;
  ui::Callback<void()> close_button_activated;

  using Rail = EmbeddedPart<ui::RectangleItem, RailShape>;
  using ChannelColumn = EmbeddedPart<ui::RectangleItem, ChannelColumnShape>;
  using ChannelHeader = EmbeddedPart<ui::RectangleItem, ChannelHeaderShape>;
  using Chat = EmbeddedPart<ui::EmptyItem, ChatShape>;
  using MembersColumn = EmbeddedPart<ui::RectangleItem, MembersColumnShape>;

  // In tree order.
  ui::EmptyItem root;
  Rail rail;
  ui::ClipItem channel_wrapper;
  ui::RectangleItem conversation;
  ui::ClipItem members_wrapper;
  ui::Conditional<InterimPart> sidebar;
  ui::OpacityItem dialog_layer;
  ChannelColumn channel_column;
  ChannelHeader header;
  ui::Conditional<InterimPart> banner;
  Chat chat;
  ui::EmptyItem composer_area;
  ui::Conditional<InterimPart> emoji_picker;
  ui::RectangleItem composer_frame;
  ui::EmptyItem hint_row;
  IconButton<SmileIcon> emoji_button;
  ui::EmptyItem input_cell;
  IconButton<SendIcon> send_button;
  ui::ClipItem input_clip;
  ui::ClipItem placeholder_wrapper;
  ui::TextField composer;
  ui::TextItem placeholder;
  ui::TextItem left_hint;
  ui::EmptyItem hint_spacer;
  ui::TextItem right_hint;
  MembersColumn members_column;
  ui::ClipItem layer_visibility;
  ui::RectangleItem backdrop;
  ui::TouchAreaItem backdrop_touch;
  ui::RectangleItem panel;
  ui::TouchAreaItem panel_touch;
  ui::EmptyItem title_row;
  ui::Conditional<SettingsPage> settings_page{[this](SettingsPage& p) { place_dialog_content(p); }};
  ui::Conditional<InterimPart> create_channel_dialog{
      [this](InterimPart& p) { place_dialog_content(p); }};
  ui::Conditional<InterimPart> invite_dialog{[this](InterimPart& p) { place_dialog_content(p); }};
  ui::Conditional<InterimPart> join_link_dialog{
      [this](InterimPart& p) { place_dialog_content(p); }};
  ui::Conditional<InterimPart> channel_admin_dialog{
      [this](InterimPart& p) { place_dialog_content(p); }};
  ui::Conditional<InterimPart> user_volume_popup{
      [this](InterimPart& p) { place_dialog_content(p); }};
  ui::Conditional<InterimPart> confirm_dialog{[this](InterimPart& p) { place_dialog_content(p); }};
  ui::RectangleItem icon_tile;
  ui::TextItem title;
  ui::EmptyItem title_spacer;
  ui::Icon title_icon;
  IconButton<EmojiButtonCloseIcon> close_button;

 private:
  void init_layout();
  void init_composer_area();
  void init_conditions();
  void init_dialog_frame();
  void init_dialog_layout();
  // Puts a dialog's content into the panel's slot below the title row.
  void place_dialog_content(ui::Component& content);
  [[nodiscard]] ui::SizeLimits dialog_content_limits() const;
};

namespace detail {

template <std::size_t... N>
constexpr auto join(const std::array<ui::DynamicRef, N>&... lists) {
  std::array<ui::DynamicRef, (N + ...)> all{};
  std::size_t at = 0;
  ((std::copy(lists.begin(), lists.end(), all.begin() + static_cast<std::ptrdiff_t>(at)), at += N),
   ...);
  return all;
}

using W = WorkspaceScreen;
inline constexpr auto kOwnParts =
    ui::DynamicParts<&W::banner, &W::emoji_picker,
                     ui::MemberPath<&W::emoji_button, &IconButton<SmileIcon>::content>{},
                     ui::MemberPath<&W::send_button, &IconButton<SendIcon>::content>{}, &W::sidebar,
                     ui::MemberPath<&W::close_button, &IconButton<EmojiButtonCloseIcon>::content>{},
                     &W::settings_page, &W::create_channel_dialog, &W::invite_dialog,
                     &W::join_link_dialog, &W::channel_admin_dialog, &W::user_volume_popup,
                     &W::confirm_dialog>::kRefs;
inline constexpr auto kEmbeddedParts =
    join(W::Rail::dynamic_refs<&W::rail>(), W::ChannelColumn::dynamic_refs<&W::channel_column>(),
         W::ChannelHeader::dynamic_refs<&W::header>(), W::Chat::dynamic_refs<&W::chat>(),
         W::MembersColumn::dynamic_refs<&W::members_column>());

}  // namespace detail

struct WorkspaceDynamicParts {
  static constexpr auto kRefs = detail::join(detail::kOwnParts, detail::kEmbeddedParts);
};

struct WorkspaceTeardownOrder {
  static constexpr auto kRefs = detail::join(detail::kEmbeddedParts, detail::kOwnParts);
};

}  // namespace qm::client
