#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/items.h"
#include "ui/widgets/icon.h"

namespace qm::client {

class ChannelHeaderHashIcon final : public ButtonIcon<ChannelHeaderHashIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "hash";
};

class ChannelHeaderSettingsIcon final : public ButtonIcon<ChannelHeaderSettingsIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "settings";
};

class ChannelHeaderInviteIcon final : public ButtonIcon<ChannelHeaderInviteIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "link";
};

// The invite button's label; it lives only while the window is wide enough to show it.
class ChannelHeaderNote final : public ButtonLabel<ChannelHeaderNote> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Пригласить";
};

// The button that opens the channel drawer in a narrow window.
class ChannelHeaderTitle final
    : public ButtonPart<ChannelHeaderTitle, IconButton<ChannelHeaderHashIcon>> {
 public:
  using ButtonPart::ButtonPart;
};

class ChannelHeaderSettingsButton final
    : public ButtonPart<ChannelHeaderSettingsButton, IconButton<ChannelHeaderSettingsIcon>> {
 public:
  using ButtonPart::ButtonPart;
};

// The bar across the top of the conversation column: the channel's badge, name and
// connection line, the invite button, and the drawer and channel-settings buttons while they
// apply. Embedded in its host: its items and its four conditionals are the host's. The host
// places `root`, binds the inputs and handles the three callbacks. UI thread only.
class ChannelHeader {
 public:
  ChannelHeader() = default;
  ChannelHeader(const ChannelHeader&) = delete;
  ChannelHeader& operator=(const ChannelHeader&) = delete;

  static constexpr float kHeight = 77;

  // Inputs. The name is empty while no channel is selected; `connection_status` shows while
  // offline; `compact` in a narrow window.
  ui::Property<std::string> channel_name;
  ui::Property<bool> online;
  ui::Property<bool> busy;
  ui::Property<std::string> connection_status;
  ui::Property<bool> compact;
  ui::Property<bool> show_channel_settings;
  ui::Property<float> width;

  ui::Property<bool> invite_enabled;
  // Empty while compact: the button shows its icon alone.
  ui::Property<std::string> invite_label;
  ui::Property<std::string> invite_accessible_label;
  ui::Property<float> invite_padding;
  ui::Property<float> invite_min_width;

  ui::Callback<void()> invite_requested;
  ui::Callback<void()> settings_requested;
  ui::Callback<void()> channels_toggled;

  // The row's horizontal box, a cell for each of its six places (zeros for a button that is
  // absent), and the title block's vertical box.
  ui::Property<ui::BoxLayout> row_layout;
  ui::Property<ui::BoxLayout> title_layout;

  // In tree order.
  ui::RectangleItem root;
  ui::RectangleItem bottom_rule;
  ui::Conditional<ChannelHeaderTitle> drawer_button{
      [this](ChannelHeaderTitle& button) { set_up_drawer_button(button); }};
  ui::RectangleItem badge;
  ui::Icon badge_icon;
  ui::EmptyItem title_block;
  ui::TextItem title;
  ui::TextItem subtitle;
  ui::EmptyItem spacer;
  LabelledIconButton<ChannelHeaderInviteIcon, ChannelHeaderNote> invite_button;
  ui::Conditional<ChannelHeaderSettingsButton> settings_button{
      [this](ChannelHeaderSettingsButton& button) { set_up_settings_button(button); }};

  // `host` holds the header; `ui` outlives it.
  void init(ui::Component& host, UiState& ui);

  template <auto Member>
  static ui::NodeDecl declare_tree() {
    using H = ChannelHeader;
    using ui::item;
    return item<Member, &H::root>(
        item<Member, &H::bottom_rule>(), ui::dynamic<Member, &H::drawer_button>(),
        item<Member, &H::badge>(ui::Icon::declare_tree<Member, &H::badge_icon>()),
        item<Member, &H::title_block>(ui::accessible_item<Member, &H::title>(),
                                      ui::accessible_item<Member, &H::subtitle>()),
        item<Member, &H::spacer>(),
        LabelledIconButton<ChannelHeaderInviteIcon,
                           ChannelHeaderNote>::declare_tree<Member, &H::invite_button>(),
        ui::dynamic<Member, &H::settings_button>());
  }

  // The four conditionals, in the order the host refreshes and numbers them.
  template <auto Member>
  static constexpr auto dynamic_refs() {
    using H = ChannelHeader;
    using Invite = LabelledIconButton<ChannelHeaderInviteIcon, ChannelHeaderNote>;
    return ui::DynamicParts<ui::MemberPath<Member, &H::drawer_button>{},
                            ui::MemberPath<Member, &H::invite_button, &Invite::icon>{},
                            ui::MemberPath<Member, &H::invite_button, &Invite::label>{},
                            ui::MemberPath<Member, &H::settings_button>{}>::kRefs;
  }

  template <auto Member>
  static constexpr auto accessible_parts() {
    using H = ChannelHeader;
    return ui::accessible(ui::a11y<Member, &H::badge_icon>(), ui::a11y<Member, &H::title>(),
                          ui::a11y<Member, &H::subtitle>(), ui::a11y<Member, &H::invite_button>());
  }

 private:
  void init_texts();
  void init_invite_button(ui::Component& host, UiState& ui);
  // `measurer` outlives the header.
  void init_row(const ui::TextMeasurer& measurer);
  void set_up_drawer_button(ChannelHeaderTitle& button);
  void set_up_settings_button(ChannelHeaderSettingsButton& button);
  // Sizes a drawer or settings button and puts it into row place `slot`.
  template <class Part>
  void set_up_icon_button(Part& part, std::size_t slot);
  [[nodiscard]] ui::SizeLimits invite_width_limits() const;

  UiState* ui_ = nullptr;
};

}  // namespace qm::client
