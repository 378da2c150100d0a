#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/conversation/composer_controls.h"
#include "client/ui/conversation/conversation_area.h"
#include "client/ui/conversation/emoji_picker.h"
#include "client/ui/dialogs/channel_admin_dialog.h"
#include "client/ui/dialogs/confirm_dialog.h"
#include "client/ui/dialogs/create_channel_dialog.h"
#include "client/ui/dialogs/hosted_dialog.h"
#include "client/ui/dialogs/invite_dialog.h"
#include "client/ui/dialogs/join_link_dialog.h"
#include "client/ui/members/members_panel.h"
#include "client/ui/settings/settings_page.h"
#include "client/ui/sidebar/sidebar.h"
#include "client/ui/sidebar/sidebar_content.h"
#include "client/ui/state/window_states.h"
#include "client/ui/voice/user_volume_popup.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/workspace/channel_header.h"
#include "client/ui/workspace/notice_banner.h"
#include "client/ui/workspace/workspace_rail.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/size_limits.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/items.h"
#include "ui/widgets/icon.h"
#include "ui/widgets/text_field.h"

namespace qm::client {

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
// them. It reads and writes the window state the main window hands it, and hands each part
// and dialog the areas that part needs.
class WorkspaceScreen final : public ui::ComponentOf<WorkspaceScreen>,
                              public NoticeBannerHost,
                              public EmojiPickerHost {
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

  // The window state; the main window hands it over before init, and outlives the screen.
  void attach(const WindowStates& states) { states_ = &states; }
  [[nodiscard]] const WindowStates& states() const { return *states_; }
  void init() override;

  // Layout values the parts read.
  ui::Property<float> conversation_width;
  ui::Property<bool> channel_column_shown;
  ui::Property<bool> members_column_shown;
  ui::Property<bool> emoji_picker_open;
  ui::Property<float> composer_area_height;
  // The composer area's vertical box: the picker row while it lives, the frame, the hints.
  // The picker leads; the frame and the hints are the last two rows.
  static constexpr std::size_t kPickerRow = 0;
  enum ComposerRowFromEnd : std::size_t { kHintRowFromEnd = 1, kFrameRowFromEnd = 2 };
  ui::Property<ui::BoxLayout> composer_area_layout;
  ui::Property<float> dialog_panel_height;
  ui::Property<float> dialog_panel_y;
  // The panel's vertical box (title row, then the content) and the title row's horizontal
  // one (the icon tile, the title, a spacer, the close button).
  enum DialogPanelCell : std::size_t { kTitleRowCell, kContentCell };
  enum DialogTitleCell : std::size_t { kIconTileCell, kTitleCell, kTitleSpacerCell, kCloseCell };
  ui::Property<ui::BoxLayout> dialog_panel_layout;
  ui::Property<ui::BoxLayout> dialog_title_layout;

  ui::Callback<void()> close_dialog;
  ui::Callback<void()> close_button_activated;

  // The composer's state: writing needs a channel, the network, no server action under way
  // and no dialog open.
  ui::Property<float> composer_area_width;
  ui::Property<float> composer_box_width;
  ui::Property<bool> composer_enabled;
  ui::Property<bool> composer_text_empty;
  ui::Property<bool> send_enabled;
  ui::Property<bool> emoji_button_enabled;
  ui::Property<bool> send_button_enabled;
  ui::Property<std::string> placeholder_text;
  // The frame's horizontal box and the hint row's (left hint, spacer, right hint).
  enum ComposerFrameCell : std::size_t { kEmojiButtonCell, kTextAreaCell, kSendButtonCell };
  ui::Property<ui::BoxLayout> composer_frame_layout;
  ui::Property<ui::BoxLayout> hint_row_layout;

  ui::Callback<void(std::string)> send_text;
  ui::Callback<void()> send_current_text;
  ui::Callback<void()> send_button_activated;
  ui::Callback<void()> toggle_emoji_picker;
  ui::Callback<void()> emoji_button_activated;

  // What the embedded parts' actions do to the window state.
  // The logo: the overlay sidebar opens in a narrow window and closes in a wide one.
  void show_sidebar_if_narrow();
  void toggle_sidebar();
  // Offline, the create and join entries lead to the settings instead.
  void create_channel_or_settings();
  void join_link_or_settings();
  void open_join_link_dialog();
  void open_channel_management();
  void request_member_removal(std::string account_id);

  static ui::A11yList accessible_parts();

  // What the banner and the emoji picker read and ask for.
  [[nodiscard]] UiState& ui() const override { return states_->ui; }
  [[nodiscard]] float banner_width() const override { return conversation_width.get(); }
  [[nodiscard]] std::string notice_text() const override {
    return states_->dialogs.dialog_status.get();
  }
  void clear_notice() override { states_->dialogs.dialog_status.set(std::string()); }
  [[nodiscard]] float picker_column_width() const override { return conversation_width.get(); }
  [[nodiscard]] float picker_y() const override {
    return composer_area_layout.get().cell(kPickerRow).position;
  }
  void pick_emoji(const std::string& emoji) override;

  using Rail = WorkspaceRail;
  using ChannelHeader = client::ChannelHeader;
  using Chat = ConversationArea;

  // In tree order.
  ui::EmptyItem root;
  Rail rail;
  ui::ClipItem channel_wrapper;
  ui::RectangleItem conversation;
  ui::ClipItem members_wrapper;
  ui::Conditional<Sidebar> sidebar{[this](Sidebar& overlay) { attach_overlay(overlay); }};
  ui::OpacityItem dialog_layer;
  SidebarContent channel_column;
  ChannelHeader header;
  ui::Conditional<NoticeBanner> banner{[this](NoticeBanner& b) { b.attach(*this); }};
  Chat chat;
  ui::EmptyItem composer_area;
  ui::Conditional<EmojiPicker> emoji_picker{[this](EmojiPicker& p) { p.attach(*this); }};
  ui::RectangleItem composer_frame;
  ui::EmptyItem hint_row;
  IconButton<EmojiButtonSmileIcon> emoji_button;
  ui::EmptyItem input_cell;
  IconButton<ComposerSendIcon> send_button;
  ui::ClipItem input_clip;
  ui::ClipItem placeholder_wrapper;
  ui::TextField composer;
  ui::TextItem placeholder;
  ui::TextItem left_hint;
  ui::EmptyItem hint_spacer;
  ui::TextItem right_hint;
  MembersPanel members_column;
  ui::ClipItem layer_visibility;
  ui::RectangleItem backdrop;
  ui::TouchAreaItem backdrop_touch;
  ui::RectangleItem panel;
  ui::TouchAreaItem panel_touch;
  ui::EmptyItem title_row;
  // The seven dialog slots, in slot order.
  ui::Conditional<SettingsPage> settings_page{dialog_set_up()};
  ui::Conditional<CreateChannelDialog> create_channel_dialog{dialog_set_up()};
  ui::Conditional<InviteDialog> invite_dialog{dialog_set_up()};
  ui::Conditional<JoinLinkDialog> join_link_dialog{dialog_set_up()};
  ui::Conditional<ChannelAdminDialog> channel_admin_dialog{dialog_set_up()};
  ui::Conditional<UserVolumePopup> user_volume_popup{dialog_set_up()};
  ui::Conditional<ConfirmDialog> confirm_dialog{dialog_set_up()};
  ui::RectangleItem icon_tile;
  ui::TextItem title;
  ui::EmptyItem title_spacer;
  ui::Icon title_icon;
  IconButton<EmojiButtonCloseIcon> close_button;

 private:
  void init_layout();
  // The rail, the channel header and the conversation area: their inputs follow the window
  // state and their callbacks act on it (in workspace_bars.cpp).
  void init_bars();
  // The composer's frame (lit while the input has the focus), input, placeholder and buttons:
  // Enter or the send button hands the text to `send_text`, the emoji button toggles the
  // picker. The composer never clears its text; the core does once sent (in
  // workspace_composer.cpp).
  void init_composer_controls();
  void init_composer_area();
  void init_conditions();
  void init_dialog_frame();
  void init_dialog_layout();
  void init_composer_state();
  void init_composer_layout();
  // What every dialog slot runs on a new dialog before storing it.
  DialogSetUp dialog_set_up() {
    return DialogSetUp([this]() -> const WindowStates& { return *states_; },
                       [this](ui::Component& dialog) { place_dialog_content(dialog); });
  }
  void init_members_column();
  void init_channel_column();
  void attach_overlay(Sidebar& overlay);
  // Puts a dialog's content into the panel's slot below the title row.
  void place_dialog_content(ui::Component& content);
  [[nodiscard]] ui::SizeLimits dialog_content_limits() const;

  const WindowStates* states_ = nullptr;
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
inline constexpr auto kOwnParts = ui::DynamicParts<
    &W::banner, &W::emoji_picker,
    ui::MemberPath<&W::emoji_button, &IconButton<EmojiButtonSmileIcon>::content>{},
    ui::MemberPath<&W::send_button, &IconButton<ComposerSendIcon>::content>{}, &W::sidebar,
    ui::MemberPath<&W::close_button, &IconButton<EmojiButtonCloseIcon>::content>{},
    &W::settings_page, &W::create_channel_dialog, &W::invite_dialog, &W::join_link_dialog,
    &W::channel_admin_dialog, &W::user_volume_popup, &W::confirm_dialog>::kRefs;
inline constexpr auto kEmbeddedParts =
    join(W::Rail::dynamic_refs<&W::rail>(),
         decltype(SidebarContent::dynamic_parts<&W::channel_column>())::kRefs,
         W::ChannelHeader::dynamic_refs<&W::header>(), W::Chat::dynamic_refs<&W::chat>(),
         decltype(MembersPanel::dynamic_parts<&W::members_column>())::kRefs);

}  // namespace detail

struct WorkspaceDynamicParts {
  static constexpr auto kRefs = detail::join(detail::kOwnParts, detail::kEmbeddedParts);
};

struct WorkspaceTeardownOrder {
  static constexpr auto kRefs = detail::join(detail::kEmbeddedParts, detail::kOwnParts);
};

}  // namespace qm::client
